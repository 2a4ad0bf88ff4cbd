/*
 * Holds an asset's raw bytes and offers them as text or as bytes, also through reflection.
 */
#include "platform/engine/text_asset.h"

#include <utility>

#include "platform/reflect/builder.h"

namespace engine {

TextAsset::TextAsset() = default;

TextAsset::TextAsset(std::string_view text, std::string name)
    : m_bytes(text.begin(), text.end()) {
  SetName(std::move(name));
}

TextAsset::~TextAsset() = default;

std::shared_ptr<TextAsset> TextAsset::FromBytes(std::vector<std::uint8_t> bytes, std::string name) {
  auto asset = std::make_shared<TextAsset>();
  asset->SetName(std::move(name));
  asset->m_bytes = std::move(bytes);
  return asset;
}

std::shared_ptr<TextAsset> TextAsset::FromText(std::string_view text, std::string name) {
  return std::make_shared<TextAsset>(text, std::move(name));
}

// Skips a leading UTF-8 byte order mark (EF BB BF) in the view only; the stored bytes keep it. A
// mark alone gives empty text. The view points into m_bytes, so it must not outlive the asset.
std::string_view TextAsset::TextView() const {
  std::size_t skip = 0;
  if (m_bytes.size() >= 3 && m_bytes[0] == 0xEF && m_bytes[1] == 0xBB && m_bytes[2] == 0xBF) skip = 3;
  return std::string_view(reinterpret_cast<const char*>(m_bytes.data()) + skip, m_bytes.size() - skip);
}

}  // namespace engine

QUILL_REFLECT(engine::TextAsset, "Engine.TextAsset") {
  using engine::TextAsset;
  t.Base<engine::Object>();
  t.Constructor<>();
  t.Factory([](const std::string& text) { return TextAsset::FromText(text); });
  t.Property("Text", &TextAsset::Text);
  // Returns a fresh vector, so a caller's changes do not reach the asset.
  t.Property("Bytes", [](const TextAsset& a) {
    return std::vector<std::uint8_t>(a.Bytes().begin(), a.Bytes().end());
  });
}
