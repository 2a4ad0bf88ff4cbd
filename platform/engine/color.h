// Colours: Color with float channels in [0, 1] (values outside are kept, for
// HDR maths), Color32 with 8-bit channels as textures store them. Default
// constructed colours are all zeros (transparent black), like every value type.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/engine/mathf.h"
#include "platform/engine/vector4.h"

namespace engine {

// Color's converting constructor only names this type, so a declaration is enough here; its body
// has to wait until Color32 is complete.
struct Color32;

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr Color() = default;
  // Alpha defaults to 1, so Color(0, 0, 0) is opaque black while Color() is transparent.
  constexpr Color(float red, float green, float blue, float alpha = 1.0f)
      : r(red), g(green), b(blue), a(alpha) {}
  constexpr Color(Color32 c);
  constexpr explicit Color(Vector4 v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
  constexpr explicit operator Vector4() const { return {r, g, b, a}; }

  // Color is still incomplete inside its own body, so these can only be declared here; their
  // values follow below the class.
  static const Color White, Black, Red, Green, Blue, Yellow, Cyan, Magenta, Gray, Grey, Clear;

  // An index other than 0, 1 or 2 selects alpha.
  float& operator[](int i) { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }
  float operator[](int i) const { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }

  // The weights add up to 1, so a grey keeps its own value: 0.5 in all three channels gives 0.5.
  // Alpha plays no part.
  constexpr float Grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
  constexpr float MaxColorComponent() const { return Mathf::Max(Mathf::Max(r, g), b); }

  friend constexpr Color operator+(Color x, Color y) {
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
  }
  // Arithmetic includes alpha and doesn't clamp: White - Red gives (0, 1, 1, 0), which has no
  // opacity left.
  friend constexpr Color operator-(Color x, Color y) {
    return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
  }
  friend constexpr Color operator*(Color x, Color y) {
    return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
  }
  friend constexpr Color operator*(Color x, float d) { return {x.r * d, x.g * d, x.b * d, x.a * d}; }
  friend constexpr Color operator*(float d, Color x) { return x * d; }
  friend constexpr Color operator/(Color x, float d) { return {x.r / d, x.g / d, x.b / d, x.a / d}; }
  /// Approximate, with the same tolerance as the vectors.
  friend constexpr bool operator==(Color x, Color y) {
    // The squared distance is compared, so 1e-10 means a distance below 1e-5 over all four
    // channels together. Equality is therefore not transitive, and a colour holding NaN doesn't
    // even equal itself.
    return Vector4(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a).SqrMagnitude() < 1e-10f;
  }

  // A t outside [0, 1] extrapolates: t = 2 gives 2y - x.
  static constexpr Color LerpUnclamped(Color x, Color y, float t) { return x + (y - x) * t; }
  static constexpr Color Lerp(Color x, Color y, float t) {
    return LerpUnclamped(x, y, Mathf::Clamp01(t));
  }
};

struct Color32 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  constexpr Color32() = default;
  constexpr Color32(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                    std::uint8_t alpha = 255)
      : r(red), g(green), b(blue), a(alpha) {}
  /// Channels are clamped to [0, 1] and rounded to the nearest step.
  constexpr Color32(Color c)
      : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

  // Bytes are compared exactly, unlike the tolerance used for Color.
  friend constexpr bool operator==(Color32 x, Color32 y) = default;

  static constexpr Color32 Lerp(Color32 x, Color32 y, float t) {
    t = Mathf::Clamp01(t);
    // The byte differences are computed as int, so a falling channel goes negative instead of
    // wrapping. The result is scaled to [0, 1] so that the Color constructor does the rounding:
    // halfway from 0 to 255 is 127.5, which becomes 0.5 and then 128.
    return Color32(Color(x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
                         x.a + (y.a - x.a) * t) /
                   255.0f);
  }

 private:
  static constexpr std::uint8_t ToByte(float f) {
    // NaN fails every comparison, so it is caught before the conversion.
    if (!(f > 0.0f)) return 0;
    // Adding 0.5 before the cast turns truncation into rounding. Clamping first keeps the largest
    // value at 255.5, which still truncates to 255 and fits the byte.
    return static_cast<std::uint8_t>(Mathf::Clamp01(f) * 255.0f + 0.5f);
  }
};

// Dividing by 255 maps 255 to exactly 1, and converting back restores the same byte.
constexpr Color::Color(Color32 c)
    : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}

// Being inline, these definitions can sit in a header included by many sources and still name one
// object each; constexpr lets them be used in constant expressions.
inline constexpr Color Color::White{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::Black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::Red{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::Green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Color::Blue{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::Yellow{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Color::Cyan{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::Magenta{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::Gray{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr Color Color::Grey{0.5f, 0.5f, 0.5f, 1.0f};
// This equals a default constructed Color.
inline constexpr Color Color::Clear{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace engine
