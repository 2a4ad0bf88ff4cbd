// The byte stream the domain reads assemblies and symbol files from.
#pragma once
#include <cstddef>
#include <span>
#include <vector>

namespace quillrun {

/// A forward-only source of bytes. The domain reads it in small pieces and
/// never asks for more than it needs, so an implementation may decrypt each
/// piece as it is read.
class Stream {
 public:
  virtual ~Stream() = default;
  /// Fills up to `buffer.size()` bytes and returns how many were written;
  /// 0 means the end of the stream. May throw; the load then fails with the
  /// exception's message.
  virtual size_t Read(std::span<std::byte> buffer) = 0;
};

/// A stream over bytes in memory; owns a copy when built from a vector.
class MemoryStream final : public Stream {
 public:
  explicit MemoryStream(std::vector<std::byte> bytes) : m_owned(std::move(bytes)), m_view(m_owned) {}
  /// Views `bytes` without copying; they must outlive the stream.
  static MemoryStream View(std::span<const std::byte> bytes) { return MemoryStream(bytes, 0); }
  MemoryStream(MemoryStream&&) = default;  // the vector's buffer, and so m_view, moves along
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  size_t Read(std::span<std::byte> buffer) override;

 private:
  MemoryStream(std::span<const std::byte> view, int) : m_view(view) {}
  std::vector<std::byte> m_owned;
  std::span<const std::byte> m_view;
  size_t m_position = 0;
};

}  // namespace quillrun
