// Rewrites a binary chunk with full debug information into one that keeps
// only what the domain needs at run time.
#pragma once
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace quillrun::detail {

/// Drops line information, local-variable and upvalue names, and replaces the
/// source name by `=<sourceName>`. Parameter names stay: the class facility
/// tells instance methods from static ones by a first parameter named `self`,
/// and that must work the same with or without symbols.
/// Throws std::runtime_error on a chunk it cannot parse.
std::vector<std::byte> StripChunk(std::span<const std::byte> chunk, std::string_view sourceName);

}  // namespace quillrun::detail
