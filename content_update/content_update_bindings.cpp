// The content update as scenes and script code see it: "Updater" (a
// component that start scenes carry, with its settings and operations),
// "HotState", the version file's records (read by the engine's JSON utility
// through these registrations) and "CatalogAddressOverride".
#include "content_update/catalog_address_override.h"
#include "content_update/cdn_address.h"
#include "content_update/updater.h"
#include "platform/engine/component_factory.h"
#include "platform/reflect/builder.h"

QUILL_ENGINE_COMPONENT(Updater, "Updater");

QUILL_REFLECT(HotState, "HotState") {
  t.Value("None", HotState::None);
  t.Value("Version", HotState::Version);
  t.Value("Hash", HotState::Hash);
  t.Value("Json", HotState::Json);
  t.Value("Download", HotState::Download);
  t.Value("StopDownload", HotState::StopDownload);
}

QUILL_REFLECT(PlatformVersion, "PlatformVersion") {
  t.ValueType();
  t.Constructor<>();
  t.Field("Platform", &PlatformVersion::Platform);
  t.Field("AppVersion", &PlatformVersion::AppVersion);
  t.Field("ResVersion", &PlatformVersion::ResVersion);
  t.Field("ResURL", &PlatformVersion::ResURL);
  t.Field("AppDownloadURL", &PlatformVersion::AppDownloadURL);
}

QUILL_REFLECT(CDNAddress, "CDNAddress") {
  t.ValueType();
  t.Constructor<>();
  t.Field("platformVersions", &CDNAddress::platformVersions);
  t.Method("GetAddressURL", &CDNAddress::GetAddressURL);
}

QUILL_REFLECT(CatalogAddressOverride, "CatalogAddressOverride") {
  t.Static();
  t.StaticField("CustomNet", &CatalogAddressOverride::CustomNet);
  t.StaticField("VersionURL", &CatalogAddressOverride::VersionURL);
  t.StaticField("AddressURL", &CatalogAddressOverride::AddressURL);
  t.StaticMethod("SetCustomAddress", &CatalogAddressOverride::SetCustomAddress);
}

QUILL_REFLECT(Updater, "Updater") {
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("m_HotState", &Updater::m_HotState, reflect::NonPublic);
  t.Field("Hot", &Updater::Hot);
  t.Field("VersionURL", &Updater::VersionURL);
  t.Field("Catalog", &Updater::Catalog);
  t.StaticProperty("Instance", [] { return Updater::Instance.lock(); });
  t.Method("StartDownLoad", &Updater::StartDownLoad);
  t.Method("TryAgin", &Updater::TryAgin);
  t.Method("GetHotState", &Updater::GetHotState);
  t.Method("Quit", &Updater::Quit);
}
