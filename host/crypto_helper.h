// AES-ECB helpers for the script assembly and texts. The key is always a text
// whose UTF-8 bytes are the AES key (16, 24 or 32 bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace HotDll::Core {

using Bytes = std::vector<uint8_t>;

/// Every operation catches its own failure (a bad key length, a length that
/// is not whole blocks, bad padding, bad Base64), logs it as an error and
/// returns nothing.
struct CryptoHelper {
  static std::optional<Bytes> AesEncrypt(std::span<const uint8_t> bytes, std::string_view key);
  static std::optional<Bytes> AesDecrypt(std::span<const uint8_t> bytes, std::string_view key);
  static std::optional<Bytes> AesEncryptWithNoPadding(std::span<const uint8_t> bytes,
                                                      std::string_view key);
  static std::optional<Bytes> AesDecryptWithNoPadding(std::span<const uint8_t> bytes,
                                                      std::string_view key);
  /// Base64 of the encrypted UTF-8 bytes of `text`.
  static std::optional<std::string> EncryptStr(std::string_view text, std::string_view key);
  /// The UTF-8 text of the decrypted bytes of the Base64 text `base64`.
  static std::optional<std::string> DecryptStr(std::string_view base64, std::string_view key);
};

/// Standard Base64 with '=' padding.
std::string Base64Encode(std::span<const uint8_t> bytes);
/// Strict standard Base64: throws std::invalid_argument on a bad character,
/// bad padding or a length that is not a multiple of 4.
Bytes Base64Decode(std::string_view text);

}  // namespace HotDll::Core
