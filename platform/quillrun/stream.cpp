/*
 * Copies the next bytes of a memory view into the caller's buffer, returning 0 once it is used up.
 */
#include "platform/quillrun/stream.h"

#include <algorithm>
#include <cstring>

namespace quillrun {

size_t MemoryStream::Read(std::span<std::byte> buffer) {
  const size_t n = std::min(buffer.size(), m_view.size() - m_position);
  if (n > 0) std::memcpy(buffer.data(), m_view.data() + m_position, n);
  m_position += n;
  return n;
}

}  // namespace quillrun
