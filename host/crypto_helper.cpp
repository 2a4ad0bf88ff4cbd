/*
 * Runs AES in ECB mode over bytes or text and converts to and from Base64. The CryptoHelper
 * operations pass a lambda to Guarded, which turns an exception into a logged error and an empty
 * optional. The lambda builds an AesEcb for that one call, so no cipher state is shared between
 * calls. The text forms put Base64 around the cipher. Base64Encode and Base64Decode can also be
 * called directly, and there a bad input reaches the caller as an exception.
 */
#include "host/crypto_helper.h"

#include <array>
#include <stdexcept>

#include "host/detail/aes_ecb.h"
#include "platform/engine/log.h"

namespace HotDll::Core {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// `op` serves just to name the operation in the log. The AesEcb constructor must run inside `f`,
// so that a bad key length is caught here as well.
template <typename F>
auto Guarded(const char* op, F&& f) -> std::optional<decltype(f())> {
  try {
    return f();
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("CryptoHelper.") + op + ": " + e.what());
    return std::nullopt;
  }
}

// A view of the same memory without a copy, so the text must outlive the span.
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
  // One or two bytes are left over. For "fo", v is 0x666F00, which gives the indices 25, 38 and 60
  // and so "Zm8" plus one '='.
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

namespace {

const std::array<int8_t, 256>& Base64Values() {
  static const std::array<int8_t, 256> kValue = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    // Stops at 64 so that the alphabet's terminating zero gets no entry; every other byte, '='
    // included, stays at -1.
    for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kBase64[i])] = static_cast<int8_t>(i);
    return table;
  }();
  return kValue;
}

// One group of four characters at `i`, with the padding rules of the last
// group and the error text of the first bad character. Returns the bytes
// written to `out`.
size_t DecodeGroup(std::string_view text, size_t i, uint8_t* out) {
  const std::array<int8_t, 256>& kValue = Base64Values();
  bool last = i + 4 == text.size();
  int pad = 0;
  uint32_t v = 0;
  for (size_t j = 0; j < 4; ++j) {
    char c = text[i + j];
    // Padding may stand only in the last two places of the last group; elsewhere '=' falls through
    // to the table and fails as a bad character.
    if (c == '=' && last && j >= 2) {
      ++pad;
      v <<= 6;
      continue;
    }
    int8_t d = kValue[static_cast<uint8_t>(c)];
    // The pad test refuses data after padding, as in "Zg=a".
    if (d < 0 || pad > 0) {
      throw std::invalid_argument("The input is not a valid Base-64 string: bad character at " +
                                  std::to_string(i + j));
    }
    v = (v << 6) | static_cast<uint32_t>(d);
  }
  // v holds 24 bits, with zeros shifted in for padding. "Zg==" gives 0x660000 and pad 2, so one
  // byte, 0x66, is written.
  out[0] = static_cast<uint8_t>(v >> 16);
  if (pad < 2) out[1] = static_cast<uint8_t>(v >> 8);
  if (pad < 1) out[2] = static_cast<uint8_t>(v);
  return 3 - static_cast<size_t>(pad);
}

}  // namespace

Bytes Base64Decode(std::string_view text) {
  const std::array<int8_t, 256>& kValue = Base64Values();
  if (text.size() % 4 != 0) {
    throw std::invalid_argument("The input is not a valid Base-64 string: length " +
                                std::to_string(text.size()) + " is not a multiple of 4");
  }
  // Sized as if there were no padding; the resize at the end cuts off what the last group did not
  // fill.
  Bytes out(text.size() / 4 * 3);
  uint8_t* at = out.data();
  size_t i = 0;
  // Every group but the last has no padding: four table look-ups, and one
  // test of their sign bits for a bad character. DecodeGroup throws for a
  // bad group, naming the character.
  for (; i + 4 < text.size(); i += 4) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data() + i);
    const int8_t a = kValue[p[0]], b = kValue[p[1]], c = kValue[p[2]], d = kValue[p[3]];
    // Valid values are 0 to 63, so the combined value is negative exactly when one of them is -1.
    // The call then throws, so the shifts below never see a negative value.
    if ((a | b | c | d) < 0) DecodeGroup(text, i, at);
    const uint32_t v = (static_cast<uint32_t>(a) << 18) | (static_cast<uint32_t>(b) << 12) |
                       (static_cast<uint32_t>(c) << 6) | static_cast<uint32_t>(d);
    at[0] = static_cast<uint8_t>(v >> 16);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v);
    at += 3;
  }
  // Empty text has no last group and gives an empty result.
  if (i < text.size()) at += DecodeGroup(text, i, at);
  out.resize(static_cast<size_t>(at - out.data()));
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
    // 20 bytes of text become 32 encrypted bytes and 44 Base64 characters.
    return Base64Encode(detail::AesEcb(key, true, true).Run(AsBytes(text)));
  });
}

std::optional<std::string> CryptoHelper::DecryptStr(std::string_view base64, std::string_view key) {
  return Guarded("DecryptStr", [&] {
    // The AesEcb is built before its argument is decoded, so with both a bad key and bad Base64
    // the log names the key.
    Bytes plain = detail::AesEcb(key, false, true).Run(Base64Decode(base64));
    return std::string(plain.begin(), plain.end());
  });
}

}  // namespace HotDll::Core
