// Reading entries out of cached bundles and turning their bytes into engine
// objects.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/content/catalog.h"

namespace engine {
class Object;
}

namespace content::detail {

/// Open bundles, kept open while assets loaded from them are held.
class BundleReader {
 public:
  BundleReader();
  ~BundleReader();
  BundleReader(const BundleReader&) = delete;
  BundleReader& operator=(const BundleReader&) = delete;

  /// The bytes of `entry` in the bundle file; throws std::runtime_error
  /// naming the bundle and entry. Opens the bundle and takes a reference.
  std::vector<std::uint8_t> Read(const std::filesystem::path& bundle, const std::string& entry);
  /// Drops a reference taken by Read; the last one closes the bundle.
  void Unref(const std::filesystem::path& bundle);
  void CloseAll();

 private:
  struct Open;
  std::map<std::filesystem::path, std::unique_ptr<Open>> m_open;
};

/// Makes the engine object of `type` from an entry's bytes; throws
/// std::runtime_error naming `address` when the bytes are not of that kind.
std::shared_ptr<engine::Object> MakeAsset(AssetType stored, AssetType requested, const std::string& address,
                                          std::vector<std::uint8_t> bytes);

}  // namespace content::detail
