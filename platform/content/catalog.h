// The content catalog (what content/catalog.json holds), the runtime settings
// shipped with the app, and the resource locators the asset system answers
// keys from.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace content {

/// The fixed prefix of every remote load path the content build writes. The
/// custom content address replaces it with the content base URL at run time;
/// the development content server listens there by default.
inline constexpr std::string_view kRemotePathPlaceholder = "http://127.0.0.1:7888";
inline constexpr int kDefaultServePort = 7888;
/// The largest bundle a catalog may list (1 TiB); sums of sizes never overflow.
inline constexpr int64_t kMaxBundleSize = int64_t{1} << 40;

enum class AssetType { TextAsset, Texture2D, Sprite, Template, Scene, Material, AudioClip, Font };

std::string_view AssetTypeName(AssetType type);
std::optional<AssetType> AssetTypeFromName(std::string_view name);
/// The type a content file is stored as, from its extension; nullopt when the
/// file is not content (the build skips it).
std::optional<AssetType> AssetTypeForFile(std::string_view fileName);

/// A catalog or settings file that cannot be read; the text names the file.
class CatalogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BundleInfo {
  std::string Name;
  int64_t Size = 0;
  std::string Sha256;
  std::string LoadPath;
};

struct CatalogEntry {
  std::string Address;
  std::vector<std::string> Labels;
  std::string Bundle;
  std::string Entry;  // the file's name inside the bundle
  AssetType Type = AssetType::TextAsset;
};

struct Catalog {
  std::string Id = "catalog";
  std::vector<BundleInfo> Bundles;
  std::vector<CatalogEntry> Entries;

  std::string ToJson() const;
  /// Throws CatalogError naming `where` for malformed JSON, a missing field,
  /// an unknown asset type, an entry naming an unlisted bundle, or a bundle
  /// with a bad name, a size outside 0..kMaxBundleSize or a SHA-256 that is
  /// not 64 lower-case hex digits.
  static Catalog Parse(std::string_view json, std::string_view where);
  const BundleInfo* FindBundle(std::string_view name) const;
};

struct CatalogLocation {
  std::string Id;
  std::string InternalId;  // a URL, or a path relative to the settings file
};

/// The built-in runtime settings: the first catalog location is the remote
/// catalog's hash file, the second the catalog built into the app.
struct RuntimeSettings {
  std::vector<CatalogLocation> CatalogLocations;
  int MaxConcurrentDownloads = 4;

  std::string ToJson() const;
  static RuntimeSettings Parse(std::string_view json, std::string_view where);
};

struct BundleLocation {
  std::string Name;
  std::string InternalId;  // where to download it from
  int64_t Size = 0;
  std::string Sha256;
};

struct AssetLocation {
  std::string Address;
  std::string Entry;
  AssetType Type = AssetType::TextAsset;
  std::string Bundle;
};

/// The locations of one catalog, looked up by key: an address, a label or a
/// bundle name.
class ResourceLocator {
 public:
  using IdTransform = std::function<std::string(const std::string&)>;

  /// `transform`, when set, maps every bundle's load path to the internal id
  /// used to fetch it.
  static ResourceLocator FromCatalog(const Catalog& catalog, const IdTransform& transform);

  const std::string& LocatorId() const { return m_id; }
  /// Every key, in catalog order: addresses, then labels, then bundle names.
  const std::vector<std::string>& Keys() const { return m_keys; }
  /// The assets a key stands for; empty when the key is unknown.
  std::vector<const AssetLocation*> Locate(std::string_view key) const;
  const BundleLocation* Bundle(std::string_view name) const;
  const std::vector<BundleLocation>& Bundles() const { return m_bundles; }

 private:
  std::string m_id;
  std::vector<std::string> m_keys;
  std::vector<AssetLocation> m_assets;
  std::vector<BundleLocation> m_bundles;
  std::map<std::string, std::vector<size_t>, std::less<>> m_byKey;
};

/// Replaces the placeholder prefix at the start of `id` (and any later
/// occurrence) with `base`.
std::string ReplacePlaceholder(std::string id, std::string_view base);

}  // namespace content
