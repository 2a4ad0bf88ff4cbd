// Text and byte encryption for script code and the text tables, switched by
// the built-in settings asset "EncryptionRules".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The settings asset type of "EncryptionRules".
class EncryptionScriptObject {
 public:
  bool Encryption = false;

  /// The asset, loaded from the built-in resources on first use and kept once
  /// found; nothing (and a new attempt next time) while the resource is
  /// missing or is not of this type.
  static std::shared_ptr<EncryptionScriptObject> Instance();

  /// Reads a built-in resource's text by name. The default reads
  /// "<folder>/<name>.json" below the folder set here, which starts as
  /// "resources/builtin" beside the executable. Main thread only.
  static void SetResourceFolder(std::filesystem::path folder);
  static std::filesystem::path ResourceFolder();

  /// Drops the kept instance, so the next Instance() loads again.
  static void Forget();

  /// Builds the asset from a resource text: {"type": "EncryptionScriptObject",
  /// "Encryption": true}. Nothing when the text is not JSON of this type.
  static std::shared_ptr<EncryptionScriptObject> FromText(std::string_view text);
};

/// AES-256-ECB with PKCS#7 under a 32-character key built at run time from
/// the host's key alphabet; a no-op while the rules switch it off.
class Encryption {
 public:
  /// The 32-character key, built once and then cached.
  static const std::string& GetKey();

  /// Base64 of the encrypted UTF-8 text. Throws MissingObjectError without
  /// the rules asset.
  static std::string Encrypt(std::string_view text);
  /// The text of a Base64 cipher text; throws on bad Base64 or bad padding.
  static std::string Decrypt(std::string_view text);
  static std::vector<uint8_t> Encrypt(std::span<const uint8_t> bytes);
  static std::vector<uint8_t> Decrypt(std::span<const uint8_t> bytes);

  /// One run of the key walk over `chars` from `index` with step `interval`,
  /// both updated as the walk goes. Throws std::logic_error when the walk
  /// leaves the table even after turning.
  static std::string BuildKey(const std::vector<std::string>& chars, int& index, int& interval);

 private:
  static void EnsureTable();

  static inline std::vector<std::string> chars;
  static inline int index = 0;
  static inline std::string key;
  static inline int interval = 0;
  static inline bool s_tableSet = false;
};
