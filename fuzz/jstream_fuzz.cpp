// JStream against a plain decryption of the same bytes: every read, seek
// and length change must agree with the model or fail without moving.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "host/crypto_helper.h"
#include "host/jstream.h"
#include "platform/engine/log.h"

namespace {

using HotDll::Core::JStream;
using HotDll::Core::SeekOrigin;

// make_seeds.cpp enciphers its stream seeds with the same key, so a change here has to be made
// there too.
constexpr const char* kKey = "fuzz-key-16bytes";

// Aborts instead of throwing: the target catches exceptions as refused operations, which would
// hide a mismatch.
#define FUZZ_CHECK(cond)                                                       \
  do {                                                                         \
    if (!(cond)) {                                                             \
      std::fprintf(stderr, "jstream model mismatch: %s (line %d)\n", #cond, __LINE__); \
      std::abort();                                                            \
    }                                                                          \
  } while (0)

// Reads the fuzzed bytes front to back and copes with running out, so that any input decodes to
// some run of operations.
class Input {
 public:
  explicit Input(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
  bool Empty() const { return m_at >= m_bytes.size(); }
  // Low byte first, with zeros once the input has run out: 34 12 in hex gives 0x1234, and a lone
  // 34 gives 0x34. The result holds four bytes at most.
  uint32_t Take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(Empty() ? 0 : m_bytes[m_at++]) << (8 * i);
    return v;
  }
  std::span<const uint8_t> Span(size_t n) {
    n = std::min(n, m_bytes.size() - std::min(m_at, m_bytes.size()));
    auto s = m_bytes.subspan(m_at, n);
    m_at += n;
    return s;
  }

 private:
  std::span<const uint8_t> m_bytes;
  size_t m_at = 0;
};

}  // namespace

// The input is a flag byte, a two-byte cipher length and the cipher, then an index and a count if
// the flag is odd, then operations of one byte each with their arguments.
QUILL_FUZZ_TARGET(jstream) {
  static const bool quiet = [] {
    engine::Debug::RemoveSink(engine::Debug::Console());
    return true;
  }();
  (void)quiet;
  Input in(input);
  const uint32_t flags = in.Take(1);
  const std::span<const uint8_t> cipher = in.Span(in.Take(2) % 2048);
  auto buffer = std::make_shared<std::vector<uint8_t>>(cipher.begin(), cipher.end());
  // The model: the whole blocks of the buffer, decrypted at once.
  const size_t whole = buffer->size() / 16 * 16;
  // For a buffer of 35 bytes this holds 32. The last three have no plain form, and a read that
  // reaches them has to fail.
  std::vector<uint8_t> plain;
  if (whole > 0) plain = *HotDll::Core::CryptoHelper::AesDecryptWithNoPadding(std::span(buffer->data(), whole), kKey);

  std::unique_ptr<JStream> stream;
  // Buffer index of the stream's position 0; it turns stream positions into indexes of plain.
  int64_t origin = 0;
  try {
    if (flags & 1) {
      // Runs from -1 to the buffer size, so values outside the buffer come up too: for 32 bytes,
      // the remainder is 0 to 33 and the index -1 to 32.
      const int32_t index = static_cast<int32_t>(in.Take(2) % (buffer->size() + 2)) - 1;
      const int32_t count = static_cast<int32_t>(in.Take(2) % (buffer->size() + 2)) - 1;
      stream = std::make_unique<JStream>(buffer, kKey, index, count);
      origin = index;
    } else {
      stream = std::make_unique<JStream>(buffer, kKey);
    }
  } catch (const std::exception&) {
    return;
  }

  std::vector<uint8_t> out;
  for (int ops = 0; !in.Empty() && ops < 256; ++ops) {
    const int64_t position = stream->Position();
    const int64_t length = stream->Length();
    const int64_t at = origin + position;  // absolute index
    const uint32_t op = in.Take(1) % 7;
    int64_t wanted = 0;  // bytes a read should return
    try {
      switch (op) {
        case 0: {  // Read
          const int32_t count = static_cast<int32_t>(in.Take(2) % 4096);
          // Never an empty buffer: a null span stands for a missing one.
          out.assign(static_cast<size_t>(count) + 1, 0xEE);
          // The position may lie past the length: at 12 of 10 the difference is -2 and the result
          // 0. Set before the call because the handler needs it if the read throws.
          wanted = std::max<int64_t>(0, std::min<int64_t>(count, length - position));
          const int32_t n = stream->Read(out, 0, count);
          FUZZ_CHECK(n == wanted);
          FUZZ_CHECK(n == 0 || at + n <= static_cast<int64_t>(plain.size()));
          // With nothing read, at may lie past plain, and forming an iterator there would be
          // undefined, so 0 is used.
          FUZZ_CHECK(std::equal(out.begin(), out.begin() + n, plain.begin() + (n ? at : 0)));
          FUZZ_CHECK(stream->Position() == position + n);
          break;
        }
        case 1: {  // ReadByte
          wanted = position < length ? 1 : 0;
          const int32_t b = stream->ReadByte();
          if (position >= length) {
            FUZZ_CHECK(b == -1);
          } else {
            FUZZ_CHECK(at < static_cast<int64_t>(plain.size()) && b == plain[static_cast<size_t>(at)]);
            FUZZ_CHECK(stream->Position() == position + 1);
          }
          break;
        }
        case 2: {  // Seek
          const int64_t offset = static_cast<int16_t>(in.Take(2));
          // The value 3 names no origin; Seek has to refuse it, and returning at all trips the
          // check.
          const auto from = static_cast<SeekOrigin>(in.Take(1) % 4);
          const int64_t result = stream->Seek(offset, from);
          const int64_t base = from == SeekOrigin::Begin ? 0 : from == SeekOrigin::Current ? position : length;
          FUZZ_CHECK(from != static_cast<SeekOrigin>(3));
          // Seek returns the index in the buffer, not the position: with origin 16, 4 from the
          // start gives position 4 and result 20.
          FUZZ_CHECK(stream->Position() == base + offset && result == origin + base + offset);
          break;
        }
        case 3: {  // Position
          const int64_t value = static_cast<int16_t>(in.Take(2));
          stream->SetPosition(value);
          FUZZ_CHECK(value >= 0 && stream->Position() == value);
          break;
        }
        case 4: {  // SetLength
          const int64_t value = static_cast<int16_t>(in.Take(2));
          stream->SetLength(value);
          FUZZ_CHECK(value >= 0 && value <= stream->Capacity() && stream->Length() == value);
          // Shortening pulls the position back: 20 with a new length of 8 becomes 8.
          FUZZ_CHECK(stream->Position() == std::min(position, value));
          break;
        }
        case 5: {  // Capacity: never changes, for a stream that cannot grow
          const int64_t capacity = stream->Capacity();
          stream->SetCapacity(static_cast<int16_t>(in.Take(2)));
          FUZZ_CHECK(stream->Capacity() == capacity && stream->Length() == length);
          break;
        }
        case 6: {  // GetBytesAt, absolute
          // Up to 31 past the end, to try starts outside the buffer; origin is not added because
          // the call takes buffer indexes.
          const int32_t start = static_cast<int32_t>(in.Take(2) % (buffer->size() + 32));
          const int32_t count = static_cast<int32_t>(in.Take(2) % 2048);
          const std::vector<uint8_t> bytes = stream->GetBytesAt(start, count);
          FUZZ_CHECK(bytes.size() <= static_cast<size_t>(count));
          // Nothing asked, nothing given, wherever `start` is.
          FUZZ_CHECK(bytes.empty() || start + bytes.size() <= plain.size());
          FUZZ_CHECK(bytes.empty() || std::equal(bytes.begin(), bytes.end(), plain.begin() + start));
          break;
        }
      }
    } catch (const std::exception&) {
      // A refused operation leaves the stream where it was.
      FUZZ_CHECK(stream->Position() == position && stream->Length() == length);
      // A read fails only when it would pass the last whole block.
      if (op <= 1) FUZZ_CHECK(wanted > 0 && at + wanted > static_cast<int64_t>(plain.size()));
    }
  }
}
