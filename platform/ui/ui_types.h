// Small value types the toolkit's components share.
#pragma once

namespace ui {

/// Where content sits inside a rect; the number is row * 3 + column, rows
/// from the top.
enum class TextAnchor {
  UpperLeft = 0,
  UpperCenter = 1,
  UpperRight = 2,
  MiddleLeft = 3,
  MiddleCenter = 4,
  MiddleRight = 5,
  LowerLeft = 6,
  LowerCenter = 7,
  LowerRight = 8,
};

/// Insets from a rect's edges, in interface units.
struct RectOffset {
  int Left = 0;
  int Right = 0;
  int Top = 0;
  int Bottom = 0;
  int Horizontal() const { return Left + Right; }
  int Vertical() const { return Top + Bottom; }
  friend bool operator==(const RectOffset&, const RectOffset&) = default;
};

}  // namespace ui
