/*
 * Maps a bundle to two files named by its SHA-256, a finished one and a partial one, and answers
 * from the disk what is there. A file counts as cached by its size; its hash is not computed here.
 */
#include "platform/content/detail/bundle_cache.h"

#include <climits>

namespace content::detail {

namespace fs = std::filesystem;

BundleCache::BundleCache(fs::path root, FreeSpaceFn freeSpace)
    : m_root(std::move(root)), m_freeSpace(std::move(freeSpace)) {}

fs::path BundleCache::BundlePath(const BundleLocation& b) const { return BundleDir() / (b.Sha256 + ".bundle"); }
fs::path BundleCache::PartPath(const BundleLocation& b) const { return DownloadDir() / (b.Sha256 + ".part"); }

bool BundleCache::IsCached(const BundleLocation& b) const {
  std::error_code ec;
  fs::path file = BundlePath(b);
  // The match is exact: a 3-byte file for a Size of 4 is not cached. A failed file_size becomes -1
  // after the cast, which equals no size a parsed catalog can hold.
  return fs::is_regular_file(file, ec) && static_cast<int64_t>(fs::file_size(file, ec)) == b.Size;
}

int64_t BundleCache::PartBytes(const BundleLocation& b) const {
  std::error_code ec;
  fs::path part = PartPath(b);
  return fs::exists(part, ec) ? static_cast<int64_t>(fs::file_size(part, ec)) : 0;
}

int64_t BundleCache::FreeBytes() const {
  if (m_freeSpace) return m_freeSpace(m_root);
  std::error_code ec;
  auto info = fs::space(m_root, ec);
  // A figure that cannot be read counts as unlimited space, not as none.
  return ec ? INT64_MAX : static_cast<int64_t>(info.available);
}

void BundleCache::RemoveAllBut(const std::set<std::string>& keep) const {
  for (const fs::path& dir : {BundleDir(), DownloadDir()}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      // The stem of both "<hash>.bundle" and "<hash>.part" is the hash, so one set covers both
      // directories.
      if (!keep.contains(entry.path().stem().string())) fs::remove(entry.path(), ec);
    }
  }
}

}  // namespace content::detail
