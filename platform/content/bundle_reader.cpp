/*
 * Reads single entries out of zip bundles and turns their bytes into engine objects. The reader
 * keeps an archive open between reads and counts the successful ones: each must be given back with
 * one Unref, the last of which closes the archive, while CloseAll closes them regardless of the
 * count. The map of archives is changed without a lock here, so calls on one reader must not
 * overlap. MakeAsset is independent of the reader and chooses the decoder by the requested type.
 */
#include "platform/content/detail/bundle_reader.h"

#include <zip.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/engine/audio_clip.h"
#include "platform/engine/font.h"
#include "platform/engine/material.h"
#include "platform/engine/sprite.h"
#include "platform/engine/template.h"
#include "platform/engine/text_asset.h"
#include "platform/engine/texture.h"

namespace content::detail {

namespace fs = std::filesystem;

// Deflate emits at least one bit per 258 bytes of output: no stream
// expands by more than about 1032 to 1.
constexpr zip_uint64_t kMaxDeflateRatio = 1032;
// No asset of a game's content comes near this; a larger claim is an attack
// or a corrupt archive.
constexpr zip_uint64_t kMaxEntryBytes = zip_uint64_t{512} << 20;
// Bounds the first reservation and each single read, so a false size claim cannot by itself cause
// a large allocation.
constexpr zip_uint64_t kReadPiece = 64 * 1024;

// One open archive with the number of reads not yet given back. It owns the handle, and
// zip_discard closes it without writing anything to the file.
struct BundleReader::Open {
  zip_t* Zip = nullptr;
  int Refs = 0;
  ~Open() {
    if (Zip) zip_discard(Zip);
  }
};

// Defined here because a unique_ptr to Open can be destroyed just where Open is a complete type.
BundleReader::BundleReader() = default;
BundleReader::~BundleReader() = default;

std::vector<std::uint8_t> BundleReader::Read(const fs::path& bundle, const std::string& entry) {
  auto it = m_open.find(bundle);
  if (it == m_open.end()) {
    int error = 0;
    zip_t* zip = zip_open(bundle.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip) {
      // A failed zip_open leaves no handle to ask, just a code, which a temporary zip_error_t
      // turns into text. The text is copied before zip_error_fini releases it.
      zip_error_t ze;
      zip_error_init_with_code(&ze, error);
      std::string text = zip_error_strerror(&ze);
      zip_error_fini(&ze);
      throw std::runtime_error("cannot open bundle " + bundle.string() + ": " + text);
    }
    auto open = std::make_unique<Open>();
    open->Zip = zip;
    it = m_open.emplace(bundle, std::move(open)).first;
  }
  Open& open = *it->second;
  // Builds the exception for a failed read. If no successful read is outstanding it also closes
  // the archive, since no Unref would come to do so. After that the reference `open` is dangling,
  // so callers must throw the result at once.
  auto fail = [&](const std::string& why) -> std::runtime_error {
    if (open.Refs == 0) m_open.erase(bundle);
    return std::runtime_error("cannot read \"" + entry + "\" from bundle " + bundle.filename().string() +
                              ": " + why);
  };
  zip_int64_t index = zip_name_locate(open.Zip, entry.c_str(), ZIP_FL_ENC_UTF_8);
  zip_stat_t st;
  if (index < 0 || zip_stat_index(open.Zip, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
    throw fail("no such entry");
  }
  // The sizes come from the archive, which may be hostile: what an entry
  // claims must fit what its compression can produce from its stored
  // bytes, and a sane cap, before a byte is allocated for it.
  if ((st.valid & ZIP_STAT_SIZE) == 0 || (st.valid & ZIP_STAT_COMP_SIZE) == 0 ||
      (st.valid & ZIP_STAT_COMP_METHOD) == 0) {
    throw fail("the archive does not give the entry's sizes");
  }
  if (st.comp_method == ZIP_CM_STORE) {
    // Stored data is not compressed, so the two sizes have to be equal.
    if (st.size != st.comp_size) {
      throw fail("stored entry claims " + std::to_string(st.size) + " bytes but holds " + std::to_string(st.comp_size));
    }
  } else if (st.comp_method == ZIP_CM_DEFLATE) {
    // Dividing the claim avoids the overflow that multiplying comp_size could cause. The division
    // rounds down, so 7 compressed bytes allow a claim of up to 8255 bytes, and 8256 is refused.
    if (st.size / kMaxDeflateRatio > st.comp_size) {
      throw fail("entry claims " + std::to_string(st.size) + " bytes from " + std::to_string(st.comp_size) +
                 " compressed, more than deflate can produce");
    }
  } else {
    throw fail("unsupported compression method " + std::to_string(st.comp_method));
  }
  if (st.size > kMaxEntryBytes) {
    throw fail("entry claims " + std::to_string(st.size) + " bytes, more than the limit of " +
               std::to_string(kMaxEntryBytes));
  }
  zip_file_t* file = zip_fopen_index(open.Zip, static_cast<zip_uint64_t>(index), 0);
  // The message becomes a std::string argument before fail can close the archive that owns it.
  if (!file) throw fail(zip_strerror(open.Zip));
  // Streamed in pieces: the buffer grows with what really arrives, never
  // past the claimed size. Reading to the end makes libzip check the CRC.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(std::min<zip_uint64_t>(st.size, kReadPiece)));
  std::string why;
  for (;;) {
    const size_t at = bytes.size();
    // Asks for one byte more than the claim leaves, so surplus data is noticed and not silently
    // cut off. An entry of 5 bytes is read with a request for 6 that yields 5, then one for 1 that
    // yields 0 and ends the loop. The subtraction cannot wrap, because the loop stops once more
    // than st.size bytes are held.
    const size_t want = static_cast<size_t>(std::min<zip_uint64_t>(kReadPiece, st.size - at + 1));
    bytes.resize(at + want);
    const zip_int64_t n = zip_fread(file, bytes.data() + at, want);
    if (n < 0) {
      why = zip_file_strerror(file);
      break;
    }
    // Cuts the buffer back to what arrived, which may be less than was asked for.
    bytes.resize(at + static_cast<size_t>(n));
    if (bytes.size() > st.size) {
      why = "entry holds more than the " + std::to_string(st.size) + " bytes it claims";
      break;
    }
    if (n == 0) {
      if (bytes.size() < st.size) {
        why = "entry ends after " + std::to_string(bytes.size()) + " of the " + std::to_string(st.size) +
              " bytes it claims";
      }
      break;
    }
  }
  zip_fclose(file);
  if (!why.empty()) throw fail(why);
  // Counted after the whole entry was read: a Read that threw must not be followed by an Unref.
  ++open.Refs;
  return bytes;
}

// Gives back one successful Read. A bundle that is not open is ignored, as when CloseAll came
// first.
void BundleReader::Unref(const fs::path& bundle) {
  auto it = m_open.find(bundle);
  if (it == m_open.end()) return;
  if (--it->second->Refs <= 0) m_open.erase(it);
}

void BundleReader::CloseAll() { m_open.clear(); }

namespace {

// The file name without directory and last extension: "Assets/UI/hero.png" gives "hero".
std::string NameOf(const std::string& address) { return fs::path(address).stem().string(); }

std::shared_ptr<engine::Texture2D> MakeTexture(const std::string& address, const std::vector<std::uint8_t>& bytes) {
  auto texture = engine::Texture2D::Create(1, 1, NameOf(address));
  if (!texture->LoadImage(bytes)) throw std::runtime_error("\"" + address + "\" is not a readable PNG image");
  texture->SetName(NameOf(address));
  return texture;
}

// Reads four bytes, lowest first; the caller must have checked that they exist. The top byte is
// widened before its shift, since a value of 0x80 or more shifted by 24 does not fit a signed int.
uint32_t Le32(const std::vector<std::uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<std::uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// RIFF/WAVE: the "fmt " chunk gives channels, rate and sample size, the
// "data" chunk's size the number of sample frames.
std::shared_ptr<engine::AudioClip> MakeClip(const std::string& address, const std::vector<std::uint8_t>& b) {
  auto bad = [&] { return std::runtime_error("\"" + address + "\" is not a RIFF WAVE audio file"); };
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) throw bad();
  int channels = 0, rate = 0, bits = 0;
  int64_t dataBytes = -1;
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t size = Le32(b, at + 4);
    // The offsets count from the chunk's start and include its 8-byte header: channels at 10, rate
    // at 12, sample size at 22. The bounds check covers the 16 bytes of fields that these reads
    // need.
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && at + 8 + 16 <= b.size()) {
      channels = Le16(b, at + 10);
      rate = static_cast<int>(Le32(b, at + 12));
      bits = Le16(b, at + 22);
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      // Capped at the bytes that follow the header, so a file cut short counts just the data it
      // has.
      dataBytes = std::min<int64_t>(size, static_cast<int64_t>(b.size() - at - 8));
    }
    at += 8 + size + (size & 1);
  }
  if (channels <= 0 || rate <= 0 || bits <= 0 || dataBytes < 0) throw bad();
  // A frame holds one sample per channel: 16-bit stereo takes 4 bytes, so 400 data bytes make 100
  // frames. Sample sizes below 8 bits count as one byte, which keeps the divisor above zero.
  int frames = static_cast<int>(dataBytes / (channels * (bits / 8 > 0 ? bits / 8 : 1)));
  // The clip receives its length, channel count and rate; the samples themselves are not passed
  // on.
  return engine::AudioClip::Create(NameOf(address), frames, channels, rate);
}

// Material files: {"shader": "...", "color": [r,g,b,a], "renderQueue": n}.
std::shared_ptr<engine::Material> MakeMaterial(const std::string& address, const std::vector<std::uint8_t>& b) {
  // The try spans parsing, field conversion and the colour check, so a failure in each of them is
  // rethrown with the address in front. A missing field takes its default, but one of the wrong
  // kind throws.
  try {
    auto j = nlohmann::json::parse(b.begin(), b.end());
    auto material = std::make_shared<engine::Material>(j.value("shader", std::string("Default")));
    material->SetName(NameOf(address));
    if (j.contains("color")) {
      auto c = j["color"].get<std::vector<float>>();
      if (c.size() < 3) throw std::runtime_error("colour needs 3 or 4 numbers");
      // Three numbers give an opaque colour with alpha 1; numbers after the fourth are ignored.
      material->MainColor = {c[0], c[1], c[2], c.size() > 3 ? c[3] : 1.0f};
    }
    material->RenderQueue = j.value("renderQueue", 2000);
    return material;
  } catch (const std::exception& e) {
    throw std::runtime_error("\"" + address + "\" is not a material file: " + e.what());
  }
}

}  // namespace

// The requested type picks the decoder, while the stored type serves to refuse a mismatch. Text
// requests return before that check, and a stored sprite does not pass as a texture.
std::shared_ptr<engine::Object> MakeAsset(AssetType stored, AssetType requested, const std::string& address,
                                          std::vector<std::uint8_t> bytes) {
  // Any entry reads as a text asset (its raw bytes); a texture also as a
  // sprite over the whole image.
  if (requested == AssetType::TextAsset) return engine::TextAsset::FromBytes(std::move(bytes), NameOf(address));
  bool fits = stored == requested || (stored == AssetType::Texture2D && requested == AssetType::Sprite);
  if (!fits) {
    throw std::runtime_error("\"" + address + "\" is a " + std::string(AssetTypeName(stored)) + ", not a " +
                             std::string(AssetTypeName(requested)));
  }
  switch (requested) {
    case AssetType::Texture2D:
      return MakeTexture(address, bytes);
    case AssetType::Sprite: {
      auto texture = MakeTexture(address, bytes);
      auto sprite = engine::Sprite::Create(
          texture, {0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())});
      if (!sprite) throw std::runtime_error("cannot make a sprite of \"" + address + "\"");
      sprite->SetName(NameOf(address));
      return sprite;
    }
    case AssetType::Template: {
      std::string text(bytes.begin(), bytes.end());
      auto t = engine::Template::FromJson(text, address);
      return t;
    }
    case AssetType::Material:
      return MakeMaterial(address, bytes);
    case AssetType::AudioClip:
      return MakeClip(address, bytes);
    case AssetType::Font: {
      auto font = std::make_shared<engine::Font>(NameOf(address));
      // Font files bring their own face; font settings measure with the
      // default face.
      if (!address.ends_with(".fontsettings") && !font->LoadFromMemory(bytes))
        throw std::runtime_error("\"" + address + "\" is not a font file");
      return font;
    }
    // Scene requests end here even for a stored scene, as no branch above builds one.
    default:
      throw std::runtime_error("\"" + address + "\" cannot be loaded as a " + std::string(AssetTypeName(requested)));
  }
}

}  // namespace content::detail
