// Axis-aligned 2D rectangle: position (x, y) is its minimum corner.
#pragma once

#include "platform/engine/mathf.h"
#include "platform/engine/vector2.h"

namespace engine {

struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  constexpr Rect() = default;
  constexpr Rect(float xValue, float yValue, float w, float h)
      : x(xValue), y(yValue), width(w), height(h) {}
  constexpr Rect(Vector2 position, Vector2 size)
      : x(position.x), y(position.y), width(size.x), height(size.y) {}

  static constexpr Rect MinMaxRect(float xMin, float yMin, float xMax, float yMax) {
    return {xMin, yMin, xMax - xMin, yMax - yMin};
  }

  constexpr float XMin() const { return Mathf::Min(x, x + width); }
  constexpr float YMin() const { return Mathf::Min(y, y + height); }
  constexpr float XMax() const { return Mathf::Max(x, x + width); }
  constexpr float YMax() const { return Mathf::Max(y, y + height); }
  constexpr Vector2 Position() const { return {x, y}; }
  constexpr Vector2 Size() const { return {width, height}; }
  constexpr Vector2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  constexpr Vector2 Min() const { return {XMin(), YMin()}; }
  constexpr Vector2 Max() const { return {XMax(), YMax()}; }
  constexpr void SetCenter(Vector2 c) {
    x = c.x - width * 0.5f;
    y = c.y - height * 0.5f;
  }
  constexpr void SetMinMax(Vector2 min, Vector2 max) { *this = MinMaxRect(min.x, min.y, max.x, max.y); }

  /// Inclusive of the minimum edges, exclusive of the maximum ones, so tiled
  /// rectangles never both contain a point on their shared edge. A rectangle
  /// with a negative width or height counts from its actual extent.
  constexpr bool Contains(Vector2 p) const {
    return p.x >= XMin() && p.x < XMax() && p.y >= YMin() && p.y < YMax();
  }
  /// True when the interiors intersect; touching edges do not overlap.
  constexpr bool Overlaps(const Rect& o) const {
    return o.XMax() > XMin() && o.XMin() < XMax() && o.YMax() > YMin() && o.YMin() < YMax();
  }
  /// Maps a point to [0, 1] coordinates inside the rectangle (unclamped).
  constexpr Vector2 PointToNormalized(Vector2 p) const {
    return {width != 0.0f ? (p.x - x) / width : 0.0f, height != 0.0f ? (p.y - y) / height : 0.0f};
  }
  constexpr Vector2 NormalizedToPoint(Vector2 n) const {
    return {x + width * n.x, y + height * n.y};
  }

  friend constexpr bool operator==(const Rect& a, const Rect& b) = default;
};

}  // namespace engine
