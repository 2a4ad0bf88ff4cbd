// The catalogs in force and their copy in the cache: a downloaded catalog is
// checked (hash, signature, parse) before it replaces the one in force, and
// stored so that the next run starts from it. Also answers which assets and
// bundles a key stands for.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content/catalog.h"

namespace content {
enum class MergeMode;
}

namespace content::detail {

/// The catalog hash a hash file holds: 64 lower-case hex digits, trailing
/// white space ignored. Nullopt when the body is anything else.
std::optional<std::string> ReadCatalogHash(std::string_view body);

class CatalogStore {
 public:
  /// `dir` holds the stored catalog; `verifyKeyPem`, when not empty, is the
  /// key every stored or downloaded catalog must be signed with;
  /// `transform` maps bundle load paths when a catalog is put in force.
  CatalogStore(std::filesystem::path dir, std::string verifyKeyPem, ResourceLocator::IdTransform transform);

  const std::vector<std::shared_ptr<const ResourceLocator>>& Locators() const { return m_locators; }
  /// The hash of the catalog in force.
  const std::string& CurrentHash() const { return m_currentHash; }
  bool NeedsSignature() const { return !m_verifyKeyPem.empty(); }

  /// Puts the stored catalog in force when it passes every check; otherwise
  /// removes its files, reports why through `warn` and returns false.
  bool LoadStored(const std::function<void(const std::string&)>& warn);
  void PutInForce(const Catalog& catalog, const std::string& hash);
  /// Checks a downloaded catalog against its hash and signature, stores it
  /// and puts it in force. Throws naming `where`; the catalog in force stays
  /// when it does.
  void Accept(const std::string& json, const std::string& hash, const std::optional<std::string>& signature,
              const std::string& where);

  /// The asset at exactly `address`, with the locator that has it.
  const AssetLocation* FindAsset(const std::string& address, const ResourceLocator** owner) const;
  /// The bundles the keys need, in first-seen order; throws naming an
  /// unknown key.
  std::vector<BundleLocation> BundlesFor(const std::vector<std::string>& keys, MergeMode mode) const;
  /// The SHA-256 of every bundle the catalogs in force name.
  std::set<std::string> BundleHashes() const;

 private:
  void CheckSignature(const std::string& json, const std::optional<std::string>& signature,
                      const std::string& where) const;
  void Store(const std::string& json, const std::string& hash, const std::optional<std::string>& signature);

  std::filesystem::path m_dir;
  std::string m_verifyKeyPem;
  ResourceLocator::IdTransform m_transform;
  std::vector<std::shared_ptr<const ResourceLocator>> m_locators;
  std::string m_currentHash;
};

}  // namespace content::detail
