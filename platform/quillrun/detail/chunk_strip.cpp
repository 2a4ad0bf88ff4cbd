/*
 * Parses a binary chunk in one forward pass and writes a smaller one beside it. Instructions,
 * constants and upvalue descriptors are carried over, while most of the debug part is read past
 * and replaced by zero counts. A single cursor runs through the input, so each field must be
 * consumed in stored order even when nothing of it is written. Nested functions are handled by
 * recursion, and malformed input ends in an exception rather than a partial result.
 */
#include "platform/quillrun/detail/chunk_strip.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quillrun::detail {
namespace {

// Layout of the interpreter's binary chunks: a fixed header, the main
// function's upvalue count, then functions recursively. Sizes and counts are
// written most significant group first, seven bits a byte, with the high bit
// set on the last byte.
constexpr size_t kHeaderSize = 4 + 1 + 1 + 6 + 3 + 8 + 8;
constexpr uint8_t kTagFloat = 0x13, kTagInt = 0x03, kTagShortString = 0x04, kTagLongString = 0x14;

class Rewriter {
 public:
  Rewriter(std::span<const std::byte> in, std::string_view sourceName) : m_in(in), m_sourceName(sourceName) {}

  std::vector<std::byte> Run() {
    Copy(kHeaderSize + 1);
    Function(true);
    // Parsing must end exactly at the end of the input; leftover bytes mean that some count was
    // misread or data was appended.
    if (m_pos != m_in.size()) Fail("trailing bytes");
    return std::move(m_out);
  }

 private:
  [[noreturn]] void Fail(const char* what) { throw std::runtime_error(std::string("malformed chunk: ") + what); }

  void Need(size_t n) {
    // m_pos never passes the end, so the subtraction cannot wrap, whereas m_pos + n could for a
    // huge n read from the chunk.
    if (m_in.size() - m_pos < n) Fail("truncated");
  }
  uint8_t Byte() {
    Need(1);
    return static_cast<uint8_t>(m_in[m_pos++]);
  }
  void Copy(size_t n) {
    Need(n);
    m_out.insert(m_out.end(), m_in.begin() + static_cast<ptrdiff_t>(m_pos),
                 m_in.begin() + static_cast<ptrdiff_t>(m_pos + n));
    m_pos += n;
  }
  size_t Size() {
    size_t x = 0;
    for (int i = 0; i < 10; ++i) {
      const uint8_t b = Byte();
      x = (x << 7) | (b & 0x7f);
      if (b & 0x80) return x;
    }
    Fail("bad size");
  }
  void PutByte(uint8_t b) { m_out.push_back(static_cast<std::byte>(b)); }
  void PutSize(size_t x) {
    uint8_t buffer[10];
    int n = 0;
    do {
      // Fills the buffer from the back, as the lowest group comes out first but is stored last.
      // 300 gives 44, then 2, and is written as 0x02 0xAC; Size() reads 2, then 2 * 128 + 44.
      buffer[9 - n++] = x & 0x7f;
      x >>= 7;
    } while (x != 0);
    buffer[9] |= 0x80;
    for (int i = 10 - n; i < 10; ++i) PutByte(buffer[i]);
  }
  // A string as stored: 0 for none, else length + 1 followed by the bytes.
  std::string_view ReadString(bool& present) {
    const size_t size = Size();
    present = size != 0;
    if (!present) return {};
    Need(size - 1);
    // The view points into the input, so it stays valid while m_out grows.
    std::string_view text(reinterpret_cast<const char*>(m_in.data() + m_pos), size - 1);
    m_pos += size - 1;
    return text;
  }
  void PutString(std::string_view text) {
    PutSize(text.size() + 1);
    for (char c : text) PutByte(static_cast<uint8_t>(c));
  }
  void CopyString() {
    bool present = false;
    const std::string_view text = ReadString(present);
    if (present) PutString(text); else PutSize(0);
  }
  void CopySize() { PutSize(Size()); }

  void Function(bool main) {
    bool present = false;
    ReadString(present);
    if (main) {
      PutString("=" + std::string(m_sourceName));
    } else {
      PutSize(0);  // inherits the parent's source
    }
    CopySize();  // linedefined
    CopySize();  // lastlinedefined
    const uint8_t numParams = Byte();
    PutByte(numParams);
    Copy(2);  // is_vararg, maxstacksize
    const size_t codeSize = Size();
    PutSize(codeSize);
    // Bounds the count before the multiplication below, which could otherwise wrap and pass the
    // check in Copy.
    if (codeSize > m_in.size() / 4) Fail("code size");
    Copy(codeSize * 4);
    const size_t constants = Size();
    PutSize(constants);
    for (size_t i = 0; i < constants; ++i) {
      const uint8_t tag = Byte();
      PutByte(tag);
      // Other tags are copied as the tag byte alone, with no payload.
      if (tag == kTagFloat || tag == kTagInt) Copy(8);
      else if (tag == kTagShortString || tag == kTagLongString) CopyString();
    }
    const size_t upvalues = Size();
    PutSize(upvalues);
    if (upvalues > m_in.size()) Fail("upvalue count");
    Copy(upvalues * 3);
    const size_t protos = Size();
    PutSize(protos);
    for (size_t i = 0; i < protos; ++i) Function(false);
    // Debug part: line info, absolute line info, locals, upvalue names.
    const size_t lineInfo = Size();
    // Line info takes one byte per entry and can be skipped as a block; the absolute entries are
    // pairs of variable-length sizes and must be decoded to find their end.
    Need(lineInfo);
    m_pos += lineInfo;
    PutSize(0);
    const size_t absLineInfo = Size();
    for (size_t i = 0; i < absLineInfo; ++i) {
      Size();
      Size();
    }
    PutSize(0);
    const size_t locals = Size();
    // Parameters are the first locals, all starting at instruction 0.
    const size_t kept = std::min<size_t>(locals, numParams);
    PutSize(kept);
    // Walks all the locals, since the upvalue names follow them, but writes only the first `kept`:
    // with 2 parameters and 5 locals, records 0 and 1 are written and 2 to 4 are dropped.
    for (size_t i = 0; i < locals; ++i) {
      bool named = false;
      const std::string_view name = ReadString(named);
      const size_t startPc = Size();
      const size_t endPc = Size();
      if (i < kept) {
        if (named) PutString(name); else PutSize(0);
        PutSize(startPc);
        PutSize(endPc);
      }
    }
    const size_t upvalueNames = Size();
    for (size_t i = 0; i < upvalueNames; ++i) ReadString(present);
    PutSize(0);
  }

  std::span<const std::byte> m_in;
  std::string_view m_sourceName;
  size_t m_pos = 0;
  std::vector<std::byte> m_out;
};

}  // namespace

std::vector<std::byte> StripChunk(std::span<const std::byte> chunk, std::string_view sourceName) {
  return Rewriter(chunk, sourceName).Run();
}

}  // namespace quillrun::detail
