#include "host/jstream.h"

#include <algorithm>
#include <cstring>

#include "host/crypto_settings.h"
#include "host/detail/aes_ecb.h"
#include "host/errors.h"
#include "platform/engine/log.h"

namespace HotDll::Core {
namespace {

constexpr int64_t kBlock = 16;

// Characters, not bytes: a key of 16 characters may be longer in UTF-8.
size_t CharacterCount(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

JStream::JStream(Buffer buffer, std::optional<std::string> key)
    : JStream(std::move(buffer), std::move(key), false) {}

JStream::JStream(Buffer buffer, std::optional<std::string> key, bool /*writable*/) {
  if (!buffer) throw ArgumentError("buffer", "buffer == null");
  _length = _capacity = static_cast<int32_t>(buffer->size());
  Init(std::move(buffer), std::move(key));
}

JStream::JStream(Buffer buffer, std::optional<std::string> key, int32_t index, int32_t count)
    : JStream(std::move(buffer), std::move(key), index, count, false) {}

JStream::JStream(Buffer buffer, std::optional<std::string> key, int32_t index, int32_t count,
                 bool publiclyVisible) {
  if (!buffer) throw ArgumentError("buffer", "buffer == null");
  if (index < 0) throw ArgumentRangeError("index", "index < 0");
  if (count < 0) throw ArgumentRangeError("count", "count < 0");
  if (static_cast<int64_t>(buffer->size()) - index < count) {
    throw ArgumentError("invalid length of buffer");
  }
  _origin = _position = index;
  _length = _capacity = index + count;
  _exposable = publiclyVisible;
  Init(std::move(buffer), std::move(key));
}

JStream::~JStream() = default;

// Key choice: a given key of 16 or more characters is used as is; a shorter
// one gives way to the launcher's key when that has 16 or more characters,
// and otherwise to the built-in default. Without a launcher a short key is an
// error, since there is no launcher key to consult.
void JStream::Init(Buffer buffer, std::optional<std::string> key) {
  _buffer = std::move(buffer);
  _encrypted = true;
  _isOpen = true;
  const CryptoSettings& settings = CryptoSettings::Current();
  _defaultKey = settings.DefaultKey;
  if (!key) throw ArgumentError("key", "key == null");
  _key = std::move(*key);
  if (CharacterCount(_key) >= 16) return;
  std::optional<std::string> launcherKey;
  if (settings.LauncherKey) launcherKey = settings.LauncherKey();
  if (!launcherKey) {
    throw MissingObjectError("no launched MainScript to take a key from: the key \"" + _key +
                             "\" is shorter than 16 characters");
  }
  _key = CharacterCount(*launcherKey) >= 16 ? std::move(*launcherKey) : _defaultKey;
}

void JStream::LogIfClosed() const {
  if (!_isOpen) engine::Debug::LogError("stream is closed");
}

void JStream::SetPosition(int64_t value) {
  LogIfClosed();
  if (value < 0) throw ArgumentRangeError("value", "value < 0 is invalid");
  if (value >= int64_t{maxLength} || _origin + value > MemStreamMaxLength) {
    throw ArgumentRangeError("value", "value > stream length is invalid");
  }
  _position = static_cast<int32_t>(_origin + value);
}

void JStream::SetCapacity(int64_t value) {
  if (value < Length()) throw ArgumentRangeError("value", "value < capcacity is invalid");
  // Never expandable: any other capacity is refused, but only logged.
  if (value != Capacity()) engine::Debug::LogError("JStream is not expandable");
}

void JStream::SetLength(int64_t value) {
  if (value < 0 || value > MemStreamMaxLength) {
    throw ArgumentRangeError("value", "value does not fit the length (out of range)");
  }
  if (value > int64_t{MemStreamMaxLength} - _origin) {
    throw ArgumentRangeError("value", "value is too big");
  }
  int64_t newLength = _origin + value;
  if (newLength > _capacity) {
    throw NotSupportedError("Stream too long, value < capacity of stream is invalid");
  }
  _length = static_cast<int32_t>(newLength);
  if (_position > _length) _position = _length;
}

std::span<const uint8_t> JStream::DecryptWindow(int32_t start, int32_t length) {
  if (start < 0) throw ArgumentRangeError("start", "start < 0");
  if (length < 0) throw ArgumentRangeError("length", "length < 0");
  const int64_t windowStart = start / kBlock * kBlock;
  // Every block from the one holding `start` to the one holding the last byte
  // asked for, and at most two more.
  int64_t windowEnd = windowStart + length / kBlock * kBlock + 2 * kBlock;
  // A window that would pass the end of the encrypted bytes is cut at the
  // last whole block; otherwise the last bytes of every stream would be
  // unreadable.
  const int64_t bufferEnd = static_cast<int64_t>(_buffer->size()) / kBlock * kBlock;
  windowEnd = std::min(windowEnd, bufferEnd);
  const int64_t offset = start - windowStart;
  const int64_t available = windowEnd - start;
  if (length == 0) return {};
  if (available <= 0) {
    throw IOError("no encrypted bytes at index " + std::to_string(start) + " (buffer of " +
                  std::to_string(_buffer->size()) + " bytes)");
  }
  if (!m_cipher) {
    try {
      m_cipher = std::make_unique<detail::AesEcb>(_key, false, false);
    } catch (const std::exception& e) {
      // Logged as the AES helpers log an unusable key; the read then fails.
      engine::Debug::LogError(std::string("CryptoHelper.AesDecryptWithNoPadding: ") + e.what());
      throw CryptoError("JStream could not decrypt: the key is not usable for AES");
    }
  }
  const size_t windowSize = static_cast<size_t>(windowEnd - windowStart);
  if (m_window.size() < windowSize) m_window.resize(windowSize);
  m_cipher->Blocks({_buffer->data() + windowStart, windowSize}, m_window.data());
  const size_t count = static_cast<size_t>(std::min<int64_t>(length, available));
  return {m_window.data() + offset, count};
}

std::vector<uint8_t> JStream::GetBytesAt(int32_t start, int32_t length) {
  std::span<const uint8_t> bytes = DecryptWindow(start, length);
  return {bytes.begin(), bytes.end()};
}

int32_t JStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  if (buffer.data() == nullptr) throw ArgumentError("buffer", "buffer == null");
  if (offset < 0) throw ArgumentRangeError("offset", "offset < 0");
  if (count < 0) throw ArgumentRangeError("count", "count < 0");
  if (static_cast<int64_t>(buffer.size()) - offset < count) {
    throw ArgumentError("invalid buffer length");
  }
  LogIfClosed();
  const int32_t n = std::min(count, _length - _position);
  if (n < 1) return 0;
  try {
    if (_encrypted) {
      // The window is sized by the requested count, not by what is left.
      std::span<const uint8_t> plain = DecryptWindow(_position, count);
      if (plain.size() < static_cast<size_t>(n)) {
        throw IOError("read of " + std::to_string(n) + " bytes at " + std::to_string(_position) +
                      " passes the end of the encrypted bytes");
      }
      std::memcpy(buffer.data() + offset, plain.data(), static_cast<size_t>(n));
    } else {
      std::memcpy(buffer.data() + offset, _buffer->data() + _position, static_cast<size_t>(n));
    }
    _position += n;
    return n;
  } catch (const std::exception& e) {
    engine::Debug::LogError(e.what());
    throw;
  }
}

size_t JStream::Read(std::span<std::byte> dest) {
  if (dest.empty()) return 0;
  const int32_t count = static_cast<int32_t>(std::min<size_t>(dest.size(), MemStreamMaxLength));
  std::span<uint8_t> bytes{reinterpret_cast<uint8_t*>(dest.data()), dest.size()};
  return static_cast<size_t>(Read(bytes, 0, count));
}

int32_t JStream::ReadByte() {
  LogIfClosed();
  if (_position >= _length) return -1;
  const int32_t at = _position;
  int32_t value = 0;
  if (!_encrypted) {
    value = (*_buffer)[static_cast<size_t>(at)];
  } else {
    std::span<const uint8_t> plain = DecryptWindow(at, 1);
    if (plain.empty()) throw IOError("no encrypted byte at index " + std::to_string(at));
    value = plain[0];
  }
  // Only a byte read moves the stream: a failed read leaves it where it was.
  ++_position;
  return value;
}

int64_t JStream::Seek(int64_t offset, SeekOrigin origin) {
  LogIfClosed();
  if (offset >= int64_t{maxLength}) {
    throw ArgumentRangeError("offset", "offset > stream length is invalid");
  }
  int64_t target = 0;
  switch (origin) {
    case SeekOrigin::Begin:
      target = int64_t{_origin} + offset;
      if (offset < 0 || target < _origin) {
        throw IOError("offset < 0 from the beginning of stream is invalid");
      }
      break;
    case SeekOrigin::Current:
    case SeekOrigin::End:
      target = (origin == SeekOrigin::Current ? int64_t{_position} : int64_t{_length}) + offset;
      if (target < _origin) throw IOError("offset is before the stream which is invalid");
      break;
    default:
      throw ArgumentError("invalid seek origin");
  }
  // Positions are 32-bit inside; a target past that cannot be represented.
  if (target > MemStreamMaxLength) {
    throw ArgumentRangeError("offset", "offset > stream length is invalid");
  }
  _position = static_cast<int32_t>(target);
  return _position;
}

void JStream::Write(std::span<const uint8_t>, int32_t, int32_t) {
  throw NotSupportedError("JStream does not support write method!");
}

const JStream::Buffer& JStream::GetBuffer() const {
  if (!_exposable) throw UnauthorizedAccessError("UnauthorizedAccess to get member buffer");
  return _buffer;
}

std::vector<uint8_t> JStream::ToArray() const {
  return {_buffer->begin() + _origin, _buffer->begin() + _length};
}

void JStream::Dispose() {
  _isOpen = false;
  _expandable = false;
}

}  // namespace HotDll::Core
