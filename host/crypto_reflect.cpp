// Encryption and the AES helpers as script code sees them. Bytes cross as
// arrays of numbers 0..255; a helper that fails (and logs why) gives nil.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/crypto_helper.h"
#include "host/encryption.h"
#include "platform/reflect/builder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using HotDll::Core::CryptoHelper;

// Tests whether a result is present, not whether it is empty: an encrypted empty text decrypts to
// an empty string, which is still converted and does not become nil.
template <class T>
reflect::Value OrNil(const std::optional<T>& value) {
  return value ? reflect::ToValue(*value) : reflect::Value();
}

}  // namespace

// Encrypt and Decrypt are registered twice under one name, for text and for an array of bytes. The
// byte forms build the span explicitly to reach the matching C++ overload.
QUILL_REFLECT(Encryption, "Encryption") {
  t.Static();
  t.StaticMethod("GetKey", [] { return Encryption::GetKey(); });
  t.StaticMethod("Encrypt", [](std::string_view text) { return Encryption::Encrypt(text); });
  t.StaticMethod("Encrypt", [](const Bytes& bytes) { return Encryption::Encrypt(std::span<const uint8_t>(bytes)); });
  t.StaticMethod("Decrypt", [](std::string_view text) { return Encryption::Decrypt(text); });
  t.StaticMethod("Decrypt", [](const Bytes& bytes) { return Encryption::Decrypt(std::span<const uint8_t>(bytes)); });
}

// These wrappers need no error handling of their own, since CryptoHelper has already caught and
// logged a failure by the time OrNil sees the empty optional. The byte array converts to the
// helpers' span for the length of the call.
QUILL_REFLECT(HotDll::Core::CryptoHelper, "HotDll.Core.CryptoHelper") {
  t.Static();
  t.StaticMethod("AesEncrypt", [](const Bytes& bytes, std::string_view key) { return OrNil(CryptoHelper::AesEncrypt(bytes, key)); });
  t.StaticMethod("AesDecrypt", [](const Bytes& bytes, std::string_view key) { return OrNil(CryptoHelper::AesDecrypt(bytes, key)); });
  t.StaticMethod("AesEncryptWithNoPadding", [](const Bytes& bytes, std::string_view key) {
    return OrNil(CryptoHelper::AesEncryptWithNoPadding(bytes, key));
  });
  t.StaticMethod("AesDecryptWithNoPadding", [](const Bytes& bytes, std::string_view key) {
    return OrNil(CryptoHelper::AesDecryptWithNoPadding(bytes, key));
  });
  t.StaticMethod("EncryptStr", [](std::string_view text, std::string_view key) { return OrNil(CryptoHelper::EncryptStr(text, key)); });
  t.StaticMethod("DecryptStr", [](std::string_view text, std::string_view key) { return OrNil(CryptoHelper::DecryptStr(text, key)); });
}
