/*
 * Encrypts and decrypts text and bytes when a flag in a JSON resource says so. Each call first
 * gets the asset through Rules, which throws when none can be loaded, and copies the input through
 * when the flag is off. Otherwise AES runs with padding under the key from GetKey, and text also
 * passes through Base64. The folder, the loaded asset, the key and its table are static state
 * shared by all callers.
 */
#include "host/encryption.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "host/crypto_helper.h"
#include "host/crypto_settings.h"
#include "host/detail/aes_ecb.h"
#include "host/errors.h"

namespace {

std::filesystem::path DefaultResourceFolder() {
  std::error_code ec;
  // This link names the running executable, so the folder does not depend on the working
  // directory. The fallback below is relative and does.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "resources/builtin";
  return exe.parent_path() / "resources" / "builtin";
}

std::filesystem::path& Folder() {
  // Set on the first call, so static initialisation order across source files does not matter.
  static std::filesystem::path folder = DefaultResourceFolder();
  return folder;
}

std::shared_ptr<EncryptionScriptObject>& Held() {
  static std::shared_ptr<EncryptionScriptObject> held;
  return held;
}

std::optional<std::string> ReadResource(std::string_view name) {
  std::ifstream in(Folder() / (std::string(name) + ".json"), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const EncryptionScriptObject& Rules() {
  std::shared_ptr<EncryptionScriptObject> rules = EncryptionScriptObject::Instance();
  if (!rules) {
    throw HotDll::Core::MissingObjectError(
        "The built-in resource \"EncryptionRules\" is missing or is not an EncryptionScriptObject");
  }
  // The reference outlives the local pointer because Held owns the same object; it stays valid
  // until Forget or program exit.
  return *rules;
}

std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::shared_ptr<EncryptionScriptObject> EncryptionScriptObject::FromText(std::string_view text) {
  // With exceptions off, a parse error gives a discarded value, which is not an object and so
  // fails the next test.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return nullptr;
  auto type = doc.find("type");
  if (type == doc.end() || !type->is_string() || *type != "EncryptionScriptObject") return nullptr;
  auto result = std::make_shared<EncryptionScriptObject>();
  // A missing or non-boolean flag still gives a valid asset, with encryption left off.
  if (auto flag = doc.find("Encryption"); flag != doc.end() && flag->is_boolean()) {
    result->Encryption = flag->get<bool>();
  }
  return result;
}

std::shared_ptr<EncryptionScriptObject> EncryptionScriptObject::Instance() {
  std::shared_ptr<EncryptionScriptObject>& held = Held();
  if (!held) {
    if (std::optional<std::string> text = ReadResource("EncryptionRules")) held = FromText(*text);
  }
  return held;
}

void EncryptionScriptObject::SetResourceFolder(std::filesystem::path folder) {
  // An asset already kept stays in use; the new folder counts only after Forget.
  Folder() = std::move(folder);
}

std::filesystem::path EncryptionScriptObject::ResourceFolder() { return Folder(); }

void EncryptionScriptObject::Forget() { Held().reset(); }

// Walks the table: each step moves the index by the step; when that leaves
// the table, the step turns round and doubles (times -2) and is applied once
// more from where the index had got to. At most one step per table entry.
std::string Encryption::BuildKey(const std::vector<std::string>& table, int& at, int& step) {
  std::string result;
  const int size = static_cast<int>(table.size());
  // The length is counted in bytes. With one-byte entries, a table of 20 ends the walk at 20
  // characters.
  for (int i = 0; i < size && result.size() < 32; ++i) {
    at += step;
    if (at < 0 || at > size - 1) {
      // In a table of 10, from 9 with step 6: 15 is outside, the step becomes -12 and the index 3.
      // The next step reaches -9, turns to 24 and lands on 15, which throws.
      step *= -2;
      at += step;
    }
    if (at < 0 || at > size - 1) {
      throw std::logic_error("the key walk leaves the key alphabet at index " + std::to_string(at) +
                             ": change KeyStartIndex or KeyStep");
    }
    result += table[static_cast<size_t>(at)];
  }
  return result;
}

void Encryption::EnsureTable() {
  // The walk changes index and interval, so copying the settings again would restart it.
  if (s_tableSet) return;
  const HotDll::Core::CryptoSettings& settings = HotDll::Core::CryptoSettings::Current();
  chars = settings.KeyAlphabet;
  index = settings.KeyStartIndex;
  interval = settings.KeyStep;
  s_tableSet = true;
}

const std::string& Encryption::GetKey() {
  // The length doubles as the mark that the key is built; it starts empty.
  if (key.size() == 32) return key;
  EnsureTable();
  key = BuildKey(chars, index, interval);
  return key;
}

std::string Encryption::Encrypt(std::string_view text) {
  if (!Rules().Encryption) return std::string(text);
  // Padding always adds 1 to 16 bytes: 5 bytes of text become one block of 16, or 24 Base64
  // characters.
  return HotDll::Core::Base64Encode(HotDll::Core::detail::AesEcb(GetKey(), true, true).Run(AsBytes(text)));
}

std::string Encryption::Decrypt(std::string_view text) {
  if (!Rules().Encryption) return std::string(text);
  std::vector<uint8_t> cipher = HotDll::Core::Base64Decode(text);
  std::vector<uint8_t> plain = HotDll::Core::detail::AesEcb(GetKey(), false, true).Run(cipher);
  return std::string(plain.begin(), plain.end());
}

std::vector<uint8_t> Encryption::Encrypt(std::span<const uint8_t> bytes) {
  if (!Rules().Encryption) return {bytes.begin(), bytes.end()};
  return HotDll::Core::detail::AesEcb(GetKey(), true, true).Run(bytes);
}

std::vector<uint8_t> Encryption::Decrypt(std::span<const uint8_t> bytes) {
  // The flag must match the one in force at encryption: with it off, encrypted bytes come back
  // still encrypted.
  if (!Rules().Encryption) return {bytes.begin(), bytes.end()};
  return HotDll::Core::detail::AesEcb(GetKey(), false, true).Run(bytes);
}
