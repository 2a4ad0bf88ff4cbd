/*
 * Runs the decrypting stream over a buffer whose content is known byte by byte and compares what
 * comes out with it. Plain bytes that count up from 0 are encrypted with a known key, so the value
 * of a decrypted byte tells which position it came from. The fixture also keeps the expected view
 * of the stream, plain bytes followed by padding, and captures the log so that silent failures and
 * logged ones can be told apart. The cases cover positions and block borders, argument limits, the
 * choice of key, and streams that are closed, unencrypted or cut short.
 */
#include "host/jstream.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "host/crypto_helper.h"
#include "host/crypto_settings.h"
#include "host/errors.h"
#include "platform/engine/log.h"

namespace HotDll::Core {
namespace {

// Sixteen characters is the shortest key the stream takes as given, and it is also a valid AES key
// size.
constexpr const char* kKey = "0123456789abcdef";

// Byte i holds i modulo 256, so within the 100 bytes used here no value occurs twice.
Bytes Plain(size_t n) {
  Bytes bytes(n);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

// The key must be one AES accepts, because the optional result is dereferenced without a check.
JStream::Buffer Encrypted(const Bytes& plain, const std::string& key = kKey) {
  return std::make_shared<Bytes>(*CryptoHelper::AesEncrypt(plain, key));
}

// Runs `f`, expects an exception of type E with exactly `message`.
template <typename E>
void ExpectError(const std::function<void()>& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no exception; expected: " << message;
  } catch (const E& e) {
    // Since message is a std::string, this compares the text and not two pointers.
    EXPECT_EQ(e.what(), message);
  } catch (const std::exception& e) {
    // Reached when the exception is neither E nor derived from E, so a right message on a wrong
    // type still fails.
    ADD_FAILURE() << "wrong exception type: " << e.what();
  }
}

class JStreamTest : public ::testing::Test {
 protected:
  // Several tests provoke error lines on purpose; without the console sink they reach the capture
  // and do not clutter the test output.
  void SetUp() override { engine::Debug::RemoveSink(engine::Debug::Console()); }
  void TearDown() override {
    // The key tests put a hook into the shared settings, and one left there would change the key
    // choice of later tests.
    CryptoSettings::Current().LauncherKey = nullptr;
    engine::Debug::AddSink(engine::Debug::Console());
  }
  const Bytes plain = Plain(100);  // 112 encrypted bytes: 7 blocks
  // What the stream reads: the plain bytes and then the padding block's
  // bytes, since the stream's length is that of the encrypted bytes.
  const Bytes padded = [this] {
    // Members are initialized in the order of their declaration, so plain has to stay declared
    // before padded.
    Bytes all = plain;
    // The first 12 is the count and the second the value: 112 encrypted bytes less 100 plain ones
    // leave 12 padding bytes, each holding 12.
    all.insert(all.end(), 12, 12);
    return all;
  }();
  engine::CaptureSink log;
};

struct ReadCase {
  int32_t position, count, expected;
};

// A read returns the smaller of what was asked for and what is left. From 90, a request for 50
// gives 112 - 90 = 22 bytes: ten plain ones and the twelve of the padding.
TEST_F(JStreamTest, ReadsDecryptTheBytesAtThePosition) {
  const ReadCase kCases[] = {
      {20, 10, 10},  // window of 32 bytes at 16: bytes 4..13 of it
      {0, 100, 100},
      {0, 16, 16},
      {15, 2, 2},     // straddles two blocks
      {90, 50, 22},   // more than is left: only what is left
      {96, 16, 16},   // the last block: the window is cut at the end
      {99, 1, 1},
      {100, 20, 12},  // the padding bytes
      {112, 5, 0},    // at the end
      {10, 0, 0},
  };
  for (const ReadCase& c : kCases) {
    JStream stream(Encrypted(plain), kKey);
    stream.SetPosition(c.position);
    // The filler 0xEE is larger than any value in padded, which ends at 99, so a changed byte
    // shows that the stream wrote there. The 200 bytes have room for offset 3 plus the largest
    // count, 100.
    Bytes out(200, 0xEE);
    EXPECT_EQ(stream.Read(out, 3, c.count), c.expected) << c.position << "+" << c.count;
    EXPECT_TRUE(std::equal(out.begin() + 3, out.begin() + 3 + c.expected, padded.begin() + c.position));
    EXPECT_EQ(out[2], 0xEE);
    // The byte after the last returned one must still be filler. For an expected count of 0 that
    // is out[3], so nothing at all may have been written.
    EXPECT_EQ(out[static_cast<size_t>(3 + c.expected)], 0xEE);
    // The position moves by the bytes returned and not by the bytes asked for.
    EXPECT_EQ(stream.Position(), c.position + c.expected);
  }
}

// The largest request ends at 80 + 20 = 100, so the whole grid stays inside the plain bytes. Start
// 47 with length 20 covers bytes 47 to 66 and so touches three blocks.
TEST_F(JStreamTest, GetBytesAtReturnsTheAskedBytesFromAnyBlock) {
  JStream stream(Encrypted(plain), kKey);
  for (int32_t start : {0, 1, 15, 16, 20, 47, 80}) {
    for (int32_t length : {1, 10, 16, 17, 20}) {
      Bytes got = stream.GetBytesAt(start, length);
      ASSERT_EQ(got.size(), static_cast<size_t>(length));
      EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin() + start)) << start << "+" << length;
    }
  }
  // The padding block is part of the encrypted bytes: 12 bytes of value 12.
  EXPECT_EQ(stream.GetBytesAt(100, 12), Bytes(12, 12));
  // Just 112 - 108 = 4 bytes are left, and a short result is no error. Starting exactly at the end
  // is one, unlike Read, which returns 0 there.
  EXPECT_EQ(stream.GetBytesAt(108, 20).size(), 4u);
  ExpectError<IOError>([&] { stream.GetBytesAt(112, 1); },
                       "no encrypted bytes at index 112 (buffer of 112 bytes)");
}

TEST_F(JStreamTest, ReadByteWalksToTheEndThenGivesMinusOne) {
  JStream stream(Encrypted(plain), kKey);
  // Position 99 holds the last plain byte, so the second call already returns the first padding
  // byte.
  stream.SetPosition(99);
  EXPECT_EQ(stream.ReadByte(), 99);
  EXPECT_EQ(stream.ReadByte(), 12);
  stream.SetPosition(111);
  EXPECT_EQ(stream.ReadByte(), 12);
  EXPECT_EQ(stream.ReadByte(), -1);
  EXPECT_EQ(stream.Position(), 112);
}

TEST_F(JStreamTest, RuntimeReadsInSmallPiecesGiveThePlainBytes) {
  JStream stream(Encrypted(plain), kKey);
  // Through the base class the call reaches the one-argument Read that the script runtime uses.
  quillrun::Stream& source = stream;
  Bytes all;
  // Seven does not divide the block size of 16, so some pieces straddle two blocks; the third
  // covers bytes 14 to 20. The 112 bytes take 16 full pieces, and the empty read after them ends
  // the loop.
  std::byte piece[7];
  while (size_t n = source.Read(piece)) {
    for (size_t i = 0; i < n; ++i) all.push_back(static_cast<uint8_t>(piece[i]));
  }
  EXPECT_EQ(all, padded);
}

// The range covers buffer bytes 16 to 47. Position and Length count from its start, while Seek
// returns indexes into the whole buffer: its beginning is 16, and two before its end is 48 - 2 =
// 46.
TEST_F(JStreamTest, SubRangeKeepsAbsolutePositionsInsideTheBuffer) {
  auto buffer = Encrypted(plain);
  JStream stream(buffer, kKey, 16, 32);
  EXPECT_EQ(stream.Length(), 32);
  EXPECT_EQ(stream.Position(), 0);
  Bytes out(40);
  EXPECT_EQ(stream.Read(out, 0, 40), 32);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 32, plain.begin() + 16));
  EXPECT_EQ(stream.Seek(0, SeekOrigin::Begin), 16);
  EXPECT_EQ(stream.Seek(-2, SeekOrigin::End), 46);
  EXPECT_EQ(stream.ReadByte(), 46);
  EXPECT_EQ(stream.ToArray(), Bytes(buffer->begin() + 16, buffer->begin() + 48));
}

struct SeekCase {
  int64_t start;  // position before the seek
  int64_t offset;
  // Kept as an int so that a case can hold 3, which names no origin.
  int origin;
  int64_t result;         // new absolute position, when no error
  const char* error;      // message, when it fails
};

TEST_F(JStreamTest, SeekMovesOrFailsWithTheStreamsMessages) {
  const SeekCase kCases[] = {
      {0, 10, 0, 10, nullptr},
      {50, 0, 2, 112, nullptr},  // 0 from the end: the length
      {50, -10, 1, 40, nullptr},
      {50, 70, 1, 120, nullptr},  // past the end is allowed; reads give 0
      {0, -1, 0, 0, "offset < 0 from the beginning of stream is invalid"},
      {10, -11, 1, 0, "offset is before the stream which is invalid"},
      {0, -113, 2, 0, "offset is before the stream which is invalid"},
      {0, int64_t{1} << 31, 0, 0, "offset > stream length is invalid"},
      {0, 0, 3, 0, "invalid seek origin"},
  };
  for (const SeekCase& c : kCases) {
    JStream stream(Encrypted(plain), kKey);
    stream.SetPosition(c.start);
    if (c.error == nullptr) {
      EXPECT_EQ(stream.Seek(c.offset, static_cast<SeekOrigin>(c.origin)), c.result);
      EXPECT_EQ(stream.Position(), c.result);
      continue;
    }
    try {
      stream.Seek(c.offset, static_cast<SeekOrigin>(c.origin));
      ADD_FAILURE() << "no error for " << c.error;
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), std::string(c.error));
      // The type follows from the kind of failure: an unknown origin, an offset beyond the 32-bit
      // limit, or a target before the start, such as 112 - 113 = -1.
      if (c.origin == 3) EXPECT_NE(dynamic_cast<const ArgumentError*>(&e), nullptr);
      else if (c.offset >= (int64_t{1} << 31)) EXPECT_NE(dynamic_cast<const ArgumentRangeError*>(&e), nullptr);
      else EXPECT_NE(dynamic_cast<const IOError*>(&e), nullptr);
    }
    // A failed seek must leave the position where it was.
    EXPECT_EQ(stream.Position(), c.start);
  }
  Bytes out(4);
  JStream stream(Encrypted(plain), kKey);
  stream.Seek(10, SeekOrigin::End);
  EXPECT_EQ(stream.Read(out, 0, 4), 0);
}

TEST_F(JStreamTest, ArgumentErrorsNameTheirParameterAndText) {
  auto buffer = Encrypted(plain);
  Bytes out(10);
  ExpectError<ArgumentError>([&] { JStream(nullptr, kKey); }, "buffer == null");
  ExpectError<ArgumentError>([&] { JStream(nullptr, kKey, 0, 1); }, "buffer == null");
  ExpectError<ArgumentRangeError>([&] { JStream(buffer, kKey, -1, 1); }, "index < 0");
  ExpectError<ArgumentRangeError>([&] { JStream(buffer, kKey, 0, -1); }, "count < 0");
  // 100 + 13 passes the 112 bytes by one, while the next line fills them exactly and must be
  // accepted.
  ExpectError<ArgumentError>([&] { JStream(buffer, kKey, 100, 13); }, "invalid length of buffer");
  EXPECT_NO_THROW(JStream(buffer, kKey, 100, 12));

  JStream stream(buffer, kKey);
  ExpectError<ArgumentError>([&] { stream.Read(std::span<uint8_t>(), 0, 1); }, "buffer == null");
  ExpectError<ArgumentRangeError>([&] { stream.Read(out, -1, 1); }, "offset < 0");
  ExpectError<ArgumentRangeError>([&] { stream.Read(out, 0, -1); }, "count < 0");
  // Offset 5 plus 6 bytes needs 11 places, and out has 10.
  ExpectError<ArgumentError>([&] { stream.Read(out, 5, 6); }, "invalid buffer length");
  ExpectError<ArgumentRangeError>([&] { stream.SetPosition(-1); }, "value < 0 is invalid");
  ExpectError<ArgumentRangeError>([&] { stream.SetPosition(int64_t{1} << 31); },
                                  "value > stream length is invalid");
  ExpectError<NotSupportedError>([&] { stream.Write(out, 0, 1); }, "JStream does not support write method!");
  ExpectError<UnauthorizedAccessError>([&] { stream.GetBuffer(); }, "UnauthorizedAccess to get member buffer");
  ExpectError<ArgumentRangeError>([&] { stream.SetCapacity(99); }, "value < capcacity is invalid");
  ExpectError<ArgumentRangeError>([&] { stream.SetLength(-1); }, "value does not fit the length (out of range)");
  ExpectError<NotSupportedError>([&] { stream.SetLength(113); },
                                 "Stream too long, value < capacity of stream is invalid");
  JStream sub(buffer, kKey, 16, 16);
  // The value plus the origin 16 would be 2147483648, one more than an int32_t can hold.
  ExpectError<ArgumentRangeError>([&] { sub.SetLength(2147483647 - 15); }, "value is too big");
  // Argument errors reach the caller as exceptions alone and leave no log line.
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(JStreamTest, CapacityAndLengthStayWithinTheBuffer) {
  auto buffer = Encrypted(plain);
  JStream stream(buffer, kKey, 0, 112, true);
  EXPECT_EQ(stream.GetBuffer(), buffer);
  stream.SetCapacity(112);
  EXPECT_TRUE(log.Lines().empty());
  // Growing past the buffer is logged and otherwise ignored, where a value that is too small
  // throws.
  stream.SetCapacity(200);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"JStream is not expandable"});
  EXPECT_EQ(stream.Capacity(), 112);
  stream.SetPosition(100);
  // Cutting the length below the current position pulls the position back to the new end.
  stream.SetLength(50);
  EXPECT_EQ(stream.Length(), 50);
  EXPECT_EQ(stream.Position(), 50);
  EXPECT_FALSE(stream.CanWrite());
}

struct KeyCase {
  const char* given;
  std::optional<std::string> launcher;  // nothing: no launched MainScript
  bool launched;
  const char* chosen;  // nothing: the built-in default
};

TEST_F(JStreamTest, KeyChoiceFallsBackToLauncherThenDefault) {
  const std::string& fallback = CryptoSettings::Current().DefaultKey;
  const KeyCase kCases[] = {
      {"0123456789abcdef", std::nullopt, false, "0123456789abcdef"},
      {"0123456789abcdefXYZ", "launcherKey16chr", true, "0123456789abcdefXYZ"},
      {"0123456789abcde", "launcherKey16chr", true, "launcherKey16chr"},
      {"0123456789abcde", "short", true, nullptr},
      {"", "launcherKey16chr", true, "launcherKey16chr"},
      {"ключключключключ", std::nullopt, false, "ключключключключ"},  // 16 characters, 32 bytes
  };
  for (const KeyCase& c : kCases) {
    std::optional<std::string> launcher = c.launcher;
    // A null hook stands for no launcher at all, which differs from a hook that returns a short
    // key.
    CryptoSettings::Current().LauncherKey =
        c.launched ? std::function<std::optional<std::string>()>([launcher] { return launcher; })
                   : nullptr;
    JStream stream(Encrypted(plain), std::string(c.given));
    EXPECT_EQ(stream.Key(), c.chosen ? std::string(c.chosen) : fallback) << c.given;
  }
  // The default key is reached through a launcher key that is itself too short. With a hook that
  // returns nothing, or no hook, a short key makes the constructor throw.
  CryptoSettings::Current().LauncherKey = [] { return std::optional<std::string>(); };
  EXPECT_THROW(JStream(Encrypted(plain), "short"), MissingObjectError);
  CryptoSettings::Current().LauncherKey = nullptr;
  EXPECT_THROW(JStream(Encrypted(plain), "short"), MissingObjectError);
  ExpectError<ArgumentError>([&] { JStream(Encrypted(plain), std::nullopt); }, "key == null");
}

TEST_F(JStreamTest, DefaultKeyIsSixteenCharactersAndDecrypts) {
  const std::string fallback = CryptoSettings::Current().DefaultKey;
  ASSERT_EQ(fallback.size(), 16u);
  CryptoSettings::Current().LauncherKey = [] { return std::optional<std::string>("x"); };
  JStream stream(Encrypted(plain, fallback), "short");
  EXPECT_EQ(stream.GetBytesAt(0, 100), plain);
}

// ECB carries no integrity check and the stream removes no padding, so a wrong key of a valid size
// goes unnoticed here; whoever uses the bytes has to detect it.
TEST_F(JStreamTest, WrongKeyGivesGarbageWithoutFailing) {
  JStream stream(Encrypted(plain), "fedcba9876543210");
  Bytes out(100);
  EXPECT_EQ(stream.Read(out, 0, 100), 100);
  EXPECT_NE(out, plain);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(JStreamTest, UnusableKeyFailsTheFirstReadAndLogs) {
  // Seventeen characters pass the minimum of 16, so construction succeeds and the size is first
  // refused when the cipher is needed.
  JStream stream(Encrypted(plain), "0123456789abcdefg");  // 17 bytes: not an AES key size
  Bytes out(10);
  EXPECT_THROW(stream.Read(out, 0, 10), CryptoError);
  EXPECT_EQ(stream.Position(), 0);
  std::vector<engine::LogLine> lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Level, engine::LogLevel::Error);
  // Searching backwards from index 0 can match at the start alone, which makes this a prefix test.
  EXPECT_EQ(lines[0].Text.rfind("CryptoHelper.AesDecryptWithNoPadding: ", 0), 0u);
  EXPECT_EQ(lines[1].Text, "JStream could not decrypt: the key is not usable for AES");
}

TEST_F(JStreamTest, UnencryptedReadsCopyRawBytes) {
  auto buffer = std::make_shared<Bytes>(plain);
  JStream stream(buffer, kKey);
  stream.SetEncrypted(false);
  Bytes out(10);
  stream.SetPosition(95);
  // Without encryption there is no padding: the length is 100, and 5 bytes remain from 95.
  EXPECT_EQ(stream.Read(out, 0, 10), 5);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 5, plain.begin() + 95));
  stream.SetPosition(3);
  EXPECT_EQ(stream.ReadByte(), 3);
}

TEST_F(JStreamTest, ClosedStreamLogsAndStillReads) {
  JStream stream(Encrypted(plain), kKey);
  stream.Dispose();
  EXPECT_FALSE(stream.CanRead());
  EXPECT_FALSE(stream.CanSeek());
  EXPECT_EQ(stream.ReadByte(), 0);
  stream.Seek(0, SeekOrigin::Begin);
  // ReadByte and Seek log one line apiece, and CanRead and CanSeek log none. The byte read is
  // still the first plain one, 0.
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"stream is closed", "stream is closed"}));
}

TEST_F(JStreamTest, ReadOfATruncatedLastBlockFailsAndLogs) {
  // 100 encrypted bytes: the last 4 are no whole block and cannot be read.
  auto buffer = Encrypted(plain);
  // Six whole blocks make 96 bytes. The read of 90 to 99 needs four bytes beyond them, so it fails
  // as a whole instead of returning the six it could decrypt.
  buffer->resize(100);
  JStream stream(buffer, kKey);
  stream.SetPosition(90);
  Bytes out(10);
  ExpectError<IOError>([&] { stream.Read(out, 0, 10); },
                       "read of 10 bytes at 90 passes the end of the encrypted bytes");
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"read of 10 bytes at 90 passes the end of the encrypted bytes"});
  EXPECT_EQ(stream.Position(), 90);
  stream.SetPosition(97);
  ExpectError<IOError>([&] { stream.ReadByte(); }, "no encrypted bytes at index 97 (buffer of 100 bytes)");
  EXPECT_EQ(stream.Position(), 97);
}

}  // namespace
}  // namespace HotDll::Core
