#include "host/crypto_helper.h"

#include <array>
#include <stdexcept>

#include "host/detail/aes_ecb.h"
#include "platform/engine/log.h"

namespace HotDll::Core {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

template <typename F>
auto Guarded(const char* op, F&& f) -> std::optional<decltype(f())> {
  try {
    return f();
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("CryptoHelper.") + op + ": " + e.what());
    return std::nullopt;
  }
}

std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string Base64Encode(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= uint32_t{bytes[i + 1]} << 8;
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += rest == 2 ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Bytes Base64Decode(std::string_view text) {
  static const std::array<int8_t, 256> kValue = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kBase64[i])] = static_cast<int8_t>(i);
    return table;
  }();
  if (text.size() % 4 != 0) {
    throw std::invalid_argument("The input is not a valid Base-64 string: length " +
                                std::to_string(text.size()) + " is not a multiple of 4");
  }
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = 0;
    uint32_t v = 0;
    for (size_t j = 0; j < 4; ++j) {
      char c = text[i + j];
      if (c == '=' && last && j >= 2) {
        ++pad;
        v <<= 6;
        continue;
      }
      int8_t d = kValue[static_cast<uint8_t>(c)];
      if (d < 0 || pad > 0) {
        throw std::invalid_argument("The input is not a valid Base-64 string: bad character at " +
                                    std::to_string(i + j));
      }
      v = (v << 6) | static_cast<uint32_t>(d);
    }
    out.push_back(static_cast<uint8_t>(v >> 16));
    if (pad < 2) out.push_back(static_cast<uint8_t>(v >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

std::optional<Bytes> CryptoHelper::AesEncrypt(std::span<const uint8_t> bytes, std::string_view key) {
  return Guarded("AesEncrypt", [&] { return detail::AesEcb(key, true, true).Run(bytes); });
}

std::optional<Bytes> CryptoHelper::AesDecrypt(std::span<const uint8_t> bytes, std::string_view key) {
  return Guarded("AesDecrypt", [&] { return detail::AesEcb(key, false, true).Run(bytes); });
}

std::optional<Bytes> CryptoHelper::AesEncryptWithNoPadding(std::span<const uint8_t> bytes,
                                                           std::string_view key) {
  return Guarded("AesEncryptWithNoPadding",
                 [&] { return detail::AesEcb(key, true, false).Run(bytes); });
}

std::optional<Bytes> CryptoHelper::AesDecryptWithNoPadding(std::span<const uint8_t> bytes,
                                                           std::string_view key) {
  return Guarded("AesDecryptWithNoPadding",
                 [&] { return detail::AesEcb(key, false, false).Run(bytes); });
}

std::optional<std::string> CryptoHelper::EncryptStr(std::string_view text, std::string_view key) {
  return Guarded("EncryptStr", [&] {
    return Base64Encode(detail::AesEcb(key, true, true).Run(AsBytes(text)));
  });
}

std::optional<std::string> CryptoHelper::DecryptStr(std::string_view base64, std::string_view key) {
  return Guarded("DecryptStr", [&] {
    Bytes plain = detail::AesEcb(key, false, true).Run(Base64Decode(base64));
    return std::string(plain.begin(), plain.end());
  });
}

}  // namespace HotDll::Core
