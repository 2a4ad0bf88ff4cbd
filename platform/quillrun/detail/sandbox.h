// Opens the libraries a script state offers downloaded code: no file,
// process or debug access, text-only load, and a collector scripts cannot
// stop.
#pragma once

#include <lua.hpp>

namespace quillrun::detail {

void OpenSandbox(lua_State* L);

}  // namespace quillrun::detail
