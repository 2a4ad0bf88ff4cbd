// Turning response bytes into text.
#pragma once

#include <string>
#include <string_view>

namespace ZR::detail {

/// The body as UTF-8 text. A byte-order mark at the start (UTF-8, UTF-16 or
/// UTF-32, either byte order) selects that encoding and is dropped; without
/// one the bytes are read as UTF-8. Whatever does not decode becomes U+FFFD,
/// one per bad sequence, as a text decoder would give.
std::string DecodeBody(std::string_view bytes);

}  // namespace ZR::detail
