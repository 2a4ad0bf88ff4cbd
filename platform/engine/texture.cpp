/*
 * Keeps two copies of a texture's pixels and moves data between them, to and from PNG files, and
 * from one texture to another. Pixel edits go to the CPU copy, which is packed without gaps; an
 * upload lays it out in the device copy, whose rows can carry padding, and a read-back gathers it
 * again. The device copy is made lazily, so code that touches it first goes through
 * EnsureOnDevice. Block arguments are checked before pixels are touched. The reflection blocks at
 * the end expose the same calls by name.
 */
#include "platform/engine/texture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <stdexcept>
#include <string>
#include <utility>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

#include "platform/reflect/builder.h"

namespace engine {
namespace {

std::string BlockText(int x, int y, int w, int h) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + " x " +
         std::to_string(h) + ")";
}

std::string SizeText(const Texture& t) {
  return std::to_string(t.Width()) + " x " + std::to_string(t.Height());
}

// Whether a w x h block at (x, y) lies inside a width x height image; written
// to be free of integer overflow for any int arguments.
bool BlockInside(int x, int y, int w, int h, int width, int height) {
  // x <= width is tested before width - x is formed, so the difference cannot be negative. Adding
  // x + w instead would overflow for x = 2147483647. In an 8-wide image x = 7, w = 2 fails because
  // 2 > 1, while x = 8 passes with w = 0.
  return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x <= width && y <= height && w <= width - x &&
         h <= height - y;
}

}  // namespace

int WrapCoordinate(int c, int size, TextureWrapMode mode) {
  switch (mode) {
    case TextureWrapMode::Repeat:
      // The remainder of a negative number is negative or zero in C++, so size is added and the
      // remainder taken again: with size 4, -1 becomes 3 and 5 becomes 1.
      return ((c % size) + size) % size;
    case TextureWrapMode::Mirror: {
      // One period is the image followed by its reflection, so edge pixels appear twice in a row.
      // With size 4, c = 4 gives m = 4 and pixel 3, and c = -1 gives m = 7 and pixel 0.
      int period = size * 2;
      int m = ((c % period) + period) % period;
      return m < size ? m : period - 1 - m;
    }
    case TextureWrapMode::MirrorOnce:
      // -1 - c turns -1 into 0 and -3 into 2, and fits in an int even for the smallest c. Beyond
      // the single reflection the last pixel repeats.
      if (c < 0) c = -1 - c;
      return std::min(c, size - 1);
    case TextureWrapMode::Clamp:
      // Leaves the switch so that the clamp below also serves a mode value outside the
      // enumeration.
      break;
  }
  return std::clamp(c, 0, size - 1);
}

namespace detail {

constexpr std::size_t kHugePage = 2u << 20;

// Requests below 1 MiB go to the standard allocator; larger ones are rounded up to whole 2 MiB
// units, as aligned_alloc expects a size that is a multiple of the alignment. A 1024 x 1024
// texture with a pitch of 1040 needs 4259840 bytes, just over two units, and so gets three.
template <class T>
T* DeviceAllocator<T>::allocate(std::size_t n) {
  const std::size_t bytes = n * sizeof(T);
  if (bytes < kHugePage / 2) return std::allocator<T>().allocate(n);
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (p == nullptr) throw std::bad_alloc();
  madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without huge pages it still works
  return static_cast<T*>(p);
}

template <class T>
void DeviceAllocator<T>::deallocate(T* p, std::size_t n) {
  // Has to repeat the size test of allocate exactly: n is the only record of which allocator the
  // block came from, and freeing it through the other one is undefined.
  if (n * sizeof(T) < kHugePage / 2) {
    std::allocator<T>().deallocate(p, n);
  } else {
    std::free(p);
  }
}

// The member bodies are defined in this source file and not in the header, so other translation
// units can link against them only through this instantiation.
template struct DeviceAllocator<Color32>;

}  // namespace detail

Texture::Texture() = default;
Texture::~Texture() = default;

Texture2D::Texture2D(int width, int height) { Reinitialize(width, height); }
Texture2D::~Texture2D() = default;

std::shared_ptr<Texture2D> Texture2D::Create(int width, int height, std::string name) {
  auto texture = std::make_shared<Texture2D>(width, height);
  texture->SetName(std::move(name));
  return texture;
}

// A block copied into or read out of a texture touches the same columns of
// many rows. Rows a multiple of 1 KiB apart map those columns onto a
// quarter or less of the first-level cache's sets, where they evict each
// other on every row (a 1024-wide atlas puts every row on the same sets);
// one cache line more per row spreads them over all sets.
int Texture2D::DevicePitchFor(int width) {
  // 64 bytes are 16 pixels of four bytes. A width of 1024 becomes a pitch of 1040, while 300 stays
  // 300 because its rows are not a multiple of 1 KiB apart.
  constexpr int kPadding = 64 / static_cast<int>(sizeof(Color32));
  return width >= 256 && width % 256 == 0 ? width + kPadding : std::max(0, width);
}

void Texture2D::Reinitialize(int width, int height) {
  // Negative sizes are cut to 0 before the product below, where the cast to size_t would turn them
  // into huge numbers.
  m_width = std::max(0, width);
  m_height = std::max(0, height);
  m_pitch = DevicePitchFor(m_width);
  m_pixels.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height),
                  Color32(0, 0, 0, 0));
  // Emptied, not just marked stale: the resize in Upload initialises only elements beyond the
  // current size, so old pixels would otherwise end up in the new padding. The apply and read-back
  // counts carry on across a new size.
  m_device.clear();
  m_onDevice = false;
  m_deviceOpaque = -1;
}

// Const because reading the device copy can be what first creates it; the members it writes are
// mutable for that reason. It replaces the device pixels of every row, including changes that were
// not read back.
void Texture2D::Upload() const {
  // Without padding both copies have the same layout and one run covers all rows.
  if (m_pitch == m_width) {
    m_device.assign(m_pixels.begin(), m_pixels.end());
  } else {
    // The padding stays transparent black; nothing reads it.
    m_device.resize(static_cast<std::size_t>(m_pitch) * static_cast<std::size_t>(m_height));
    for (int y = 0; y < m_height; ++y)
      std::copy_n(m_pixels.begin() + Index(0, y), m_width,
                  m_device.begin() + static_cast<std::ptrdiff_t>(y) * m_pitch);
  }
  m_onDevice = true;
  m_deviceOpaque = -1;
}

void Texture2D::EnsureOnDevice() const {
  if (!m_onDevice) Upload();
}

// Uploads even when a device copy exists, unlike EnsureOnDevice. Only these explicit uploads are
// counted, not the lazy first one.
void Texture2D::Apply() {
  Upload();
  ++m_applyCount;
}

void Texture2D::ReadBack() {
  // Without this a texture never used on the device would copy from an empty m_device. With it,
  // such a texture reads back its own CPU pixels. CPU edits made after the last upload are lost
  // here.
  EnsureOnDevice();
  for (int y = 0; y < m_height; ++y)
    std::copy_n(m_device.begin() + static_cast<std::ptrdiff_t>(y) * m_pitch, m_width,
                m_pixels.begin() + Index(0, y));
  ++m_readBackCount;
}

std::span<const Color32> Texture2D::DevicePixels() const {
  EnsureOnDevice();
  return m_device;
}

std::span<Color32> Texture2D::DevicePixels() {
  EnsureOnDevice();
  // Forgotten when the span is handed out, since writes through it cannot be seen. A DeviceOpaque
  // call between taking the span and writing would store the answer for the old pixels.
  m_deviceOpaque = -1;
  return m_device;
}

// Scans row by row and stops after the first row with a pixel below alpha 255. Only m_width pixels
// per row are looked at, because the transparent padding would make an opaque 1024-wide texture
// count as see-through. An empty texture counts as opaque.
bool Texture2D::DeviceOpaque() const {
  EnsureOnDevice();
  if (m_deviceOpaque < 0) {
    bool opaque = true;
    for (int y = 0; y < m_height && opaque; ++y) {
      const Color32* row = m_device.data() + static_cast<std::ptrdiff_t>(y) * m_pitch;
      opaque = std::all_of(row, row + m_width, [](Color32 c) { return c.a == 255; });
    }
    m_deviceOpaque = opaque ? 1 : 0;
  }
  return m_deviceOpaque == 1;
}

void Texture2D::CheckBlock(const char* what, int x, int y, int w, int h) const {
  if (!BlockInside(x, y, w, h, m_width, m_height)) {
    throw std::out_of_range(std::string(what) + ": block " + BlockText(x, y, w, h) +
                            " is outside the " + SizeText(*this) + " texture '" + Name() + "'");
  }
}

Color32 Texture2D::GetPixel32(int x, int y) const {
  // Has to come before the wrapping, which divides by the size.
  if (m_width == 0 || m_height == 0) return Color32(0, 0, 0, 0);
  x = WrapCoordinate(x, m_width, WrapMode);
  y = WrapCoordinate(y, m_height, WrapMode);
  return m_pixels[Index(x, y)];
}

Color Texture2D::GetPixel(int x, int y) const { return Color(GetPixel32(x, y)); }

void Texture2D::SetPixel(int x, int y, Color color) {
  // Not wrapped as reads are: a write at x = -1 must not land on the opposite edge.
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  m_pixels[Index(x, y)] = Color32(color);
}

std::vector<Color> Texture2D::GetPixels() const {
  return std::vector<Color>(m_pixels.begin(), m_pixels.end());
}

std::vector<Color> Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight) const {
  CheckBlock("GetPixels", x, y, blockWidth, blockHeight);
  std::vector<Color> out;
  out.reserve(static_cast<std::size_t>(blockWidth) * static_cast<std::size_t>(blockHeight));
  for (int row = 0; row < blockHeight; ++row)
    for (int col = 0; col < blockWidth; ++col) out.emplace_back(m_pixels[Index(x + col, y + row)]);
  return out;
}

void Texture2D::SetPixels(std::span<const Color> colors) {
  SetPixels(0, 0, m_width, m_height, colors);
}

void Texture2D::SetPixels(int x, int y, int blockWidth, int blockHeight,
                          std::span<const Color> colors) {
  // Runs before the casts below, which rely on non-negative sizes. Both checks precede the first
  // write, so a throw leaves the pixels as they were.
  CheckBlock("SetPixels", x, y, blockWidth, blockHeight);
  std::size_t expected = static_cast<std::size_t>(blockWidth) * static_cast<std::size_t>(blockHeight);
  if (colors.size() != expected) {
    throw std::invalid_argument("SetPixels: " + std::to_string(colors.size()) +
                                " colours given for a block of " + std::to_string(expected));
  }
  // Colours are used up row by row from the block's lowest row: in a block 3 wide, colors[3] goes
  // to (x, y + 1).
  std::size_t i = 0;
  for (int row = 0; row < blockHeight; ++row)
    for (int col = 0; col < blockWidth; ++col) m_pixels[Index(x + col, y + row)] = Color32(colors[i++]);
}

void Texture2D::SetPixels32(std::span<const Color32> colors) {
  if (colors.size() != m_pixels.size()) {
    throw std::invalid_argument("SetPixels32: " + std::to_string(colors.size()) +
                                " colours given for a texture of " +
                                std::to_string(m_pixels.size()));
  }
  std::copy(colors.begin(), colors.end(), m_pixels.begin());
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> png) {
  // The decoder takes its length as an int, so longer input is refused before the cast.
  if (png.empty() || png.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  int w = 0, h = 0, channels = 0;
  // The final 4 makes the decoder deliver four channels whatever the file holds; `channels`
  // receives the file's own count and is not used.
  stbi_uc* data = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h,
                                        &channels, 4);
  if (data == nullptr) return false;
  // Reached only after a successful decode, which is what keeps the texture unchanged on bad data.
  // It also drops the device copy, so the next device use uploads the decoded image.
  Reinitialize(w, h);
  for (int row = 0; row < h; ++row) {
    // The file's first row is the top one.
    const stbi_uc* src = data + static_cast<std::size_t>(h - 1 - row) * static_cast<std::size_t>(w) * 4;
    std::memcpy(&m_pixels[Index(0, row)], src, static_cast<std::size_t>(w) * 4);
  }
  stbi_image_free(data);
  return true;
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
  static_assert(sizeof(Color32) == 4, "Color32 must be four packed bytes");
  std::vector<std::uint8_t> out;
  if (m_width == 0 || m_height == 0) return out;
  // The writer hands over its output in pieces through a plain function pointer, so the lambda
  // captures nothing and finds the vector through `context`.
  auto append = [](void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    auto* begin = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
  };
  // Start at the top row and step downwards through memory.
  const auto* top = reinterpret_cast<const unsigned char*>(&m_pixels[Index(0, m_height - 1)]);
  // The negative stride makes the writer walk down from the top row: 5 pixels wide means -20 bytes
  // per row. No flipped copy is needed.
  stbi_write_png_to_func(append, &out, m_width, m_height, 4, top, -m_width * 4);
  return out;
}

void Graphics::CopyTexture(const Texture2D* src, int srcX, int srcY, int width, int height,
                           Texture2D* dst, int dstX, int dstY) {
  if (!Alive(src) || !Alive(dst)) {
    throw std::invalid_argument(std::string("CopyTexture: the ") + (Alive(src) ? "destination" : "source") +
                                " texture is missing");
  }
  if (!BlockInside(srcX, srcY, width, height, src->Width(), src->Height())) {
    throw std::out_of_range("CopyTexture: source block " + BlockText(srcX, srcY, width, height) +
                            " is outside the " + SizeText(*src) + " texture '" + src->Name() + "'");
  }
  if (!BlockInside(dstX, dstY, width, height, dst->Width(), dst->Height())) {
    throw std::out_of_range("CopyTexture: destination block " + BlockText(dstX, dstY, width, height) +
                            " is outside the " + SizeText(*dst) + " texture '" + dst->Name() + "'");
  }
  // Placed after the checks, so an empty block at a position outside still throws, and before the
  // device access, so an empty copy uploads nothing.
  if (width == 0 || height == 0) return;
  // `src` is const, so this picks the read-only overload and keeps its cached opacity. When both
  // are one texture, any first upload happens here, so the next call does not move the storage
  // `from` points into.
  const Color32* from = src->DevicePixels().data();
  Color32* to = dst->DevicePixels().data();
  const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(Color32);
  const std::ptrdiff_t fromPitch = src->DevicePitch(), toPitch = dst->DevicePitch();
  auto copyRow = [&](int row) {
    const Color32* begin = from + (static_cast<std::ptrdiff_t>(srcY + row) * fromPitch + srcX);
    Color32* target = to + (static_cast<std::ptrdiff_t>(dstY + row) * toPitch + dstX);
    if (src == dst) {
      std::memmove(target, begin, rowBytes);  // rows of one texture may overlap
    } else {
      std::memcpy(target, begin, rowBytes);
    }
  };
  // Within one texture, rows are copied away from the direction of the move
  // so that every row is read before it is overwritten.
  if (src == dst && dstY > srcY) {
    for (int row = height - 1; row >= 0; --row) copyRow(row);
  } else {
    for (int row = 0; row < height; ++row) copyRow(row);
  }
}

void Graphics::CopyTexture(const std::shared_ptr<Texture2D>& src,
                           const std::shared_ptr<Texture2D>& dst) {
  // Sizes are compared only when both textures are alive. Otherwise the call below, given 0 for a
  // missing source's size, reports which one is missing.
  if (Alive(src) && Alive(dst) && (src->Width() != dst->Width() || src->Height() != dst->Height())) {
    throw std::out_of_range("CopyTexture: the " + SizeText(*src) + " source does not fit the " +
                            SizeText(*dst) + " destination");
  }
  CopyTexture(src.get(), 0, 0, Alive(src) ? src->Width() : 0, Alive(src) ? src->Height() : 0,
              dst.get(), 0, 0);
}

}  // namespace engine

QUILL_REFLECT(engine::FilterMode, "Engine.FilterMode") {
  t.Value("Point", engine::FilterMode::Point);
  t.Value("Bilinear", engine::FilterMode::Bilinear);
  t.Value("Trilinear", engine::FilterMode::Trilinear);
}

QUILL_REFLECT(engine::TextureWrapMode, "Engine.TextureWrapMode") {
  using engine::TextureWrapMode;
  t.Value("Repeat", TextureWrapMode::Repeat);
  t.Value("Clamp", TextureWrapMode::Clamp);
  t.Value("Mirror", TextureWrapMode::Mirror);
  t.Value("MirrorOnce", TextureWrapMode::MirrorOnce);
}

QUILL_REFLECT(engine::Texture, "Engine.Texture") {
  using engine::Texture;
  t.Base<engine::Object>();
  t.Abstract();
  t.Property("Width", &Texture::Width);
  t.Property("Height", &Texture::Height);
  t.Field("Filter", &Texture::Filter);
  t.Field("WrapMode", &Texture::WrapMode);
}

QUILL_REFLECT(engine::Texture2D, "Engine.Texture2D") {
  using engine::Texture2D;
  t.Base<engine::Texture>();
  // Goes through Create so that the object is owned by a shared_ptr from the start; its name stays
  // empty.
  t.Factory([](int width, int height) { return Texture2D::Create(width, height); });
  t.Method("GetPixel", &Texture2D::GetPixel);
  t.Method("SetPixel", &Texture2D::SetPixel);
  // Lambdas instead of member pointers where a method is overloaded or takes a span: they pick the
  // overload and accept a vector, which converts to the span.
  t.Method("GetPixels", [](const Texture2D& tex) { return tex.GetPixels(); });
  t.Method("GetPixels", [](const Texture2D& tex, int x, int y, int w, int h) {
    return tex.GetPixels(x, y, w, h);
  });
  t.Method("SetPixels", [](Texture2D& tex, const std::vector<engine::Color>& colors) {
    tex.SetPixels(colors);
  });
  t.Method("SetPixels", [](Texture2D& tex, int x, int y, int w, int h,
                           const std::vector<engine::Color>& colors) {
    tex.SetPixels(x, y, w, h, colors);
  });
  t.Method("Apply", &Texture2D::Apply);
  t.Method("ReadBack", &Texture2D::ReadBack);
  t.Method("Reinitialize", &Texture2D::Reinitialize);
  t.Method("LoadImage", [](Texture2D& tex, const std::vector<std::uint8_t>& png) {
    return tex.LoadImage(png);
  });
  t.Method("EncodeToPNG", &Texture2D::EncodeToPNG);
}

QUILL_REFLECT(engine::Graphics, "Engine.Graphics") {
  using engine::Texture2D;
  t.Static();
  t.StaticMethod("CopyTexture",
                 [](const std::shared_ptr<Texture2D>& src, int srcX, int srcY, int w, int h,
                    const std::shared_ptr<Texture2D>& dst, int dstX, int dstY) {
                   engine::Graphics::CopyTexture(src, srcX, srcY, w, h, dst, dstX, dstY);
                 });
  t.StaticMethod("CopyTexture",
                 [](const std::shared_ptr<Texture2D>& src, const std::shared_ptr<Texture2D>& dst) {
                   engine::Graphics::CopyTexture(src, dst);
                 });
}
