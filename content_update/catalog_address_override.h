// The custom content address: once set, the asset system fetches the remote
// catalog hash from the folder the version file names and loads every remote
// bundle from there instead of from the address the content was built with.
// Main thread only.
#pragma once

#include <string>

namespace content {
class AssetSystem;
}

struct CatalogAddressOverride {
  static inline bool CustomNet = false;
  /// The catalog hash URL: content base URL + "/" + catalog name + ".hash".
  static inline std::string VersionURL;
  /// The content base URL that replaces the remote-path placeholder.
  static inline std::string AddressURL;

  static void SetCustomAddress(std::string versionUrl, std::string addressUrl);

  /// Installs the two rewrites into the asset system's hooks; they apply
  /// only while CustomNet is true. Installing again replaces the hooks.
  static void Attach(content::AssetSystem& system);
  /// Back to the build's own addresses (tests, and an embedder restarting).
  static void Clear();
};
