// The frame buffer the renderer draws into, and the rasterizer's primitives:
// filled rectangles, textured and tinted triangles and quads with alpha
// blending, and coverage masks (glyphs). Pixel (0, 0) is the bottom-left
// one and rows run upwards, as screen points do.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/texture.h"

namespace render {

/// A rectangle of whole pixels: x, y of its bottom-left pixel and its size.
struct PixelRect {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  int XMax() const { return X + Width; }
  int YMax() const { return Y + Height; }
  bool Empty() const { return Width <= 0 || Height <= 0; }
  PixelRect Intersect(const PixelRect& other) const;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

class FrameBuffer {
 public:
  FrameBuffer() = default;
  /// Opaque black pixels. Sizes below 0 count as 0.
  FrameBuffer(int width, int height);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  PixelRect Bounds() const { return {0, 0, m_width, m_height}; }
  void Resize(int width, int height);

  std::span<engine::Color32> Pixels() { return m_pixels; }
  std::span<const engine::Color32> Pixels() const { return m_pixels; }
  engine::Color32* Row(int y) { return m_pixels.data() + static_cast<std::ptrdiff_t>(y) * m_width; }
  const engine::Color32* Row(int y) const {
    return m_pixels.data() + static_cast<std::ptrdiff_t>(y) * m_width;
  }
  engine::Color32 At(int x, int y) const { return Row(y)[x]; }

  /// Sets every pixel of `rect` (clipped to the buffer) to `color`, with no
  /// blending.
  void Fill(const PixelRect& rect, engine::Color32 color);

  /// The picture as a PNG file, top row first as image files store it.
  std::vector<std::uint8_t> EncodeToPNG() const;
  /// Writes the PNG, making the folder when needed; false when it cannot.
  bool WritePNG(const std::string& path) const;
  /// Reads a PNG into the buffer (its size becomes the image's); false on
  /// bad data, leaving the buffer unchanged.
  bool LoadPNG(std::span<const std::uint8_t> png);

 private:
  int m_width = 0;
  int m_height = 0;
  std::vector<engine::Color32> m_pixels;
};

/// A corner of a drawn shape: its position in screen pixels, its texture
/// coordinates (0..1 over the whole texture) and its colour, which
/// multiplies the texture.
struct Vertex {
  float X = 0.0f;
  float Y = 0.0f;
  float U = 0.0f;
  float V = 0.0f;
  engine::Color Color{1.0f, 1.0f, 1.0f, 1.0f};
};

/// How a shape is drawn: from which texture (null for plain colour; its
/// Filter and WrapMode say how it is read) and inside which clip. Pixels are alpha blended over what
/// is already there.
struct DrawState {
  const engine::Texture2D* Texture = nullptr;
  PixelRect Clip;
};

/// Pixels whose centres lie inside the triangle are drawn, with the
/// top-left rule on shared edges so that two triangles of a quad never
/// blend a pixel twice.
void DrawTriangle(FrameBuffer& target, const DrawState& state, const Vertex& a, const Vertex& b,
                  const Vertex& c);
/// Corners in order around the quad (0-1-2 and 0-2-3 make its triangles).
/// An axis-aligned quad with one colour and texture coordinates that follow
/// the axes takes a span-filling path.
void DrawQuad(FrameBuffer& target, const DrawState& state, const Vertex (&corners)[4]);
/// Whether DrawQuad with these corners sets every pixel of the clip (within
/// the target) to an opaque colour that does not depend on what was there,
/// so that clearing those pixels first would be wasted.
bool QuadCoversClip(const FrameBuffer& target, const DrawState& state, const Vertex (&corners)[4]);
/// A coverage mask (8-bit alpha, `width` x `height`, top row first) in
/// `color`, with its top-left pixel at column x and row yTop.
void DrawCoverage(FrameBuffer& target, const PixelRect& clip, int x, int yTop, int width,
                  int height, std::span<const std::uint8_t> coverage, engine::Color color);

}  // namespace render
