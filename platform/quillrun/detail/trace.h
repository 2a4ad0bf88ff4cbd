// Script stack traces.
#pragma once
#include <lua.hpp>

#include <string>

namespace quillrun::detail {

/// Creates the registry table that maps script functions to their names.
void InitTraceNames(lua_State* L);
/// Names the function at `index` ("Ns.Type.Method") for traces.
void NameFunction(lua_State* L, int index, const std::string& name);
/// One frame a line from `level` outwards: "  at Ns.Type.Method (File.lua:12)"
/// with line information, "  at Ns.Type.Method" without. Frames of host
/// functions appear as "  at [host] name".
std::string FormatTrace(lua_State* L, int level);

}  // namespace quillrun::detail
