// The catalog and the runtime settings file, as they arrive from a content
// server or the app's folder.
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "platform/content/catalog.h"

QUILL_FUZZ_TARGET(catalog) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  try {
    const content::Catalog catalog = content::Catalog::Parse(text, "catalog.json");
    // What the asset system does next with a catalog that parsed.
    const content::ResourceLocator locator = content::ResourceLocator::FromCatalog(catalog, {});
    for (const std::string& key : locator.Keys()) (void)locator.Locate(key);
    (void)content::Catalog::Parse(catalog.ToJson(), "catalog.json");
  } catch (const content::CatalogError&) {
  }
  try {
    const content::RuntimeSettings settings = content::RuntimeSettings::Parse(text, "settings.json");
    (void)content::RuntimeSettings::Parse(settings.ToJson(), "settings.json");
  } catch (const content::CatalogError&) {
  }
}
