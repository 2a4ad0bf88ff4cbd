// Textures: RGBA images with 8 bits per channel, kept in memory. Pixel (0, 0)
// is the bottom-left corner and rows run upwards, as texture coordinates do;
// PNG files store the top row first and are flipped on load and save.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/object.h"

namespace engine {

enum class FilterMode {
  Point = 0,
  Bilinear = 1,
  Trilinear = 2,
};

enum class TextureWrapMode {
  Repeat = 0,
  Clamp = 1,
  Mirror = 2,
  MirrorOnce = 3,
};

/// A texel coordinate outside [0, size) brought inside as `mode` says;
/// size must be above 0.
int WrapCoordinate(int c, int size, TextureWrapMode mode);

namespace detail {
/// Allocates device copies; large ones on 2 MiB boundaries with the kernel
/// asked for huge pages, since copies into an atlas touch one row per page
/// otherwise.
template <class T>
struct DeviceAllocator {
  using value_type = T;
  DeviceAllocator() = default;
  template <class U>
  DeviceAllocator(const DeviceAllocator<U>&) {}
  T* allocate(std::size_t n);
  void deallocate(T* p, std::size_t n);
  friend bool operator==(const DeviceAllocator&, const DeviceAllocator&) { return true; }
};
}  // namespace detail

class Texture : public Object {
 public:
  ~Texture() override;

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  FilterMode Filter = FilterMode::Bilinear;
  /// How reads outside the image (GetPixel) find a pixel.
  TextureWrapMode WrapMode = TextureWrapMode::Repeat;

 protected:
  Texture();
  int m_width = 0;
  int m_height = 0;
};

class Texture2D final : public Texture {
 public:
  /// Transparent black pixels. Sizes below 0 count as 0.
  Texture2D(int width, int height);
  ~Texture2D() override;
  static std::shared_ptr<Texture2D> Create(int width, int height, std::string name = {});

  /// Coordinates outside the image wrap or clamp by WrapMode; an empty
  /// texture reads as transparent black.
  Color GetPixel(int x, int y) const;
  Color32 GetPixel32(int x, int y) const;
  /// Outside the image: ignored.
  void SetPixel(int x, int y, Color color);

  /// Every pixel, row by row from the bottom.
  std::vector<Color> GetPixels() const;
  /// A block; throws std::out_of_range when it does not lie inside the image.
  std::vector<Color> GetPixels(int x, int y, int blockWidth, int blockHeight) const;
  /// Throws std::invalid_argument when the count is not Width * Height.
  void SetPixels(std::span<const Color> colors);
  /// Throws std::out_of_range for a block outside the image and
  /// std::invalid_argument when the count does not match the block.
  void SetPixels(int x, int y, int blockWidth, int blockHeight, std::span<const Color> colors);
  std::vector<Color32> GetPixels32() const { return m_pixels; }
  void SetPixels32(std::span<const Color32> colors);
  /// The pixels in place, row by row from the bottom.
  std::span<const Color32> RawPixels() const { return m_pixels; }
  std::span<Color32> RawPixels() { return m_pixels; }

  // --- the device copy ---------------------------------------------------
  //
  // Besides its CPU pixels a texture has a device copy, which is what the
  // renderer draws and what Graphics::CopyTexture reads and writes. A
  // texture that has never been on the device is uploaded on first use;
  // after that the two copies change apart: Apply uploads the CPU pixels,
  // and only ReadBack brings device changes (copies into the texture) back
  // to the CPU pixels that GetPixel and EncodeToPNG see.

  /// Uploads the CPU pixels to the device copy now.
  void Apply();
  /// Replaces the CPU pixels with the device copy.
  void ReadBack();
  /// The device copy, row by row from the bottom; row y starts at
  /// y * DevicePitch(), and the pixels past Width() in a row are padding.
  std::span<const Color32> DevicePixels() const;
  std::span<Color32> DevicePixels();
  /// Pixels from the start of one device row to the next: Width(), or a
  /// cache line more when rows would otherwise lie a multiple of 1 KiB apart
  /// (see DevicePitchFor).
  int DevicePitch() const { return m_pitch; }
  static int DevicePitchFor(int width);
  /// Whether every pixel of the device copy has alpha 255; worked out on the
  /// first call after the device copy changed (taking the writable
  /// DevicePixels() counts as a change, so write through it right away).
  bool DeviceOpaque() const;
  int ApplyCount() const { return m_applyCount; }
  int ReadBackCount() const { return m_readBackCount; }

  /// New size, all pixels transparent black (on the device too).
  void Reinitialize(int width, int height);

  /// Replaces size and pixels with a decoded PNG (any bit depth and colour
  /// type). On bad data returns false and leaves the texture unchanged.
  bool LoadImage(std::span<const std::uint8_t> png);
  /// The pixels as a PNG file (RGBA, 8 bits per channel).
  std::vector<std::uint8_t> EncodeToPNG() const;

 private:
  int Index(int x, int y) const { return y * m_width + x; }
  void CheckBlock(const char* what, int x, int y, int w, int h) const;

  void EnsureOnDevice() const;
  void Upload() const;

  std::vector<Color32> m_pixels;
  int m_pitch = 0;
  mutable std::vector<Color32, detail::DeviceAllocator<Color32>> m_device;
  mutable bool m_onDevice = false;  // false: the device copy is made from m_pixels at first use
  mutable signed char m_deviceOpaque = -1;  // -1: not worked out since the device copy changed
  int m_applyCount = 0;
  int m_readBackCount = 0;
};

struct Graphics {
  /// Copies a w x h block of pixels from (srcX, srcY) in `src` to (dstX,
  /// dstY) in `dst`, between the device copies: the CPU pixels of neither
  /// texture are read or written (see Texture2D::ReadBack). Throws std::invalid_argument
  /// for a missing or destroyed texture and std::out_of_range when either
  /// block does not lie inside its texture. A copy within one texture with
  /// overlapping blocks reads the pixels as they were before the copy.
  static void CopyTexture(const Texture2D* src, int srcX, int srcY, int width, int height,
                          Texture2D* dst, int dstX, int dstY);
  static void CopyTexture(const std::shared_ptr<Texture2D>& src, int srcX, int srcY, int width,
                          int height, const std::shared_ptr<Texture2D>& dst, int dstX, int dstY) {
    CopyTexture(src.get(), srcX, srcY, width, height, dst.get(), dstX, dstY);
  }
  /// The whole of `src` into `dst`; throws std::out_of_range unless the
  /// sizes match.
  static void CopyTexture(const std::shared_ptr<Texture2D>& src,
                          const std::shared_ptr<Texture2D>& dst);
};

}  // namespace engine
