// The script state's sandbox: the standard libraries downloaded code may
// use, and safe replacements for the few functions that would reach past
// what the host checks.
#include "platform/quillrun/detail/sandbox.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace quillrun::detail {

namespace {

// Text-only replacement of the base library's load: script code may compile
// source text, never binary chunks (those skip every check the assembly
// loader makes).
int SafeLoad(lua_State* L) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  const char* name = luaL_optstring(L, 2, text);
  if (luaL_loadbufferx(L, text, size, name, "t") != LUA_OK) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  if (!lua_isnoneornil(L, 4)) {
    lua_pushvalue(L, 4);
    if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
  }
  return 1;
}

// collectgarbage without the options that change how the collector runs:
// a script that stops it keeps every host object it ever saw alive, and
// host memory is not under the state's limit. Upvalue 1: the original.
int SafeCollectGarbage(lua_State* L) {
  static constexpr std::string_view kAllowed[] = {"collect", "count", "step", "isrunning"};
  const char* option = luaL_optstring(L, 1, "collect");
  if (std::find(std::begin(kAllowed), std::end(kAllowed), option) == std::end(kAllowed))
    return luaL_error(L, "collectgarbage option '%s' is not available to scripts", option);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

}  // namespace

void OpenSandbox(lua_State* L) {
  // Downloaded code gets no file, process or debug access.
  const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},          {LUA_TABLIBNAME, luaopen_table},
                           {LUA_STRLIBNAME, luaopen_string},   {LUA_MATHLIBNAME, luaopen_math},
                           {LUA_UTF8LIBNAME, luaopen_utf8},    {LUA_COLIBNAME, luaopen_coroutine}};
  for (const luaL_Reg& lib : libs) {
    luaL_requiref(L, lib.name, lib.func, 1);
    lua_pop(L, 1);
  }
  lua_pushnil(L);
  lua_setglobal(L, "dofile");
  lua_pushnil(L);
  lua_setglobal(L, "loadfile");
  lua_pushcfunction(L, SafeLoad);
  lua_setglobal(L, "load");
  lua_getglobal(L, "collectgarbage");
  lua_pushcclosure(L, SafeCollectGarbage, 1);
  lua_setglobal(L, "collectgarbage");
  // Binary chunks never load from script code, so dumping one has no use;
  // it would only hand out the assembly's compiled code.
  lua_getglobal(L, LUA_STRLIBNAME);
  lua_pushnil(L);
  lua_setfield(L, -2, "dump");
  lua_pop(L, 1);
}

}  // namespace quillrun::detail
