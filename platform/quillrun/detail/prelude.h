#pragma once
namespace quillrun::detail {
/// The Lua side of the class facility; run as the state's first chunk, it
/// returns the internal table the domain reads types from.
extern const char* const kPrelude;
}
