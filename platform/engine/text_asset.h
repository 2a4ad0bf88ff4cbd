// Text assets: a named block of bytes read from a file (a text table, an
// assembly, a settings file), with the bytes readable as UTF-8 text.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"

namespace engine {

class TextAsset final : public Object {
 public:
  TextAsset();
  explicit TextAsset(std::string_view text, std::string name = {});
  ~TextAsset() override;

  static std::shared_ptr<TextAsset> FromBytes(std::vector<std::uint8_t> bytes,
                                              std::string name = {});
  static std::shared_ptr<TextAsset> FromText(std::string_view text, std::string name = {});

  /// The bytes exactly as stored.
  std::span<const std::uint8_t> Bytes() const { return m_bytes; }
  /// The bytes as text; a UTF-8 byte order mark at the start is left out.
  std::string Text() const { return std::string(TextView()); }
  /// The same text viewed where it is stored; valid until the bytes change.
  std::string_view TextView() const;
  void SetBytes(std::vector<std::uint8_t> bytes) { m_bytes = std::move(bytes); }

 private:
  std::vector<std::uint8_t> m_bytes;
};

}  // namespace engine
