// The content build: a content tree (folders mirroring the addresses,
// "Assets/HotUpdateResources/...") becomes zip bundles, catalog.json,
// catalog.hash, an optional catalog.sig and the built-in settings.json.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/content/catalog.h"

namespace content {

struct BuildOptions {
  /// Ed25519 private key (PEM); when set, catalog.sig is written.
  std::filesystem::path SignKey;
  /// Prefix of every remote load path; the placeholder by default.
  std::string RemoteLoadPrefix = std::string(kRemotePathPlaceholder);
  /// Base name of catalog.json / catalog.hash / catalog.sig.
  std::string CatalogName = "catalog";
};

struct BuildResult {
  content::Catalog Catalog;
  std::string CatalogHash;
  std::vector<std::filesystem::path> BundleFiles;
};

/// Builds SRC into OUT (created if needed). Bundles are named after their
/// group and content hash, and the same tree always gives the same bytes, so
/// an unchanged group keeps its bundle across builds. Bundles of earlier
/// builds left in OUT are removed. Throws std::runtime_error with a text
/// naming the file or folder at fault.
BuildResult BuildContent(const std::filesystem::path& src, const std::filesystem::path& out,
                         const BuildOptions& options = {});

}  // namespace content
