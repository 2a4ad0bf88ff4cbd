// JStream: a read-only, seekable stream over AES-ECB encrypted bytes that
// decrypts only the blocks each read covers, so no decrypted copy of the whole
// content ever exists.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/quillrun/stream.h"

namespace HotDll::Core {

namespace detail {
class AesEcb;
}

/// Numbers as script code sees them.
enum class SeekOrigin : int { Begin = 0, Current = 1, End = 2 };

class JStream final : public quillrun::Stream {
 public:
  /// The encrypted bytes; the stream shares them and never copies them.
  using Buffer = std::shared_ptr<std::vector<uint8_t>>;

  static constexpr int32_t MemStreamMaxLength = 2147483647;

  /// The whole buffer. `writable` has no effect: the stream is read-only.
  /// A key of fewer than 16 characters gives way to the launcher's key, then
  /// to the built-in default key (see ChooseKey in the source).
  JStream(Buffer buffer, std::optional<std::string> key);
  JStream(Buffer buffer, std::optional<std::string> key, bool writable);
  /// `count` bytes from `index`; positions stay absolute inside the buffer.
  JStream(Buffer buffer, std::optional<std::string> key, int32_t index, int32_t count);
  JStream(Buffer buffer, std::optional<std::string> key, int32_t index, int32_t count,
          bool publiclyVisible);
  ~JStream() override;
  JStream(const JStream&) = delete;
  JStream& operator=(const JStream&) = delete;

  bool Encrypted() const { return _encrypted; }
  void SetEncrypted(bool value) { _encrypted = value; }

  bool CanRead() const { return _isOpen; }
  bool CanSeek() const { return _isOpen; }
  bool CanWrite() const { return false; }

  int64_t Length() const { return int64_t{_length} - _origin; }
  int64_t Position() const { return int64_t{_position} - _origin; }
  void SetPosition(int64_t value);
  int64_t Capacity() const { return int64_t{_capacity} - _origin; }
  void SetCapacity(int64_t value);
  void SetLength(int64_t value);

  /// Reads up to `count` bytes into buffer[offset...]; returns how many.
  /// A span with no data stands for a missing buffer.
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count);
  /// The script runtime's read: Read(dest, 0, dest.size()) with its errors.
  size_t Read(std::span<std::byte> dest) override;
  /// The next byte, or -1 at the end.
  int32_t ReadByte();
  /// Returns the new absolute position in the buffer.
  int64_t Seek(int64_t offset, SeekOrigin origin);

  /// `length` decrypted bytes from absolute index `start`; fewer when the
  /// encrypted bytes end first.
  std::vector<uint8_t> GetBytesAt(int32_t start, int32_t length);

  /// Always throws NotSupportedError.
  [[noreturn]] void Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count);
  void Flush() {}

  /// The raw encrypted buffer, only when built as publicly visible.
  const Buffer& GetBuffer() const;
  /// A copy of the raw (still encrypted) bytes of the usable range.
  std::vector<uint8_t> ToArray() const;

  void Dispose();

  /// The key in use after the key choice.
  const std::string& Key() const { return _key; }

 private:
  void Init(Buffer buffer, std::optional<std::string> key);
  // Decrypts the window that covers [start, start + length) into m_window and
  // returns the `length` (or fewer, at the end) bytes that begin at `start`.
  std::span<const uint8_t> DecryptWindow(int32_t start, int32_t length);
  void LogIfClosed() const;

  Buffer _buffer;
  int32_t _origin = 0;
  int32_t _position = 0;
  int32_t _length = 0;
  int32_t _capacity = 0;
  std::string _key;
  std::string _defaultKey;
  bool _encrypted = true;
  bool _expandable = false;
  bool _exposable = false;
  bool _isOpen = true;
  uint32_t maxLength = 2147483648u;

  // Made on the first decryption and reused by every later one.
  std::unique_ptr<detail::AesEcb> m_cipher;
  // The decrypted window of the last read; grows to the largest read and is
  // then reused, so steady reads allocate nothing.
  std::vector<uint8_t> m_window;
};

}  // namespace HotDll::Core
