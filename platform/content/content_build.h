// The content build: a content tree (folders mirroring the addresses,
// "Assets/HotUpdateResources/...") becomes zip bundles, catalog.json,
// catalog.hash, an optional catalog.sig and the built-in settings.json.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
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
  /// When set, every text table (a ".txt" below kTextTableFolder) is stored
  /// as what this returns for its address and text, e.g. enciphered. An
  /// exception it throws fails the build, naming the table.
  std::function<std::string(std::string_view address, std::string_view text)> TransformTextTable;
};

/// The folder of the text tables, whose addresses are "<folder><name>.txt".
inline constexpr std::string_view kTextTableFolder = "Assets/HotUpdateResources/TextAsset/Txts/";

/// Whether the build passes this address through TransformTextTable.
bool IsTextTable(std::string_view address);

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
