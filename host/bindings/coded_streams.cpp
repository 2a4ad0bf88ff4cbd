/*
 * Wraps the protobuf library's coded streams in classes that script code constructs and calls
 * through reflection. The reader owns its input and turns failed value reads into exceptions,
 * while ReadTag reports the end with 0 and remembers the tag so that SkipLastField knows what to
 * pass over. Limits nest as a stack and come off in reverse order. The writer appends to a string
 * of its own through a library buffer, which ToBytes trims before copying the result. The static
 * size functions let a caller work out a length prefix before writing the content behind it.
 */
#include "host/bindings/coded_streams.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <limits>
#include <stdexcept>
#include <string_view>

#include "platform/reflect/reflect.h"

namespace HotDll {

namespace {

using google::protobuf::internal::WireFormatLite;

// The library reports only success or failure, so one message has to cover both short and
// malformed input. The argument completes the sentence, as in "ends inside a varint".
[[noreturn]] void Truncated(std::string_view what) {
  throw std::runtime_error("ProtoBuf: the input ends inside " + std::string(what) + " or is malformed");
}

// Zero passes. A negative length has to stop here because the callers cast to unsigned, where -1
// would turn into 4294967295.
void CheckLength(int32_t length) {
  if (length < 0) throw std::invalid_argument("ProtoBuf: a length cannot be negative");
}

}  // namespace

// ---- input ------------------------------------------------------------------------

CodedInputStream::CodedInputStream(std::string bytes) : m_bytes(std::move(bytes)) {
  // The library takes the size as an int, so the check has to come before the cast below.
  if (m_bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    throw std::invalid_argument("ProtoBuf: the input is too large");
  // The library reads directly from this memory without copying it. It is therefore given the
  // member, not the moved-from parameter, and m_bytes must not change while m_in is in use.
  m_in = std::make_unique<google::protobuf::io::CodedInputStream>(
      reinterpret_cast<const uint8_t*>(m_bytes.data()), static_cast<int>(m_bytes.size()));
}

CodedInputStream::~CodedInputStream() = default;

// A tag is the field number shifted left by three, with the wire type in the low three bits. The
// result 0 means that no further tag could be read, as at the end of the input or of a pushed
// limit, so it passes the check. A non-zero tag such as 5 has field number 5 >> 3 = 0 and is
// rejected.
uint32_t CodedInputStream::ReadTag() {
  m_lastTag = m_in->ReadTag();
  if (m_lastTag != 0 && WireFormatLite::GetTagFieldNumber(m_lastTag) == 0)
    throw std::runtime_error("ProtoBuf: invalid tag (field number 0)");
  return m_lastTag;
}

uint64_t CodedInputStream::ReadUInt64() {
  uint64_t v = 0;
  if (!m_in->ReadVarint64(&v)) Truncated("a varint");
  return v;
}
// Negative int32 values go out as ten-byte varints; the low 32 bits count.
int32_t CodedInputStream::ReadInt32() { return static_cast<int32_t>(ReadUInt64()); }
int64_t CodedInputStream::ReadInt64() { return static_cast<int64_t>(ReadUInt64()); }
// A varint wider than 32 bits is cut to its low 32 bits, not refused.
uint32_t CodedInputStream::ReadUInt32() { return static_cast<uint32_t>(ReadUInt64()); }
// Zigzag coding interleaves the signs: the stored values 0, 1, 2, 3 stand for 0, -1, 1, -2.
int32_t CodedInputStream::ReadSInt32() { return WireFormatLite::ZigZagDecode32(static_cast<uint32_t>(ReadUInt64())); }
int64_t CodedInputStream::ReadSInt64() { return WireFormatLite::ZigZagDecode64(ReadUInt64()); }
uint32_t CodedInputStream::ReadFixed32() {
  uint32_t v = 0;
  if (!m_in->ReadLittleEndian32(&v)) Truncated("a fixed32");
  return v;
}
uint64_t CodedInputStream::ReadFixed64() {
  uint64_t v = 0;
  if (!m_in->ReadLittleEndian64(&v)) Truncated("a fixed64");
  return v;
}
int32_t CodedInputStream::ReadSFixed32() { return static_cast<int32_t>(ReadFixed32()); }
int64_t CodedInputStream::ReadSFixed64() { return static_cast<int64_t>(ReadFixed64()); }
// The four bytes are taken as the bit pattern of a float, not converted as a number: 0x3F800000
// reads as 1.0.
float CodedInputStream::ReadFloat() { return WireFormatLite::DecodeFloat(ReadFixed32()); }
double CodedInputStream::ReadDouble() { return WireFormatLite::DecodeDouble(ReadFixed64()); }
// Any non-zero varint counts as true, not just 1.
bool CodedInputStream::ReadBool() { return ReadUInt64() != 0; }
int32_t CodedInputStream::ReadEnum() { return ReadInt32(); }

int32_t CodedInputStream::ReadLength() {
  uint32_t length = 0;
  if (!m_in->ReadVarint32(&length)) Truncated("a length");
  // Values above 2147483647 are refused because the cast below would make them negative.
  if (length > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
    throw std::runtime_error("ProtoBuf: a length is out of range");
  return static_cast<int32_t>(length);
}

std::string CodedInputStream::ReadString() {
  const int32_t length = ReadLength();
  std::string out;
  // Fails when fewer than length bytes remain before the end of the input or the current limit. A
  // length of 0 gives an empty string.
  if (!m_in->ReadString(&out, length)) Truncated("a length-delimited field");
  return out;
}
// ReadString copies raw bytes without checking their encoding, so it serves binary fields as well.
std::string CodedInputStream::ReadBytes() { return ReadString(); }

// The length counts from the current position. The library hands back the limit that was in force
// before, and that value is both stacked here and returned, because PopLimit needs it to restore
// the outer limit.
int32_t CodedInputStream::PushLimit(int32_t length) {
  CheckLength(length);
  m_limits.push_back(m_in->PushLimit(length));
  return m_limits.back();
}
void CodedInputStream::PopLimit(int32_t limit) {
  // The check comes before both pops, so a wrong value or a surplus call throws and leaves the
  // limits as they were.
  if (m_limits.empty() || m_limits.back() != limit)
    throw std::logic_error("ProtoBuf: PopLimit takes back the latest PushLimit's value");
  m_limits.pop_back();
  m_in->PopLimit(limit);
}

void CodedInputStream::SkipLastField() {
  // ReadTag also leaves 0 here when it finds no further tag, so a skip after the last field throws
  // as well.
  if (m_lastTag == 0) throw std::logic_error("ProtoBuf: no field to skip: no tag was read");
  // The wire type inside the tag tells the library how far to go: over a varint, four or eight
  // bytes, a length-prefixed block, or a group up to its end tag.
  if (!WireFormatLite::SkipField(m_in.get(), m_lastTag)) Truncated("a skipped field");
}

// Also true at the current limit, so a loop over a nested message can stop there while the outer
// input still has bytes.
bool CodedInputStream::IsAtEnd() { return m_in->ExpectAtEnd(); }

// ---- output ------------------------------------------------------------------------

CodedOutputStream::CodedOutputStream()
    : m_raw(std::make_unique<google::protobuf::io::StringOutputStream>(&m_bytes)),
      m_out(std::make_unique<google::protobuf::io::CodedOutputStream>(m_raw.get())) {}

CodedOutputStream::~CodedOutputStream() {
  m_out.reset();  // hands its buffer back to m_raw first
}

void CodedOutputStream::WriteTag(int32_t fieldNumber, WireType wireType) {
  // The upper bound is 2^29 - 1: a tag has 32 bits and three of them hold the wire type.
  if (fieldNumber < 1 || fieldNumber > 536870911)
    throw std::out_of_range("ProtoBuf: field number " + std::to_string(fieldNumber) + " is out of range");
  const int wire = static_cast<int>(wireType);
  // An enum can hold a number without a named value, so the number itself is checked. Types 3 and
  // 4, the group markers, are refused.
  if (wire != 0 && wire != 1 && wire != 2 && wire != 5)
    throw std::invalid_argument("ProtoBuf: unknown wire type " + std::to_string(wire));
  // Field 1 with wire type 2 gives (1 << 3) | 2 = 10, a single byte.
  m_out->WriteTag(WireFormatLite::MakeTag(fieldNumber, static_cast<WireFormatLite::WireType>(wire)));
}
// A negative value is widened to 64 bits and takes ten bytes; ReadInt32 keeps the low 32 bits and
// gets the same number back.
void CodedOutputStream::WriteInt32(int32_t value) { m_out->WriteVarint32SignExtended(value); }
void CodedOutputStream::WriteInt64(int64_t value) { m_out->WriteVarint64(static_cast<uint64_t>(value)); }
void CodedOutputStream::WriteUInt32(uint32_t value) { m_out->WriteVarint32(value); }
void CodedOutputStream::WriteUInt64(uint64_t value) { m_out->WriteVarint64(value); }
// Zigzag coding keeps small negative numbers short: -1 is stored as 1 in one byte, against ten
// through WriteInt32.
void CodedOutputStream::WriteSInt32(int32_t value) { m_out->WriteVarint32(WireFormatLite::ZigZagEncode32(value)); }
void CodedOutputStream::WriteSInt64(int64_t value) { m_out->WriteVarint64(WireFormatLite::ZigZagEncode64(value)); }
void CodedOutputStream::WriteFixed32(uint32_t value) { m_out->WriteLittleEndian32(value); }
void CodedOutputStream::WriteFixed64(uint64_t value) { m_out->WriteLittleEndian64(value); }
void CodedOutputStream::WriteSFixed32(int32_t value) { WriteFixed32(static_cast<uint32_t>(value)); }
void CodedOutputStream::WriteSFixed64(int64_t value) { WriteFixed64(static_cast<uint64_t>(value)); }
void CodedOutputStream::WriteFloat(float value) { WriteFixed32(WireFormatLite::EncodeFloat(value)); }
void CodedOutputStream::WriteDouble(double value) { WriteFixed64(WireFormatLite::EncodeDouble(value)); }
void CodedOutputStream::WriteBool(bool value) { m_out->WriteVarint32(value ? 1 : 0); }
void CodedOutputStream::WriteEnum(int32_t value) { WriteInt32(value); }
void CodedOutputStream::WriteString(const std::string& value) {
  // Checked before anything is written, so a refused value leaves no stray prefix in the output.
  // Both casts below rely on it.
  if (value.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw std::invalid_argument("ProtoBuf: a field is too large");
  // The prefix counts bytes, not characters: "abc" goes out as 3 followed by its three bytes.
  m_out->WriteVarint32(static_cast<uint32_t>(value.size()));
  m_out->WriteRaw(value.data(), static_cast<int>(value.size()));
}
void CodedOutputStream::WriteBytes(const std::string& value) { WriteString(value); }
// Writes the prefix alone. The caller writes the content next, and its byte count must equal this
// length or a reader will lose its place.
void CodedOutputStream::WriteLength(int32_t length) {
  CheckLength(length);
  m_out->WriteVarint32(static_cast<uint32_t>(length));
}

// Returns a copy and does not close the stream: later writes are appended and show up in the next
// call's result.
std::string CodedOutputStream::ToBytes() {
  m_out->Trim();  // gives the unused buffer back, so m_bytes holds exactly what was written
  return m_bytes;
}

int32_t CodedOutputStream::ComputeTagSize(int32_t fieldNumber) {
  if (fieldNumber < 1 || fieldNumber > 536870911)
    throw std::out_of_range("ProtoBuf: field number " + std::to_string(fieldNumber) + " is out of range");
  // The wire type fills only the low three bits and cannot change the varint's length, so it is
  // left out. Fields 1 to 15 take one byte; 16 << 3 = 128 already takes two.
  return static_cast<int32_t>(google::protobuf::io::CodedOutputStream::VarintSize32(static_cast<uint32_t>(fieldNumber) << 3));
}
// Counts ten bytes for a negative value, in step with WriteInt32. Like the other value sizes, it
// leaves out the tag, which ComputeTagSize covers.
int32_t CodedOutputStream::ComputeInt32Size(int32_t value) { return static_cast<int32_t>(WireFormatLite::Int32Size(value)); }
int32_t CodedOutputStream::ComputeInt64Size(int64_t value) { return static_cast<int32_t>(WireFormatLite::Int64Size(value)); }
int32_t CodedOutputStream::ComputeUInt32Size(uint32_t value) { return static_cast<int32_t>(WireFormatLite::UInt32Size(value)); }
int32_t CodedOutputStream::ComputeUInt64Size(uint64_t value) { return static_cast<int32_t>(WireFormatLite::UInt64Size(value)); }
int32_t CodedOutputStream::ComputeSInt32Size(int32_t value) { return static_cast<int32_t>(WireFormatLite::SInt32Size(value)); }
int32_t CodedOutputStream::ComputeSInt64Size(int64_t value) { return static_cast<int32_t>(WireFormatLite::SInt64Size(value)); }
// Includes the length prefix: a string of 200 bytes gives 2 + 200 = 202.
int32_t CodedOutputStream::ComputeStringSize(const std::string& value) {
  return static_cast<int32_t>(WireFormatLite::StringSize(value));
}
// Counts the prefix only, not the content behind it: a length of 127 gives 1 and 128 gives 2.
int32_t CodedOutputStream::ComputeLengthSize(int32_t length) {
  CheckLength(length);
  return static_cast<int32_t>(google::protobuf::io::CodedOutputStream::VarintSize32(static_cast<uint32_t>(length)));
}

}  // namespace HotDll

QUILL_REFLECT(HotDll::WireType, "ProtoBuf.WireType") {
  t.Value("Varint", HotDll::WireType::Varint);
  t.Value("Fixed64", HotDll::WireType::Fixed64);
  t.Value("LengthDelimited", HotDll::WireType::LengthDelimited);
  t.Value("Fixed32", HotDll::WireType::Fixed32);
}

// The registered name is the one script code uses, so it differs from the C++ namespace. Changing
// a string here breaks scripts that name it, even though the host still compiles.
QUILL_REFLECT(HotDll::CodedInputStream, "ProtoBuf.CodedInputStream") {
  using S = HotDll::CodedInputStream;
  t.Constructor<>();
  t.Constructor<std::string>();
  t.Method("ReadTag", &S::ReadTag);
  t.Method("ReadInt32", &S::ReadInt32);
  t.Method("ReadInt64", &S::ReadInt64);
  t.Method("ReadUInt32", &S::ReadUInt32);
  t.Method("ReadUInt64", &S::ReadUInt64);
  t.Method("ReadSInt32", &S::ReadSInt32);
  t.Method("ReadSInt64", &S::ReadSInt64);
  t.Method("ReadFixed32", &S::ReadFixed32);
  t.Method("ReadFixed64", &S::ReadFixed64);
  t.Method("ReadSFixed32", &S::ReadSFixed32);
  t.Method("ReadSFixed64", &S::ReadSFixed64);
  t.Method("ReadFloat", &S::ReadFloat);
  t.Method("ReadDouble", &S::ReadDouble);
  t.Method("ReadBool", &S::ReadBool);
  t.Method("ReadEnum", &S::ReadEnum);
  t.Method("ReadString", &S::ReadString);
  t.Method("ReadBytes", &S::ReadBytes);
  t.Method("ReadLength", &S::ReadLength);
  t.Method("PushLimit", &S::PushLimit);
  t.Method("PopLimit", &S::PopLimit);
  t.Method("SkipLastField", &S::SkipLastField);
  // Registered as a property, so script code reads it like a field although each read asks the
  // stream afresh.
  t.Property("IsAtEnd", &S::IsAtEnd);
}

QUILL_REFLECT(HotDll::CodedOutputStream, "ProtoBuf.CodedOutputStream") {
  using S = HotDll::CodedOutputStream;
  t.Constructor<>();
  t.Method("WriteTag", &S::WriteTag);
  t.Method("WriteInt32", &S::WriteInt32);
  t.Method("WriteInt64", &S::WriteInt64);
  t.Method("WriteUInt32", &S::WriteUInt32);
  t.Method("WriteUInt64", &S::WriteUInt64);
  t.Method("WriteSInt32", &S::WriteSInt32);
  t.Method("WriteSInt64", &S::WriteSInt64);
  t.Method("WriteFixed32", &S::WriteFixed32);
  t.Method("WriteFixed64", &S::WriteFixed64);
  t.Method("WriteSFixed32", &S::WriteSFixed32);
  t.Method("WriteSFixed64", &S::WriteSFixed64);
  t.Method("WriteFloat", &S::WriteFloat);
  t.Method("WriteDouble", &S::WriteDouble);
  t.Method("WriteBool", &S::WriteBool);
  t.Method("WriteEnum", &S::WriteEnum);
  t.Method("WriteString", &S::WriteString);
  t.Method("WriteBytes", &S::WriteBytes);
  t.Method("WriteLength", &S::WriteLength);
  t.Method("ToBytes", &S::ToBytes);
  // The size functions need no stream, so script code can add up a nested message's length before
  // writing its first byte.
  t.StaticMethod("ComputeTagSize", &S::ComputeTagSize);
  t.StaticMethod("ComputeInt32Size", &S::ComputeInt32Size);
  t.StaticMethod("ComputeInt64Size", &S::ComputeInt64Size);
  t.StaticMethod("ComputeUInt32Size", &S::ComputeUInt32Size);
  t.StaticMethod("ComputeUInt64Size", &S::ComputeUInt64Size);
  t.StaticMethod("ComputeSInt32Size", &S::ComputeSInt32Size);
  t.StaticMethod("ComputeSInt64Size", &S::ComputeSInt64Size);
  t.StaticMethod("ComputeStringSize", &S::ComputeStringSize);
  t.StaticMethod("ComputeLengthSize", &S::ComputeLengthSize);
}
