// Internal state shared by the domain's files.
#pragma once
#include <lua.hpp>

#include "platform/quillrun/detail/state_life.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillrun {
class AppDomain;
}

namespace quillrun::detail {

std::shared_ptr<StateLife> LifeOf(lua_State* L);

/// The domain whose Lua state `L` is (kept in the state's extra space).
AppDomain& DomainOf(lua_State* L);

/// Lua-style argument error: "bad argument #2 to 'Name' (string expected, got
/// nil)", describing the value at stack slot `index` (0: slot `arg`). Worded
/// by reflect::BadArgumentText like every other argument error.
[[noreturn]] void ArgError(lua_State* L, int arg, std::string_view function, std::string_view expected,
                           int index = 0);
/// Raises a Lua error with `message`; use it instead of throwing into Lua.
[[noreturn]] void RaiseError(lua_State* L, std::string_view message);

/// Hides a metatable the host made from script code: getmetatable returns
/// `shownAs` instead, and setmetatable refuses to replace it. Without this a
/// script could swap the metamethods of host userdata (a __gc taken from one
/// kind of box put on another makes the host misread its memory).
inline void HideMetatable(lua_State* L, int meta, const char* shownAs) {
  meta = lua_absindex(L, meta);
  lua_pushstring(L, shownAs);
  lua_setfield(L, meta, "__metatable");
}

/// Runs host code inside a Lua C function and returns what it returns: any
/// std::exception becomes a Lua error with its message, so none crosses
/// into the interpreter.
template <class F>
auto Protect(lua_State* L, F&& body) -> decltype(body()) {
  std::string message;
  try {
    return body();
  } catch (const std::exception& e) {
    // Only host exceptions: Lua's own errors are not std::exceptions and
    // must keep unwinding. The error is raised outside the handler, so the
    // exception object is gone before Lua unwinds.
    message = e.what();
  }
  RaiseError(L, message);
}

}  // namespace quillrun::detail
