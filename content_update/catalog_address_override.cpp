#include "content_update/catalog_address_override.h"

#include "platform/content/asset_system.h"

void CatalogAddressOverride::SetCustomAddress(std::string versionUrl, std::string addressUrl) {
  CustomNet = true;
  VersionURL = std::move(versionUrl);
  AddressURL = std::move(addressUrl);
}

void CatalogAddressOverride::Attach(content::AssetSystem& system) {
  // The hooks read the statics each time they are asked, so an address set
  // after attaching (the usual order) is in force from then on.
  system.Hooks().FirstCatalogLocation = [](const std::string& id) { return CustomNet ? VersionURL : id; };
  system.Hooks().TransformInternalId = [](const std::string& id) {
    return CustomNet ? content::ReplacePlaceholder(id, AddressURL) : id;
  };
}

void CatalogAddressOverride::Clear() {
  CustomNet = false;
  VersionURL.clear();
  AddressURL.clear();
}
