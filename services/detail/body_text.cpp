/*
 * Converts raw bytes to UTF-8. DecodeBody picks a decoder from the leading bytes and passes on
 * what follows the mark. The UTF-16 and UTF-32 decoders build code points and write them through
 * AppendUtf8, while FromUtf8 validates sequences and copies the good ones unchanged. Malformed
 * input raises no error.
 */
#include "services/detail/body_text.h"

#include <cstdint>

namespace ZR::detail {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  // The UTF-16 and UTF-32 decoders pass values on unchecked and rely on this line to replace
  // surrogates and anything past the Unicode range.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // For example U+00E9: the top bits give 0xC0 | 3 = C3, the low six give 0x80 | 0x29 = A9.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Without the cast, bytes from 0x80 up would be negative where char is signed, and the range tests
// and shifts would go wrong.
uint8_t At(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

// Well-formed sequences are copied; each maximal ill-formed prefix becomes
// one U+FFFD (overlong forms and surrogates included).
std::string FromUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t b = At(s, i);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    int length = 0;
    // These bounds apply to the second byte only. Narrowing them shuts out overlong forms (E0,
    // F0), surrogates (ED) and values above U+10FFFF (F4).
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    // The byte cannot start a sequence: a stray continuation byte, C0, C1, or F5 and above.
    if (length == 0) {
      AppendUtf8(out, kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 1; k < length; ++k, ++j) {
      if (j >= s.size()) { ok = false; break; }
      const uint8_t c = At(s, j);
      const uint8_t min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
      if (c < min || c > max) { ok = false; break; }
    }
    if (ok) out.append(s.substr(i, static_cast<size_t>(length)));
    else AppendUtf8(out, kReplacement);
    // On failure j rests on the offending byte, which is then read again as a possible start: E2
    // 82 41 gives one U+FFFD and then "A".
    i = j;
  }
  return out;
}

std::string FromUtf16(std::string_view s, bool bigEndian) {
  std::string out;
  out.reserve(s.size());
  auto unit = [&](size_t i) -> char32_t {
    return bigEndian ? static_cast<char32_t>(At(s, i) << 8 | At(s, i + 1))
                     : static_cast<char32_t>(At(s, i + 1) << 8 | At(s, i));
  };
  size_t i = 0;
  while (i + 1 < s.size()) {
    const char32_t u = unit(i);
    i += 2;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < s.size()) {
        const char32_t low = unit(i);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          i += 2;
          // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
          AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
          continue;
        }
      }
      // Only the high surrogate has been consumed, so the unit after it is still decoded on its
      // own.
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);  // a lone low surrogate becomes U+FFFD there
    }
  }
  if (i < s.size()) AppendUtf8(out, kReplacement);  // an odd trailing byte
  return out;
}

std::string FromUtf32(std::string_view s, bool bigEndian) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  for (; i + 3 < s.size(); i += 4) {
    const char32_t c =
        bigEndian ? static_cast<char32_t>(At(s, i)) << 24 | static_cast<char32_t>(At(s, i + 1)) << 16 |
                        static_cast<char32_t>(At(s, i + 2)) << 8 | At(s, i + 3)
                  : static_cast<char32_t>(At(s, i + 3)) << 24 | static_cast<char32_t>(At(s, i + 2)) << 16 |
                        static_cast<char32_t>(At(s, i + 1)) << 8 | At(s, i);
    AppendUtf8(out, c);
  }
  // One to three leftover bytes together give a single replacement.
  if (i < s.size()) AppendUtf8(out, kReplacement);
  return out;
}

}  // namespace

std::string DecodeBody(std::string_view bytes) {
  // UTF-32 LE starts like UTF-16 LE, so it is tested first.
  if (bytes.starts_with(std::string_view("\xFF\xFE\x00\x00", 4))) return FromUtf32(bytes.substr(4), false);
  // The explicit length matters: a view of the bare literal would end at its first NUL, be empty
  // and match every body.
  if (bytes.starts_with(std::string_view("\x00\x00\xFE\xFF", 4))) return FromUtf32(bytes.substr(4), true);
  if (bytes.starts_with("\xEF\xBB\xBF")) return FromUtf8(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return FromUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return FromUtf16(bytes.substr(2), true);
  return FromUtf8(bytes);
}

}  // namespace ZR::detail
