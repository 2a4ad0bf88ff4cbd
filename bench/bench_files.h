// Files that benchmark programs lay out for themselves: a fresh temporary
// folder per program, files written whole, and incompressible blobs so that
// bundles and downloads keep their size.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

/// An empty folder under the system's temporary folder, named after the
/// process and `name`.
inline std::filesystem::path TempRoot(const std::string& name) {
  std::filesystem::path p = std::filesystem::temp_directory_path() /
                            ("quill_bench_" + std::to_string(::getpid()) + "_" + name);
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

/// Writes `bytes` to `p`, making its folders.
inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

/// `count` incompressible files of 1 MiB, each in a group (folder) of its
/// own under `src`'s blob folder, so that each becomes a bundle of its own.
/// The same `seed` gives the same bytes.
inline void WriteBlobBundles(const std::filesystem::path& src, int count, uint32_t seed) {
  uint32_t x = seed;
  for (int i = 0; i < count; ++i) {
    std::string blob(1 << 20, '\0');
    for (auto& c : blob) {
      x = x * 1664525u + 1013904223u;
      c = static_cast<char>(x >> 24);
    }
    WriteFile(src / "Assets/HotUpdateResources/Blobs" / std::to_string(i) / "blob.bytes", blob);
  }
}

}  // namespace bench
