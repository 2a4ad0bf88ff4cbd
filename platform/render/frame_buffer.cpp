#include "platform/render/frame_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace render {
namespace {

using engine::Color32;

// x / 255 rounded, for x up to 255 * 255 + 127 (x + 128 is passed in).
inline std::uint32_t Div255(std::uint32_t t) { return (t + (t >> 8)) >> 8; }

// a * b / 255, rounded, for bytes.
inline std::uint32_t Mul255(std::uint32_t a, std::uint32_t b) { return Div255(a * b + 128); }

inline std::uint32_t ToByte(float v) {
  return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Source over with straight (not premultiplied) colours, rounded once per
// channel: out = (s * a + d * (255 - a)) / 255, the alpha channel taking
// 255 for s. The span functions below compute exactly the same.
inline void Blend(Color32& d, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  const std::uint32_t ia = 255 - a;
  d.r = static_cast<std::uint8_t>(Div255(r * a + d.r * ia + 128));
  d.g = static_cast<std::uint8_t>(Div255(g * a + d.g * ia + 128));
  d.b = static_cast<std::uint8_t>(Div255(b * a + d.b * ia + 128));
  d.a = static_cast<std::uint8_t>(Div255(255 * a + d.a * ia + 128));
}

struct Tint {
  std::uint32_t r, g, b, a;
  bool White() const { return r == 255 && g == 255 && b == 255 && a == 255; }
};

Tint ToTint(const engine::Color& c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }

inline void BlendTinted(Color32& d, Color32 s, const Tint& t) {
  Blend(d, Mul255(s.r, t.r), Mul255(s.g, t.g), Mul255(s.b, t.b), Mul255(s.a, t.a));
}

#if defined(__SSE2__)
// Two pixels in 16-bit lanes: (lanes * factors + 128) / 255.
inline __m128i Div255x8(__m128i t) { return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8); }

inline __m128i BlendTwo(__m128i s, __m128i d, __m128i tint, bool white) {
  const __m128i c128 = _mm_set1_epi16(128), c255 = _mm_set1_epi16(255);
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  if (!white) s = Div255x8(_mm_add_epi16(_mm_mullo_epi16(s, tint), c128));
  const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  const __m128i ia = _mm_sub_epi16(c255, a);
  s = _mm_or_si128(_mm_andnot_si128(alphaLanes, s), _mm_and_si128(alphaLanes, c255));
  const __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, ia)), c128);
  return Div255x8(t);
}
#endif

#if defined(__x86_64__)
// The same blend eight pixels at a time, for processors with AVX2 (picked
// at run time; the build itself assumes only SSE2).
__attribute__((target("avx2"))) inline __m256i Div255x16(__m256i x) {
  return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

__attribute__((target("avx2"))) inline __m256i BlendFour(__m256i sw, __m256i dw, __m256i tint, bool white) {
  const __m256i c128 = _mm256_set1_epi16(128), c255 = _mm256_set1_epi16(255);
  const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  if (!white) sw = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(sw, tint), c128));
  const __m256i a =
      _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sw, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  const __m256i ia = _mm256_sub_epi16(c255, a);
  sw = _mm256_or_si256(_mm256_andnot_si256(alphaLanes, sw), _mm256_and_si256(alphaLanes, c255));
  return Div255x16(_mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(sw, a), _mm256_mullo_epi16(dw, ia)), c128));
}

__attribute__((target("avx2"))) int BlendSpanAvx2(Color32* d, const Color32* s, int n, const Tint& t,
                                                 bool white) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i tint = _mm256_set_epi16(
      static_cast<short>(t.a), static_cast<short>(t.b), static_cast<short>(t.g), static_cast<short>(t.r),
      static_cast<short>(t.a), static_cast<short>(t.b), static_cast<short>(t.g), static_cast<short>(t.r),
      static_cast<short>(t.a), static_cast<short>(t.b), static_cast<short>(t.g), static_cast<short>(t.r),
      static_cast<short>(t.a), static_cast<short>(t.b), static_cast<short>(t.g), static_cast<short>(t.r));
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    __m256i* out = reinterpret_cast<__m256i*>(d + i);
    if (white && _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(sv, opaque), opaque)) == -1) {
      _mm256_storeu_si256(out, sv);
      continue;
    }
    const __m256i dv = _mm256_loadu_si256(out);
    const __m256i lo = BlendFour(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(dv, zero), tint, white);
    const __m256i hi = BlendFour(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(dv, zero), tint, white);
    _mm256_storeu_si256(out, _mm256_packus_epi16(lo, hi));
  }
  return i;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

// Sixteen pixels at a time with AVX-512: the same sums as above, with
// x / 255 rounded taken as (x + 128) * 257 >> 16, which equals
// (t + (t >> 8)) >> 8 for every t below 65536, in one multiply. The two ends
// of a span go through masked loads and stores; the steps between use plain
// ones, since masked stores cost far more even with every lane set.
#define QUILL_AVX512 __attribute__((target("avx512f,avx512bw")))

QUILL_AVX512 inline __m512i Div255x32(__m512i t) { return _mm512_mulhi_epu16(t, _mm512_set1_epi16(257)); }

template <bool kWhite>
QUILL_AVX512 inline __m512i BlendEight(__m512i sw, __m512i dw, __m512i tint) {
  const __m512i c128 = _mm512_set1_epi16(128), c255 = _mm512_set1_epi16(255);
  // Each pixel's alpha lane copied over its four lanes.
  const __m512i alphaOfPixel = _mm512_broadcast_i32x4(_mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));
  constexpr __mmask32 kAlphaLanes = 0x88888888u;
  if constexpr (!kWhite) sw = Div255x32(_mm512_add_epi16(_mm512_mullo_epi16(sw, tint), c128));
  const __m512i a = _mm512_shuffle_epi8(sw, alphaOfPixel);
  const __m512i ia = _mm512_sub_epi16(c255, a);
  sw = _mm512_mask_mov_epi16(sw, kAlphaLanes, c255);
  return Div255x32(_mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(sw, a), _mm512_mullo_epi16(dw, ia)), c128));
}

template <bool kWhite>
QUILL_AVX512 void BlendSpanAvx512(Color32* d, const Color32* s, int n, const Tint& t) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i tint = _mm512_set1_epi64(static_cast<long long>(t.r | t.g << 16 | static_cast<std::uint64_t>(t.b) << 32 |
                                                                static_cast<std::uint64_t>(t.a) << 48));
  const __m512i alphaByte = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  // The first step is shortened so that every later store fills one cache
  // line: a store across two lines costs twice over, and frame rows start
  // on 32-byte boundaries only. Lanes past the span are never loaded or
  // stored, nor are target pixels under transparent ones.
  const auto misalignment = static_cast<int>((reinterpret_cast<std::uintptr_t>(d) / sizeof(Color32)) % 16);
  auto blend = [&](int i, __mmask16 lanes, bool full) QUILL_AVX512 {
    const __m512i sv = full ? _mm512_loadu_si512(s + i) : _mm512_maskz_loadu_epi32(lanes, s + i);
    // Transparent pixels leave the target as it is, whatever the tint.
    const __mmask16 seen = _mm512_mask_test_epi32_mask(lanes, sv, alphaByte);
    if (seen == 0) return;
    const bool all = seen == lanes;
    // Opaque untinted pixels are a copy.
    if (kWhite && _mm512_mask_cmpge_epu32_mask(lanes, sv, alphaByte) == lanes) {
      if (full) {
        _mm512_storeu_si512(d + i, sv);
      } else {
        _mm512_mask_storeu_epi32(d + i, lanes, sv);
      }
      return;
    }
    const __m512i dv = full && all ? _mm512_loadu_si512(d + i) : _mm512_maskz_loadu_epi32(seen, d + i);
    const __m512i lo = BlendEight<kWhite>(_mm512_unpacklo_epi8(sv, zero), _mm512_unpacklo_epi8(dv, zero), tint);
    const __m512i hi = BlendEight<kWhite>(_mm512_unpackhi_epi8(sv, zero), _mm512_unpackhi_epi8(dv, zero), tint);
    if (full && all) {
      _mm512_storeu_si512(d + i, _mm512_packus_epi16(lo, hi));
    } else {
      _mm512_mask_storeu_epi32(d + i, seen, _mm512_packus_epi16(lo, hi));
    }
  };
  int i = 0;
  const int head = std::min(n, misalignment == 0 ? 0 : 16 - misalignment);
  if (head > 0) blend(0, static_cast<__mmask16>((1u << head) - 1), false);
  for (i = head; i + 16 <= n; i += 16) blend(i, 0xFFFF, true);
  if (i < n) blend(i, static_cast<__mmask16>((1u << (n - i)) - 1), false);
}

const bool kHasAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif

// Blends n source pixels, tinted, over n target pixels.
void BlendSpan(Color32* d, const Color32* s, int n, const Tint& t) {
  const bool white = t.White();
  int i = 0;
#if defined(__x86_64__)
  if (kHasAvx512) {
    if (white) {
      BlendSpanAvx512<true>(d, s, n, t);
    } else {
      BlendSpanAvx512<false>(d, s, n, t);
    }
    return;
  }
  if (kHasAvx2) i = BlendSpanAvx2(d, s, n, t, white);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i tint = _mm_set_epi16(static_cast<short>(t.a), static_cast<short>(t.b), static_cast<short>(t.g),
                                     static_cast<short>(t.r), static_cast<short>(t.a), static_cast<short>(t.b),
                                     static_cast<short>(t.g), static_cast<short>(t.r));
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i* out = reinterpret_cast<__m128i*>(d + i);
    // Four opaque untinted pixels are a copy.
    if (white && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sv, opaque), opaque)) == 0xFFFF) {
      _mm_storeu_si128(out, sv);
      continue;
    }
    const __m128i dv = _mm_loadu_si128(out);
    const __m128i lo = BlendTwo(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero), tint, white);
    const __m128i hi = BlendTwo(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero), tint, white);
    _mm_storeu_si128(out, _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) {
    if (white) {
      Blend(d[i], s[i].r, s[i].g, s[i].b, s[i].a);
    } else {
      BlendTinted(d[i], s[i], t);
    }
  }
}

// Blends one colour over n target pixels.
void BlendSolidSpan(Color32* d, int n, const Tint& t) {
  const Color32 c(static_cast<std::uint8_t>(t.r), static_cast<std::uint8_t>(t.g), static_cast<std::uint8_t>(t.b),
                  static_cast<std::uint8_t>(t.a));
  if (t.a == 255) {
    std::fill(d, d + n, c);
    return;
  }
  Color32 source[16];
  std::fill(std::begin(source), std::end(source), c);
  const Tint white{255, 255, 255, 255};
  for (int i = 0; i < n; i += 16) BlendSpan(d + i, source, std::min(16, n - i), white);
}

using engine::WrapCoordinate;

// Where one texture coordinate reads: one texel (point) or two with the
// second's weight out of 256 (bilinear).
struct Tap {
  int I0 = 0;
  int I1 = 0;
  std::uint32_t W1 = 0;
};

Tap MakeTap(float coordinate, int size, bool bilinear, engine::TextureWrapMode wrap) {
  const float texel = coordinate * static_cast<float>(size);
  if (!bilinear) {
    const int i = WrapCoordinate(static_cast<int>(std::floor(texel)), size, wrap);
    return {i, i, 0};
  }
  const float f = texel - 0.5f;
  const float base = std::floor(f);
  const auto w = static_cast<std::uint32_t>(std::lround((f - base) * 256.0f));
  const int i0 = static_cast<int>(base);
  if (w >= 256) {
    const int i = WrapCoordinate(i0 + 1, size, wrap);
    return {i, i, 0};
  }
  return {WrapCoordinate(i0, size, wrap), WrapCoordinate(i0 + 1, size, wrap), w};
}

inline Color32 Lerp256(Color32 a, Color32 b, std::uint32_t w) {
  const std::uint32_t iw = 256 - w;
  return Color32(static_cast<std::uint8_t>((a.r * iw + b.r * w + 128) >> 8),
                 static_cast<std::uint8_t>((a.g * iw + b.g * w + 128) >> 8),
                 static_cast<std::uint8_t>((a.b * iw + b.b * w + 128) >> 8),
                 static_cast<std::uint8_t>((a.a * iw + b.a * w + 128) >> 8));
}

// Two rows of bytes mixed into one: (a * (256 - w) + b * w + 128) / 256.
void MixRows(std::uint8_t* m, const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes, std::uint32_t w) {
  const std::uint32_t iw = 256 - w;
  std::size_t k = 0;
#if defined(__SSE2__)
  // The sum stays below 65536, so 16-bit lanes hold it exactly.
  const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128);
  const __m128i wa = _mm_set1_epi16(static_cast<short>(iw)), wb = _mm_set1_epi16(static_cast<short>(w));
  auto mix = [&](__m128i x, __m128i y) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, wa), _mm_mullo_epi16(y, wb)), c128), 8);
  };
  for (; k + 16 <= bytes; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
    const __m128i lo = mix(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
    const __m128i hi = mix(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(m + k), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; k < bytes; ++k) m[k] = static_cast<std::uint8_t>((a[k] * iw + b[k] * w + 128) >> 8);
}

// How one column of a bilinear row is read: texels First and First + 1
// with weights out of 256, as four 16-bit lanes each for one multiply.
// A tap that reads a single texel (clamped at an edge, or no weight on the
// second) becomes a pair with all weight on that texel, which gives the
// same bytes: (a * 256 + 128) >> 8 == a. First is -1 where no such pair
// lies inside the texels the row holds (a wrap that joins the two ends).
struct PairRead {
  int First = -1;
  alignas(16) std::uint16_t Weights[8] = {};
};

PairRead MakePairRead(const Tap& tap, int texelBegin, int texelEnd) {
  PairRead read;
  std::uint32_t second = 0;
  if (tap.I1 == tap.I0 + 1) {
    read.First = tap.I0;
    second = tap.W1;
  } else if (tap.I1 == tap.I0 || tap.W1 == 0) {
    if (tap.I0 + 1 < texelEnd) {
      read.First = tap.I0;
    } else if (tap.I0 - 1 >= texelBegin) {
      read.First = tap.I0 - 1;
      second = 256;
    }
  }
  for (int k = 0; k < 4; ++k) {
    read.Weights[k] = static_cast<std::uint16_t>(256 - second);
    read.Weights[k + 4] = static_cast<std::uint16_t>(second);
  }
  return read;
}

// One bilinear row: each column mixes two neighbours of the (already
// vertically mixed) texel row.
void MixColumns(Color32* out, const Color32* row, const Tap* taps, const PairRead* pairs, int columns) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128);
  for (; i + 2 <= columns; i += 2) {
    const PairRead& p0 = pairs[i];
    const PairRead& p1 = pairs[i + 1];
    if (p0.First < 0 || p1.First < 0) {
      for (int k = i; k < i + 2; ++k) out[k] = Lerp256(row[taps[k].I0], row[taps[k].I1], taps[k].W1);
      continue;
    }
    // Both pixels' neighbours in one register, each pair mixed in 16-bit
    // lanes, the two halves of each pair then added.
    const __m128i both = _mm_castpd_si128(_mm_loadh_pd(
        _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + p0.First))),
        reinterpret_cast<const double*>(row + p1.First)));
    const __m128i w0 = _mm_mullo_epi16(_mm_unpacklo_epi8(both, zero),
                                       _mm_load_si128(reinterpret_cast<const __m128i*>(p0.Weights)));
    const __m128i w1 = _mm_mullo_epi16(_mm_unpackhi_epi8(both, zero),
                                       _mm_load_si128(reinterpret_cast<const __m128i*>(p1.Weights)));
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi64(w0, w1), _mm_unpackhi_epi64(w0, w1)), c128);
    const __m128i mixed = _mm_srli_epi16(sum, 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(mixed, mixed));
  }
#endif
  for (; i < columns; ++i) out[i] = Lerp256(row[taps[i].I0], row[taps[i].I1], taps[i].W1);
}

class Sampler {
 public:
  explicit Sampler(const engine::Texture2D& texture)
      : m_pixels(texture.DevicePixels().data()),
        m_width(texture.Width()),
        m_height(texture.Height()),
        m_pitch(texture.DevicePitch()),
        m_bilinear(texture.Filter != engine::FilterMode::Point),
        m_wrap(texture.WrapMode) {}

  bool Bilinear() const { return m_bilinear; }
  Tap Column(float u) const { return MakeTap(u, m_width, m_bilinear, m_wrap); }
  Tap Row(float v) const { return MakeTap(v, m_height, m_bilinear, m_wrap); }
  const Color32* RowPixels(int y) const { return m_pixels + static_cast<std::ptrdiff_t>(y) * m_pitch; }

  Color32 Sample(const Tap& x, const Tap& y) const {
    const Color32* r0 = RowPixels(y.I0);
    if (x.W1 == 0 && y.W1 == 0) return r0[x.I0];
    const Color32* r1 = RowPixels(y.I1);
    const Color32 top = Lerp256(r0[x.I0], r0[x.I1], x.W1);
    const Color32 bottom = Lerp256(r1[x.I0], r1[x.I1], x.W1);
    return Lerp256(top, bottom, y.W1);
  }
  Color32 Sample(float u, float v) const { return Sample(Column(u), Row(v)); }

 private:
  const Color32* m_pixels;
  int m_width;
  int m_height;
  std::ptrdiff_t m_pitch;
  bool m_bilinear;
  engine::TextureWrapMode m_wrap;
};

bool HasPixels(const engine::Texture2D* texture) {
  return texture != nullptr && texture->Width() > 0 && texture->Height() > 0;
}

// The first pixel whose centre lies at or after `edge`.
inline int FirstCentre(float edge) { return static_cast<int>(std::ceil(edge - 0.5f)); }

// Axis-aligned: x0 < x1 and y0 < y1 in pixels, u and v at those edges.
void DrawAxisAligned(FrameBuffer& target, const DrawState& state, float x0, float y0, float x1,
                     float y1, float u0, float v0, float u1, float v1, const engine::Color& color) {
  const PixelRect clip = state.Clip.Intersect(target.Bounds());
  const int px0 = std::max(FirstCentre(x0), clip.X);
  const int px1 = std::min(FirstCentre(x1), clip.XMax());
  const int py0 = std::max(FirstCentre(y0), clip.Y);
  const int py1 = std::min(FirstCentre(y1), clip.YMax());
  if (px0 >= px1 || py0 >= py1) return;
  const Tint tint = ToTint(color);
  if (tint.a == 0) return;

  if (!HasPixels(state.Texture)) {
    if (state.Texture != nullptr) return;  // an empty texture draws nothing
    for (int y = py0; y < py1; ++y) BlendSolidSpan(target.Row(y) + px0, px1 - px0, tint);
    return;
  }

  const Sampler sampler(*state.Texture);
  const float du = (u1 - u0) / (x1 - x0);
  const float dv = (v1 - v0) / (y1 - y0);
  const int columns = px1 - px0;
  // Scratch rows, kept per thread; taken by reference once, since each
  // look-up of a thread-local object in a shared library is a call.
  thread_local std::vector<Tap> tapStore __attribute__((tls_model("initial-exec")));
  std::vector<Tap>& taps = tapStore;
  taps.resize(static_cast<std::size_t>(columns));
  bool pointColumns = true;
  for (int i = 0; i < columns; ++i) {
    taps[static_cast<std::size_t>(i)] =
        sampler.Column(u0 + (static_cast<float>(px0 + i) + 0.5f - x0) * du);
    pointColumns = pointColumns && taps[static_cast<std::size_t>(i)].W1 == 0;
  }
  // Texels one for one (same size, no offset): rows read straight from the
  // texture.
  bool direct = pointColumns;
  for (int i = 1; i < columns && direct; ++i)
    direct = taps[static_cast<std::size_t>(i)].I0 == taps[0].I0 + i;
  thread_local std::vector<Color32> gatheredStore __attribute__((tls_model("initial-exec")));
  thread_local std::vector<Color32> mixedStore __attribute__((tls_model("initial-exec")));
  std::vector<Color32>& gathered = gatheredStore;
  std::vector<Color32>& mixed = mixedStore;
  gathered.resize(static_cast<std::size_t>(columns));
  int texelBegin = taps[0].I0, texelEnd = taps[0].I0 + 1;
  for (const Tap& tap : taps) {
    texelBegin = std::min({texelBegin, tap.I0, tap.I1});
    texelEnd = std::max({texelEnd, tap.I0 + 1, tap.I1 + 1});
  }
  thread_local std::vector<PairRead> pairStore __attribute__((tls_model("initial-exec")));
  std::vector<PairRead>& pairs = pairStore;
  if (!direct) {
    pairs.resize(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i)
      pairs[static_cast<std::size_t>(i)] = MakePairRead(taps[static_cast<std::size_t>(i)], texelBegin, texelEnd);
  }
  for (int y = py0; y < py1; ++y) {
    const Tap rowTap = sampler.Row(v0 + (static_cast<float>(y) + 0.5f - y0) * dv);
    Color32* out = target.Row(y) + px0;
    const Color32* source = gathered.data();
    if (pointColumns && rowTap.W1 == 0) {
      const Color32* texels = sampler.RowPixels(rowTap.I0);
      if (direct) {
        source = texels + taps[0].I0;
      } else {
        for (int i = 0; i < columns; ++i) gathered[static_cast<std::size_t>(i)] = texels[taps[static_cast<std::size_t>(i)].I0];
      }
    } else {
      // Bilinear: the two texture rows are mixed once over the texels the
      // columns read, then each pixel mixes two neighbours of that row.
      const Color32* row = sampler.RowPixels(rowTap.I0);
      if (rowTap.W1 != 0) {
        const Color32* below = sampler.RowPixels(rowTap.I1);
        mixed.resize(static_cast<std::size_t>(texelEnd - texelBegin));
        MixRows(reinterpret_cast<std::uint8_t*>(mixed.data()), reinterpret_cast<const std::uint8_t*>(row + texelBegin),
                reinterpret_cast<const std::uint8_t*>(below + texelBegin), mixed.size() * 4, rowTap.W1);
        row = mixed.data() - texelBegin;
      }
      if (direct) {
        source = row + taps[0].I0;
      } else {
        MixColumns(gathered.data(), row, taps.data(), pairs.data(), columns);
      }
    }
    BlendSpan(out, source, columns, tint);
  }
}

inline float Edge(const Vertex& a, const Vertex& b, float px, float py) {
  return (b.X - a.X) * (py - a.Y) - (b.Y - a.Y) * (px - a.X);
}

// A top or left edge of a counter-clockwise triangle (y up) owns the pixels
// that lie exactly on it.
inline bool OwnsEdge(const Vertex& a, const Vertex& b) {
  const float dx = b.X - a.X, dy = b.Y - a.Y;
  return (dy == 0.0f && dx < 0.0f) || dy < 0.0f;
}

}  // namespace

PixelRect PixelRect::Intersect(const PixelRect& other) const {
  const int x0 = std::max(X, other.X), y0 = std::max(Y, other.Y);
  const int x1 = std::min(XMax(), other.XMax()), y1 = std::min(YMax(), other.YMax());
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

FrameBuffer::FrameBuffer(int width, int height) { Resize(width, height); }

void FrameBuffer::Resize(int width, int height) {
  m_width = std::max(0, width);
  m_height = std::max(0, height);
  m_pixels.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height),
                  Color32(0, 0, 0, 255));
}

void FrameBuffer::Fill(const PixelRect& rect, Color32 color) {
  const PixelRect r = rect.Intersect(Bounds());
  // As 32-bit words, which the compiler turns into wide stores.
  std::uint32_t word = 0;
  std::memcpy(&word, &color, sizeof word);
  for (int y = r.Y; y < r.YMax(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(Row(y) + r.X);
    std::fill(row, row + r.Width, word);
  }
}

std::vector<std::uint8_t> FrameBuffer::EncodeToPNG() const {
  engine::Texture2D picture(m_width, m_height);
  std::copy(m_pixels.begin(), m_pixels.end(), picture.RawPixels().begin());
  return picture.EncodeToPNG();
}

bool FrameBuffer::WritePNG(const std::string& path) const {
  const std::vector<std::uint8_t> png = EncodeToPNG();
  if (png.empty()) return false;
  std::error_code ignored;
  const std::filesystem::path file(path);
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

bool FrameBuffer::LoadPNG(std::span<const std::uint8_t> png) {
  engine::Texture2D picture(0, 0);
  if (!picture.LoadImage(png)) return false;
  m_width = picture.Width();
  m_height = picture.Height();
  m_pixels.assign(picture.RawPixels().begin(), picture.RawPixels().end());
  return true;
}

void DrawTriangle(FrameBuffer& target, const DrawState& state, const Vertex& a, const Vertex& b0,
                  const Vertex& c0) {
  float area = Edge(a, b0, c0.X, c0.Y);
  if (!(std::fabs(area) > 1e-12f)) return;  // degenerate (or not a number)
  // Counter-clockwise from here on.
  const Vertex& b = area > 0 ? b0 : c0;
  const Vertex& c = area > 0 ? c0 : b0;
  area = std::fabs(area);

  const PixelRect clip = state.Clip.Intersect(target.Bounds());
  const int x0 = std::max(clip.X, FirstCentre(std::min({a.X, b.X, c.X})));
  const int x1 = std::min(clip.XMax(), FirstCentre(std::max({a.X, b.X, c.X})) + 1);
  const int y0 = std::max(clip.Y, FirstCentre(std::min({a.Y, b.Y, c.Y})));
  const int y1 = std::min(clip.YMax(), FirstCentre(std::max({a.Y, b.Y, c.Y})) + 1);
  if (x0 >= x1 || y0 >= y1) return;
  if (state.Texture != nullptr && !HasPixels(state.Texture)) return;

  const bool ownA = OwnsEdge(b, c), ownB = OwnsEdge(c, a), ownC = OwnsEdge(a, b);
  const bool textured = state.Texture != nullptr;
  const bool oneColor = a.Color == b.Color && a.Color == c.Color;
  const Tint flat = ToTint(a.Color);
  std::optional<Sampler> sampler;
  if (textured) sampler.emplace(*state.Texture);

  for (int y = y0; y < y1; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    Color32* row = target.Row(y);
    for (int x = x0; x < x1; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float wa = Edge(b, c, px, py), wb = Edge(c, a, px, py), wc = Edge(a, b, px, py);
      if (wa < 0 || wb < 0 || wc < 0) continue;
      if ((wa == 0 && !ownA) || (wb == 0 && !ownB) || (wc == 0 && !ownC)) continue;
      const float la = wa / area, lb = wb / area, lc = wc / area;
      const Tint tint = oneColor ? flat
                                 : ToTint(engine::Color(a.Color.r * la + b.Color.r * lb + c.Color.r * lc,
                                                        a.Color.g * la + b.Color.g * lb + c.Color.g * lc,
                                                        a.Color.b * la + b.Color.b * lb + c.Color.b * lc,
                                                        a.Color.a * la + b.Color.a * lb + c.Color.a * lc));
      if (textured) {
        const Color32 s = sampler->Sample(a.U * la + b.U * lb + c.U * lc, a.V * la + b.V * lb + c.V * lc);
        BlendTinted(row[x], s, tint);
      } else {
        Blend(row[x], tint.r, tint.g, tint.b, tint.a);
      }
    }
  }
}

namespace {

// An axis-aligned quad as DrawAxisAligned takes it: x0 < x1, y0 < y1, u and
// v at those edges.
struct AxisAlignedQuad {
  float X0, Y0, X1, Y1, U0, V0, U1, V1;
  engine::Color Color;
};

// Axis-aligned when consecutive corners share an x or a y in turn (either
// winding), u follows x alone, v follows y alone, and the colour is one.
// Projected corners carry rounding noise, so "the same" is within a
// thousandth of a pixel.
std::optional<AxisAlignedQuad> AsAxisAligned(const Vertex (&q)[4]) {
  auto same = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
  const bool rectangle = (same(q[0].X, q[1].X) && same(q[1].Y, q[2].Y) && same(q[2].X, q[3].X) && same(q[3].Y, q[0].Y)) ||
                         (same(q[0].Y, q[1].Y) && same(q[1].X, q[2].X) && same(q[2].Y, q[3].Y) && same(q[3].X, q[0].X));
  if (!rectangle || same(q[0].X, q[2].X) || same(q[0].Y, q[2].Y)) return std::nullopt;
  const Vertex& a = q[0];
  const Vertex& c = q[2];
  for (const Vertex& v : q) {
    if (v.U != (same(v.X, a.X) ? a.U : c.U) || v.V != (same(v.Y, a.Y) ? a.V : c.V) || !(v.Color == a.Color))
      return std::nullopt;
  }
  const Vertex& lo = a.X < c.X ? a : c;  // u at the left edge
  const Vertex& hi = a.X < c.X ? c : a;
  const Vertex& bottom = a.Y < c.Y ? a : c;
  const Vertex& top = a.Y < c.Y ? c : a;
  return AxisAlignedQuad{lo.X, bottom.Y, hi.X, top.Y, lo.U, bottom.V, hi.U, top.V, a.Color};
}

}  // namespace

void DrawQuad(FrameBuffer& target, const DrawState& state, const Vertex (&q)[4]) {
  if (const auto r = AsAxisAligned(q)) {
    DrawAxisAligned(target, state, r->X0, r->Y0, r->X1, r->Y1, r->U0, r->V0, r->U1, r->V1, r->Color);
    return;
  }
  DrawTriangle(target, state, q[0], q[1], q[2]);
  DrawTriangle(target, state, q[0], q[2], q[3]);
}

bool QuadCoversClip(const FrameBuffer& target, const DrawState& state, const Vertex (&q)[4]) {
  const auto r = AsAxisAligned(q);
  if (!r) return false;
  const PixelRect clip = state.Clip.Intersect(target.Bounds());
  if (clip.Empty()) return false;
  // The pixels DrawAxisAligned writes reach every edge of the clip.
  if (FirstCentre(r->X0) > clip.X || FirstCentre(r->X1) < clip.XMax() || FirstCentre(r->Y0) > clip.Y ||
      FirstCentre(r->Y1) < clip.YMax())
    return false;
  // With source alpha 255 the blend is (s * 255 + 128) / 255 = s whatever
  // lies below; filtering opaque texels gives opaque texels.
  if (ToTint(r->Color).a != 255) return false;
  return state.Texture == nullptr || (HasPixels(state.Texture) && state.Texture->DeviceOpaque());
}

void DrawCoverage(FrameBuffer& target, const PixelRect& clip, int x, int yTop, int width, int height,
                  std::span<const std::uint8_t> coverage, engine::Color color) {
  if (width <= 0 || height <= 0 ||
      coverage.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return;
  const PixelRect area = clip.Intersect(target.Bounds());
  const Tint tint = ToTint(color);
  if (tint.a == 0) return;
  const int x0 = std::max(x, area.X), x1 = std::min(x + width, area.XMax());
  if (x0 >= x1) return;
  thread_local std::vector<Color32> sourceStore __attribute__((tls_model("initial-exec")));
  std::vector<Color32>& source = sourceStore;
  source.assign(static_cast<std::size_t>(x1 - x0),
                Color32(static_cast<std::uint8_t>(tint.r), static_cast<std::uint8_t>(tint.g),
                        static_cast<std::uint8_t>(tint.b), 0));
  const Tint white{255, 255, 255, 255};
  for (int row = 0; row < height; ++row) {
    const int y = yTop - row;
    if (y < area.Y || y >= area.YMax()) continue;
    const std::uint8_t* cov = coverage.data() + static_cast<std::ptrdiff_t>(row) * width - x;
    // The colour with the coverage as alpha, blended as a span.
    for (int px = x0; px < x1; ++px)
      source[px - x0].a = static_cast<std::uint8_t>(tint.a == 255 ? cov[px] : Mul255(cov[px], tint.a));
    BlendSpan(target.Row(y) + x0, source.data(), x1 - x0, white);
  }
}

}  // namespace render
