// The coded streams that script protocol-buffer messages read and write
// ("ProtoBuf.CodedInputStream", "ProtoBuf.CodedOutputStream"): the wire
// format's tags, varints, fixed-width and zig-zag numbers, strings, bytes
// and lengths, over the protocol-buffer library's own io layer, so that
// what a script message writes is what the library's messages parse and
// the other way round. Bytes are texts in script code (Lua strings hold any
// byte). Main thread only, like the scripts that use them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace google::protobuf::io {
class CodedInputStream;
class CodedOutputStream;
class StringOutputStream;
}  // namespace google::protobuf::io

namespace HotDll {

/// Wire types of a tag's low three bits.
enum class WireType : int32_t { Varint = 0, Fixed64 = 1, LengthDelimited = 2, Fixed32 = 5 };

class CodedInputStream {
 public:
  /// An empty input.
  CodedInputStream() : CodedInputStream(std::string()) {}
  /// Reads `bytes` (copied).
  explicit CodedInputStream(std::string bytes);
  ~CodedInputStream();
  CodedInputStream(const CodedInputStream&) = delete;
  CodedInputStream& operator=(const CodedInputStream&) = delete;

  /// The next tag, or 0 at the end of the input (or of the current limit).
  /// A tag with field number 0 is an error.
  uint32_t ReadTag();
  int32_t ReadInt32();
  int64_t ReadInt64();
  uint32_t ReadUInt32();
  uint64_t ReadUInt64();
  int32_t ReadSInt32();
  int64_t ReadSInt64();
  uint32_t ReadFixed32();
  uint64_t ReadFixed64();
  int32_t ReadSFixed32();
  int64_t ReadSFixed64();
  float ReadFloat();
  double ReadDouble();
  bool ReadBool();
  int32_t ReadEnum();
  /// A length-delimited field's bytes; ReadString and ReadBytes read the
  /// same wire form (the text is not checked for UTF-8).
  std::string ReadString();
  std::string ReadBytes();
  /// A length prefix, for reading a nested message with PushLimit.
  int32_t ReadLength();
  /// Reads no further than `length` bytes from here until PopLimit; returns
  /// the limit to hand back to PopLimit.
  int32_t PushLimit(int32_t length);
  /// Takes back the latest PushLimit; any other value is refused.
  void PopLimit(int32_t limit);
  /// Skips the field whose tag was read last.
  void SkipLastField();
  bool IsAtEnd();

 private:
  std::string m_bytes;
  std::unique_ptr<google::protobuf::io::CodedInputStream> m_in;
  uint32_t m_lastTag = 0;
  // The library trusts the limits it is handed back; script code is held
  // to the ones it was given, innermost first.
  std::vector<int> m_limits;
};

class CodedOutputStream {
 public:
  CodedOutputStream();
  ~CodedOutputStream();
  CodedOutputStream(const CodedOutputStream&) = delete;
  CodedOutputStream& operator=(const CodedOutputStream&) = delete;

  /// The tag of field `fieldNumber` (1 and up) with `wireType`.
  void WriteTag(int32_t fieldNumber, WireType wireType);
  void WriteInt32(int32_t value);
  void WriteInt64(int64_t value);
  void WriteUInt32(uint32_t value);
  void WriteUInt64(uint64_t value);
  void WriteSInt32(int32_t value);
  void WriteSInt64(int64_t value);
  void WriteFixed32(uint32_t value);
  void WriteFixed64(uint64_t value);
  void WriteSFixed32(int32_t value);
  void WriteSFixed64(int64_t value);
  void WriteFloat(float value);
  void WriteDouble(double value);
  void WriteBool(bool value);
  void WriteEnum(int32_t value);
  /// Length-prefixed bytes.
  void WriteString(const std::string& value);
  void WriteBytes(const std::string& value);
  /// A length prefix, ahead of a nested message's bytes.
  void WriteLength(int32_t length);

  /// Everything written so far.
  std::string ToBytes();

  // Sizes on the wire, for CalculateSize.
  static int32_t ComputeTagSize(int32_t fieldNumber);
  static int32_t ComputeInt32Size(int32_t value);
  static int32_t ComputeInt64Size(int64_t value);
  static int32_t ComputeUInt32Size(uint32_t value);
  static int32_t ComputeUInt64Size(uint64_t value);
  static int32_t ComputeSInt32Size(int32_t value);
  static int32_t ComputeSInt64Size(int64_t value);
  /// Length prefix included.
  static int32_t ComputeStringSize(const std::string& value);
  static int32_t ComputeLengthSize(int32_t length);

 private:
  std::string m_bytes;
  std::unique_ptr<google::protobuf::io::StringOutputStream> m_raw;
  std::unique_ptr<google::protobuf::io::CodedOutputStream> m_out;
};

}  // namespace HotDll
