/*
 * Checks the key walk on a hand-made table, the on/off switch, loading of the rules asset and the
 * shipped asset itself. The fixture points the resource folder at a temporary one and drops the
 * kept asset, so each test decides which rules exist. The key tests need no rules and do without
 * it. The built key is cached for the whole process, so the tests share it.
 */
#include "host/encryption.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "host/crypto_helper.h"
#include "host/crypto_settings.h"
#include "host/errors.h"

namespace {

class EncryptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the setter below overwrites it, so TearDown can put it back.
    m_saved = EncryptionScriptObject::ResourceFolder();
    folder = std::filesystem::temp_directory_path() /
             ("quill_encryption_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
              "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    EncryptionScriptObject::SetResourceFolder(folder);
    // An asset kept from an earlier test would be returned without looking in the new folder.
    EncryptionScriptObject::Forget();
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    EncryptionScriptObject::SetResourceFolder(m_saved);
    EncryptionScriptObject::Forget();
  }
  void WriteRules(const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is written before the
    // next load. A second call replaces the file.
    std::ofstream(folder / "EncryptionRules.json") << text;
  }
  std::filesystem::path folder;

 private:
  std::filesystem::path m_saved;
};

TEST(EncryptionKey, WalkTurnsAtTheTableEdgeAndYields32Characters) {
  std::vector<std::string> table;
  // Entry i is the single character ' ' + i, so a key character minus ' ' gives the index it came
  // from.
  for (int i = 0; i < 64; ++i) table.push_back(std::string(1, static_cast<char>(' ' + i)));
  // The walk steps before it takes an entry, so the start index itself is not the first one: start
  // 0 with step 1 begins at 1.
  struct Case { int start, step; std::vector<int> firstIndices; };
  const Case kCases[] = {
      {62, 1, {63, 62, 60, 58}},   // 64 leaves the table: step -2 from 64
      {0, 1, {1, 2, 3, 4}},
      {61, 2, {63, 61, 57, 53}},   // 65 → step -4 → 61
  };
  for (const Case& c : kCases) {
    // BuildKey changes both arguments, so each case works on copies.
    int index = c.start;
    int step = c.step;
    std::string key = Encryption::BuildKey(table, index, step);
    // Repeated turns must not shorten the key: from 61 with step 2 the walk turns at 65, -3, 69,
    // -11 and 85, ending with step -64. The assertion also keeps key[i] below in range.
    ASSERT_EQ(key.size(), 32u);
    for (size_t i = 0; i < c.firstIndices.size(); ++i) {
      EXPECT_EQ(key[i], ' ' + c.firstIndices[i]) << c.start << "/" << c.step << " #" << i;
    }
  }
  int index = 63;
  int step = 40;  // 103 → step -80 → 23, then 23 - 80 leaves the table for good
  EXPECT_THROW(Encryption::BuildKey(table, index, step), std::logic_error);
}

TEST(EncryptionKey, DefaultSettingsGiveA32CharacterKeyOf32DistinctEntries) {
  const auto& settings = HotDll::Core::CryptoSettings::Current();
  ASSERT_EQ(settings.KeyAlphabet.size(), 64u);
  const std::string& key = Encryption::GetKey();
  EXPECT_EQ(key.size(), 32u);
  // A set drops repeats, so 32 means the default walk never took the same character twice.
  EXPECT_EQ(std::set<char>(key.begin(), key.end()).size(), 32u);
  EXPECT_EQ(&Encryption::GetKey(), &key);  // cached
}

TEST_F(EncryptionTest, SwitchedOffReturnsTheInputUnchanged) {
  WriteRules(R"({"type": "EncryptionScriptObject", "Encryption": false})");
  EXPECT_EQ(Encryption::Encrypt("plain text"), "plain text");
  // This text was never encrypted, so getting it back shows that neither Base64 nor AES ran.
  EXPECT_EQ(Encryption::Decrypt("plain text"), "plain text");
  const std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_EQ(Encryption::Encrypt(std::span<const uint8_t>(bytes)), bytes);
  EXPECT_EQ(Encryption::Decrypt(std::span<const uint8_t>(bytes)), bytes);
}

TEST_F(EncryptionTest, SwitchedOnUsesAes256UnderTheBuiltKey) {
  WriteRules(R"({"type": "EncryptionScriptObject", "Encryption": true})");
  std::string cipher = Encryption::Encrypt("第一行|cell");
  // ECB has no initialisation vector, so equal text and key give equal output and the two can be
  // compared directly.
  EXPECT_EQ(cipher, HotDll::Core::CryptoHelper::EncryptStr("第一行|cell", Encryption::GetKey()));
  EXPECT_EQ(Encryption::Decrypt(cipher), "第一行|cell");
  const std::vector<uint8_t> bytes(32, 7);
  std::vector<uint8_t> encrypted = Encryption::Encrypt(std::span<const uint8_t>(bytes));
  // 32 bytes fill two blocks exactly, and PKCS#7 then adds a whole third one.
  EXPECT_EQ(encrypted.size(), 48u);
  EXPECT_EQ(Encryption::Decrypt(std::span<const uint8_t>(encrypted)), bytes);
  // '%' is outside the Base64 alphabet, so this fails before AES; the 15 bytes below fail in AES,
  // being no whole block.
  EXPECT_THROW(Encryption::Decrypt("%%%%"), std::invalid_argument);
  EXPECT_THROW(Encryption::Decrypt(std::span<const uint8_t>(bytes.data(), 15)), HotDll::Core::CryptoError);
}

TEST_F(EncryptionTest, MissingOrForeignRulesFailUntilTheAssetAppears) {
  EXPECT_EQ(EncryptionScriptObject::Instance(), nullptr);
  EXPECT_THROW(Encryption::Encrypt("x"), HotDll::Core::MissingObjectError);
  // The flag is valid here but the type is not. No Forget is needed between these steps because a
  // failed load is not kept.
  WriteRules(R"({"type": "MessageBox", "Encryption": true})");
  EXPECT_THROW(Encryption::Encrypt("x"), HotDll::Core::MissingObjectError);
  WriteRules("not json");
  EXPECT_EQ(EncryptionScriptObject::Instance(), nullptr);
  WriteRules(R"({"type": "EncryptionScriptObject", "Encryption": false})");
  auto found = EncryptionScriptObject::Instance();
  ASSERT_NE(found, nullptr);
  // With the file gone, only the kept instance can answer.
  std::filesystem::remove(folder / "EncryptionRules.json");
  EXPECT_EQ(EncryptionScriptObject::Instance(), found);  // kept once found
}

TEST(EncryptionRules, ShippedResourceSwitchesEncryptionOn) {
  std::ifstream in(std::filesystem::path(QUILL_SOURCE_DIR) / "app/resources/builtin/EncryptionRules.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Parsing the text directly leaves the resource folder and the kept asset alone. An unreadable
  // file gives empty text and so a null result.
  auto rules = EncryptionScriptObject::FromText(text);
  ASSERT_NE(rules, nullptr);
  EXPECT_TRUE(rules->Encryption);
}

}  // namespace
