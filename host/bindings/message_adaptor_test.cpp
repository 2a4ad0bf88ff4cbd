// Script protocol-buffer messages: a script type deriving from
// "ProtoBuf.IMessage" writes and reads the wire format through the coded
// streams, and what it writes is what the library's generated message
// parses (and the other way round).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/bindings/coded_streams.h"
#include "host/bindings/register_helpers.h"
#include "host/bindings/script_adaptors.h"
#include "message_fixture.pb.h"
#include "platform/engine/world.h"
#include "platform/quillrun/test_support.h"

namespace HotDll {
namespace {

using ::testing::HasSubstr;
using namespace quillrun::testing;

// WriteTo and CalculateSize must list the same fields in the same encodings, or the computed size
// stops matching the bytes. Field 7 is a nested message written by hand: its length goes first,
// and PosSize gives 2 * (1 + 4) = 10, a one-byte tag and four bytes for each float. In MergeFrom a
// tag holds the field number above three bits of wire type, so tag 18 is field 2. ReadTag answers
// 0 at the end of the data or of the pushed limit, which ends the inner loop; PopLimit then
// restores the outer limit so later fields can be read.
const char* const kHero = R"(
local Probe = quill.class("Probe")
local W = ProtoBuf.WireType
local Out = ProtoBuf.CodedOutputStream

local Hero = quill.class("Game.Hero", { base = "ProtoBuf.IMessage", fields = {
  {"level", "int32"}, {"name", "string", default = ""}, {"gold", "int64"}, {"flags", "uint32"},
  {"speed", "double"}, {"blob", "string", default = ""}, {"x", "float"}, {"y", "float"} } })

local function PosSize() return 2 * (Out.ComputeTagSize(1) + 4) end

function Hero:WriteTo(o)
  o:WriteTag(1, W.Varint) o:WriteInt32(self.level)
  o:WriteTag(2, W.LengthDelimited) o:WriteString(self.name)
  o:WriteTag(3, W.Varint) o:WriteSInt64(self.gold)
  o:WriteTag(4, W.Fixed32) o:WriteFixed32(self.flags)
  o:WriteTag(5, W.Fixed64) o:WriteDouble(self.speed)
  o:WriteTag(6, W.LengthDelimited) o:WriteBytes(self.blob)
  o:WriteTag(7, W.LengthDelimited) o:WriteLength(PosSize())
  o:WriteTag(1, W.Fixed32) o:WriteFloat(self.x)
  o:WriteTag(2, W.Fixed32) o:WriteFloat(self.y)
end

function Hero:CalculateSize()
  return Out.ComputeTagSize(1) + Out.ComputeInt32Size(self.level)
       + Out.ComputeTagSize(2) + Out.ComputeStringSize(self.name)
       + Out.ComputeTagSize(3) + Out.ComputeSInt64Size(self.gold)
       + Out.ComputeTagSize(4) + 4 + Out.ComputeTagSize(5) + 8
       + Out.ComputeTagSize(6) + Out.ComputeStringSize(self.blob)
       + Out.ComputeTagSize(7) + Out.ComputeLengthSize(PosSize()) + PosSize()
end

function Hero:MergeFrom(i)
  while true do
    local tag = i:ReadTag()
    if tag == 0 then break end
    local field = tag >> 3
    if field == 1 then self.level = i:ReadInt32()
    elseif field == 2 then self.name = i:ReadString()
    elseif field == 3 then self.gold = i:ReadSInt64()
    elseif field == 4 then self.flags = i:ReadFixed32()
    elseif field == 5 then self.speed = i:ReadDouble()
    elseif field == 6 then self.blob = i:ReadBytes()
    elseif field == 7 then
      local limit = i:PushLimit(i:ReadLength())
      while true do
        local t = i:ReadTag()
        if t == 0 then break end
        if t >> 3 == 1 then self.x = i:ReadFloat()
        elseif t >> 3 == 2 then self.y = i:ReadFloat()
        else i:SkipLastField() end
      end
      i:PopLimit(limit)
    else
      i:SkipLastField()
    end
  end
end

function Probe.Make()
  local h = quill.new(Hero)
  h.level, h.name, h.gold, h.flags = -7, "英雄", -1234567890123, 0xDEADBEEF
  h.speed, h.blob, h.x, h.y = 2.5, "a\0b", 1.5, -2
  return h
end
function Probe.Fresh() return quill.new(Hero) end
function Probe.Describe(h)
  return table.concat({ h.level, h.name, h.gold, h.flags, h.speed, #h.blob, h.x, h.y }, " ")
end

-- Streams used directly: a round trip of every number form, then errors.
function Probe.RoundTrip()
  local o = Out()
  o:WriteUInt64(1 << 40) o:WriteSInt32(-3) o:WriteFixed64(7) o:WriteSFixed32(-9) o:WriteSFixed64(-10)
  o:WriteUInt32(300) o:WriteInt64(-1) o:WriteBool(true) o:WriteEnum(4) o:WriteFloat(0.25)
  local bytes = o:ToBytes()
  local i = ProtoBuf.CodedInputStream(bytes)
  local got = { i:ReadUInt64(), i:ReadSInt32(), i:ReadFixed64(), i:ReadSFixed32(), i:ReadSFixed64(),
                i:ReadUInt32(), i:ReadInt64(), tostring(i:ReadBool()), i:ReadEnum(), i:ReadFloat(), tostring(i.IsAtEnd) }
  return #bytes .. "|" .. table.concat(got, " ")
end
function Probe.Errors()
  local out = {}
  local function try(f) local ok, err = pcall(f) out[#out + 1] = ok and "ok" or err end
  try(function() ProtoBuf.CodedInputStream("\x05"):ReadString() end)
  try(function() ProtoBuf.CodedInputStream("\x08"):ReadFixed32() end)
  try(function() ProtoBuf.CodedInputStream("\x02"):ReadTag() end)
  try(function() Out():WriteTag(0, W.Varint) end)
  try(function() Out():WriteLength(-1) end)
  try(function() ProtoBuf.CodedInputStream(""):SkipLastField() end)
  try(function() local i = ProtoBuf.CodedInputStream("") i:PushLimit(1) i:PopLimit(-5) end)
  return table.concat(out, "\n")
end
)";

// Each test gets its own world and domain, loaded with the script above and registered as at
// launch.
class ScriptMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    world = engine::Engine::CreateManual();
    domain = LoadDomain(Modules({{"Hero", kHero}}));
    LoadScriptRuntime::InitializeScriptRuntime(*domain);
  }
  // The argument count is part of the lookup: "Describe" is found with one argument, "Make" with
  // none.
  reflect::Value Run(const char* name, std::vector<reflect::Value> args = {}) {
    const quillrun::ScriptMethod* m = domain->GetType("Probe")->GetMethod(name, static_cast<int>(args.size()));
    return domain->Invoke(*m, nullptr, args);
  }
  // Goes from the script instance to the host object standing for it, then to its IMessage side.
  // Calls on the result run the script's WriteTo, CalculateSize and MergeFrom.
  std::shared_ptr<IMessage> AsMessage(const reflect::Value& script) {
    return script.AsObject<quillrun::ScriptObject>()->HostObject().AsObject<IMessage>();
  }

  // The world goes first: its script components call into the domain as
  // they are destroyed.
  std::unique_ptr<quillrun::AppDomain> domain;
  // Members are destroyed in reverse order of declaration, so the world has to stay below the
  // domain.
  std::unique_ptr<engine::Engine> world;
};

// The library's own parser judges the script's output here, so a mistake made alike in the
// script's writer and reader cannot hide.
TEST_F(ScriptMessages, WriteToBytesParseAsTheCompiledMessage) {
  auto hero = AsMessage(Run("Make"));
  ASSERT_NE(hero, nullptr);
  auto out = std::make_shared<CodedOutputStream>();
  hero->WriteTo(out);
  const std::string bytes = out->ToBytes();
  // The size has to be exact, not an upper bound, because a message nested in another is preceded
  // by its length.
  EXPECT_EQ(static_cast<size_t>(hero->CalculateSize()), bytes.size());

  quilltest::Hero parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  EXPECT_EQ(parsed.level(), -7);
  EXPECT_EQ(parsed.name(), "英雄");
  EXPECT_EQ(parsed.gold(), -1234567890123);
  // The value is above the int32 maximum, so this also shows that the fixed32 keeps its top bit
  // and stays unsigned.
  EXPECT_EQ(parsed.flags(), 0xDEADBEEFu);
  EXPECT_EQ(parsed.speed(), 2.5);
  // The length is given because the text contains a zero byte, at which a plain C string would end
  // after "a".
  EXPECT_EQ(parsed.blob(), std::string("a\0b", 3));
  EXPECT_EQ(parsed.pos().x(), 1.5f);
  EXPECT_EQ(parsed.pos().y(), -2.0f);
}

// The opposite direction: the library writes and the script's MergeFrom reads, with negative
// numbers, non-ASCII text and a blob that starts with a zero byte.
TEST_F(ScriptMessages, MergeFromReadsWhatTheCompiledMessageWrote) {
  quilltest::Hero written;
  written.set_level(-123456);
  written.set_name("名字");
  written.set_gold(-5);
  written.set_flags(42);
  written.set_speed(-0.125);
  written.set_blob(std::string("\0\1\2", 3));
  written.mutable_pos()->set_x(3.0f);
  written.mutable_pos()->set_y(4.5f);
  // Hero has no branch for this field, so it reaches the outer SkipLastField; the other values
  // must still come out right.
  written.set_note("the script type skips this");
  std::string bytes;
  ASSERT_TRUE(written.SerializeToString(&bytes));

  // The value is kept because MergeFrom fills this same script instance through its host object,
  // and Describe then reads it back.
  const reflect::Value fresh = Run("Fresh");
  AsMessage(fresh)->MergeFrom(std::make_shared<CodedInputStream>(bytes));
  // The 3 after -0.125 is the blob's length, not its content. The floats print as "3.0" and "4.5"
  // because Lua keeps a decimal point on whole floats.
  EXPECT_EQ(Run("Describe", {fresh}).AsString(), "-123456 名字 -5 42 -0.125 3 3.0 4.5");
}

TEST_F(ScriptMessages, StreamsRoundTripEveryNumberFormAndRefuseBadInput) {
  // The 45 bytes add up in writing order as 6 + 1 + 8 + 4 + 8 + 2 + 10 + 1 + 1 + 4. The varint 1
  // << 40 needs 41 bits at seven per byte, so six bytes; -3 zigzags to 5 and fits in one; -1 as a
  // plain int64 takes the full ten. The final "true" is IsAtEnd, so the reads used up exactly what
  // was written.
  EXPECT_EQ(Run("RoundTrip").AsString(), "45|1099511627776 -3 7 -9 -10 300 -1 true 4 0.25 true");
  // Each attempt adds one line, so a call that failed to raise would leave "ok" and its message
  // would be missing. The byte 5 promises five bytes of text that never come, the byte 8 is one of
  // the four a fixed32 needs, and the tag 2 has field number 0, which the format does not allow.
  const std::string errors = Run("Errors").AsString();
  EXPECT_THAT(errors, HasSubstr("ends inside a length-delimited field"));
  EXPECT_THAT(errors, HasSubstr("ends inside a fixed32"));
  EXPECT_THAT(errors, HasSubstr("invalid tag"));
  EXPECT_THAT(errors, HasSubstr("field number 0 is out of range"));
  EXPECT_THAT(errors, HasSubstr("a length cannot be negative"));
  EXPECT_THAT(errors, HasSubstr("no field to skip"));
  // PopLimit(-5) is refused because -5 is not the value the PushLimit before it returned.
  EXPECT_THAT(errors, HasSubstr("takes back the latest PushLimit"));
}

}  // namespace
}  // namespace HotDll
