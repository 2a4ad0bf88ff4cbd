// The script assembly container's reader; pack.cpp writes what it reads.
#pragma once

#include <string>
#include <vector>

#include <lua.hpp>

#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/stream.h"

namespace quillrun::detail {

struct UnpackedAssembly {
  /// The modules' names, in the assembly's order.
  std::vector<std::string> Names;
  /// Stack index of a table of the modules' loaded functions, in order.
  int Functions = 0;
  /// The symbol file was read: the functions carry its debug information.
  bool HasSymbols = false;
};

/// Reads and checks the whole container (and the symbol file when given)
/// against the settings' key, loading every module's chunk without running
/// any. Throws LoadError; the caller restores the stack.
UnpackedAssembly Unpack(lua_State* L, Stream& assembly, Stream* symbols, const DomainSettings& settings);

}  // namespace quillrun::detail
