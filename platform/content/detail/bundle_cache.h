// The bundle cache under the cache root: verified bundles named by their
// SHA-256 in bundles/, partial downloads beside them in downloads/, and the
// upkeep that removes what no catalog in force names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/content/catalog.h"

namespace content::detail {

class BundleCache {
 public:
  using FreeSpaceFn = std::function<int64_t(const std::filesystem::path&)>;

  /// `freeSpace`, when set, answers for the file system.
  BundleCache(std::filesystem::path root, FreeSpaceFn freeSpace);

  const std::filesystem::path& Root() const { return m_root; }
  std::filesystem::path BundleDir() const { return m_root / "bundles"; }
  std::filesystem::path DownloadDir() const { return m_root / "downloads"; }
  std::filesystem::path BundlePath(const BundleLocation& b) const;
  std::filesystem::path PartPath(const BundleLocation& b) const;

  /// A bundle counts as cached when its file has the catalog's size; its
  /// hash was checked before it was moved in.
  bool IsCached(const BundleLocation& b) const;
  /// Bytes of the bundle's partial download; 0 without one.
  int64_t PartBytes(const BundleLocation& b) const;
  /// Free bytes at the root; the largest value when the file system cannot say.
  int64_t FreeBytes() const;
  /// Removes cached bundles and partial downloads whose hash is not kept.
  void RemoveAllBut(const std::set<std::string>& keep) const;

 private:
  std::filesystem::path m_root;
  FreeSpaceFn m_freeSpace;
};

}  // namespace content::detail
