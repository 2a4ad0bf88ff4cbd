/*
 * Keeps a registry table from function values to names and walks the Lua call stack to print a
 * trace with them. InitTraceNames must run on a state before the other two functions, which index
 * that table.
 */
#include "platform/quillrun/detail/trace.h"

#include <cstring>

namespace quillrun::detail {
namespace {
// Only the address matters, as a unique registry key.
char kNamesKey;
}

void InitTraceNames(lua_State* L) {
  lua_newtable(L);
  lua_newtable(L);
  // Weak keys let a named function still be collected.
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kNamesKey);
}

void NameFunction(lua_State* L, int index, const std::string& name) {
  // Made absolute because the pushes below would shift a negative index.
  index = lua_absindex(L, index);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kNamesKey);
  lua_pushvalue(L, index);
  lua_pushlstring(L, name.data(), name.size());
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

std::string FormatTrace(lua_State* L, int level) {
  std::string trace;
  lua_Debug ar;
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kNamesKey);
  const int names = lua_gettop(L);
  // Skipped host frames also count towards the 64.
  for (int depth = 0; lua_getstack(L, level, &ar) && depth < 64; ++level, ++depth) {
    // The "f" option pushes the function itself, which the lookup below consumes as its key.
    lua_getinfo(L, "Slntf", &ar);
    lua_rawget(L, names);  // the function's registered name, if any
    const char* known = lua_tostring(L, -1);
    std::string name = known ? known : (ar.name ? ar.name : "");
    lua_pop(L, 1);
    const bool host = std::strcmp(ar.what, "C") == 0;
    if (host) {
      // The raising built-ins say nothing the message does not.
      if (name.empty() || name == "error" || name == "assert") continue;
      trace += "  at [host] " + name + "\n";
      continue;
    }
    // A chunk whose source is "@File.lua" shows as "module File.lua".
    if (std::strcmp(ar.what, "main") == 0) name = std::string("module ") + (ar.source[0] == '=' || ar.source[0] == '@' ? ar.source + 1 : "?");
    if (name.empty()) name = "<anonymous>";
    trace += "  at " + name;
    if (ar.currentline > 0 && ar.source[0] == '@') trace += " (" + std::string(ar.source + 1) + ":" + std::to_string(ar.currentline) + ")";
    trace += "\n";
    if (ar.istailcall) trace += "  at (tail call)\n";
  }
  lua_pop(L, 1);
  if (!trace.empty()) trace.pop_back();
  return trace;
}

}  // namespace quillrun::detail
