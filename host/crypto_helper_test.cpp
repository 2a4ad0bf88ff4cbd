/*
 * Checks the AES helpers and the Base64 functions by their results and by what they log. The AES
 * tests share a fixture whose capture sink takes the place of the console, so they can require
 * silence on success and one error line on failure. The Base64 test needs no fixture, because
 * those functions throw instead of logging.
 */
#include "host/crypto_helper.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/engine/log.h"

namespace HotDll::Core {
namespace {

constexpr const char* kKey16 = "0123456789abcdef";
constexpr const char* kKey24 = "0123456789abcdef01234567";
constexpr const char* kKey32 = "0123456789abcdef0123456789abcdef";

class CryptoHelperTest : public ::testing::Test {
 protected:
  // Errors provoked on purpose stay off the console; TearDown adds the sink back for the tests
  // that follow.
  void SetUp() override { engine::Debug::RemoveSink(engine::Debug::Console()); }
  void TearDown() override { engine::Debug::AddSink(engine::Debug::Console()); }
  engine::CaptureSink log;
};

// Padding adds 1 to 16 bytes, so a plain text of whole blocks grows by a full block: 16 becomes
// 32, while 15 stays within 16. The key size must make no difference to the length.
TEST_F(CryptoHelperTest, PaddingAlwaysAddsUpToAWholeBlock) {
  struct Case { size_t plain, encrypted; };
  for (Case c : {Case{0, 16}, Case{1, 16}, Case{15, 16}, Case{16, 32}, Case{32, 48}, Case{33, 48}}) {
    Bytes plain(c.plain, 0x5A);
    for (const char* key : {kKey16, kKey24, kKey32}) {
      std::optional<Bytes> encrypted = CryptoHelper::AesEncrypt(plain, key);
      ASSERT_TRUE(encrypted);
      EXPECT_EQ(encrypted->size(), c.encrypted) << c.plain;
      EXPECT_EQ(CryptoHelper::AesDecrypt(*encrypted, key), plain);
    }
  }
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(CryptoHelperTest, MatchesTheAes128Reference) {
  // FIPS-197 appendix C.1 block under the key 00..0f.
  const Bytes key = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                     0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
  const Bytes plain = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                       0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  const Bytes cipher = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                        0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
  // Built from iterators because the key starts with a zero byte, which would end a C string at
  // once.
  std::string keyText(key.begin(), key.end());
  EXPECT_EQ(CryptoHelper::AesEncryptWithNoPadding(plain, keyText), cipher);
  EXPECT_EQ(CryptoHelper::AesDecryptWithNoPadding(cipher, keyText), plain);
  // ECB: each block on its own, so two equal blocks encrypt alike.
  Bytes twice = plain;
  twice.insert(twice.end(), plain.begin(), plain.end());
  std::optional<Bytes> both = CryptoHelper::AesEncryptWithNoPadding(twice, keyText);
  ASSERT_TRUE(both);
  // The second half must equal the single-block result, which would not hold if blocks were
  // chained.
  EXPECT_EQ(Bytes(both->begin() + 16, both->end()), cipher);
}

TEST_F(CryptoHelperTest, TextFormsRoundTripThroughBase64) {
  std::optional<std::string> cipher = CryptoHelper::EncryptStr("你好, world", kKey16);
  ASSERT_TRUE(cipher);
  EXPECT_EQ(cipher->size(), 24u);  // 13 bytes → one block → 24 Base64 characters
  EXPECT_EQ(CryptoHelper::DecryptStr(*cipher, kKey16), "你好, world");
}

TEST_F(CryptoHelperTest, FailuresLogAndReturnNothing) {
  const Bytes block(16, 1);
  struct Case { std::function<bool()> call; const char* prefix; };
  // Each call gives true when its helper returned nothing. Between them they cover keys of 5, 17
  // and 0 bytes, bad padding, a 15-byte input without padding, and Base64 of a wrong length.
  const Case kCases[] = {
      {[&] { return !CryptoHelper::AesEncrypt(block, "short"); }, "CryptoHelper.AesEncrypt: "},
      {[&] { return !CryptoHelper::AesDecrypt(block, kKey16); }, "CryptoHelper.AesDecrypt: "},  // bad padding
      {[&] { return !CryptoHelper::AesEncryptWithNoPadding(Bytes(15), kKey16); },
       "CryptoHelper.AesEncryptWithNoPadding: "},
      {[&] { return !CryptoHelper::AesDecryptWithNoPadding(block, "0123456789abcdefg"); },
       "CryptoHelper.AesDecryptWithNoPadding: "},
      {[&] { return !CryptoHelper::DecryptStr("not base64!", kKey16); }, "CryptoHelper.DecryptStr: "},
      {[&] { return !CryptoHelper::EncryptStr("x", ""); }, "CryptoHelper.EncryptStr: "},
  };
  for (const Case& c : kCases) {
    // Cleared for each case, so the single line expected below belongs to this call.
    log.Clear();
    EXPECT_TRUE(c.call()) << c.prefix;
    std::vector<engine::LogLine> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u) << c.prefix;
    EXPECT_EQ(lines[0].Level, engine::LogLevel::Error);
    // rfind with position 0 tests whether the line starts with the prefix.
    EXPECT_EQ(lines[0].Text.rfind(c.prefix, 0), 0u) << lines[0].Text;
  }
}

TEST(Base64, EncodesAndStrictlyDecodes) {
  struct Case { const char* plain; const char* text; };
  for (Case c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                 Case{"foobar", "Zm9vYmFy"}}) {
    std::string plain = c.plain;
    Bytes bytes(plain.begin(), plain.end());
    EXPECT_EQ(Base64Encode(bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), bytes);
  }
  // In order: a length of 3, padding in the second place, data after padding, a bad character in
  // the last group, and padding in the first place.
  for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm9v!A==", "=Zg="}) {
    EXPECT_THROW(Base64Decode(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace HotDll::Core
