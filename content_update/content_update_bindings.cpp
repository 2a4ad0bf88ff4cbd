// The content update as scenes and script code see it: "Updater" (a
// component that start scenes carry, with its settings and operations),
// "HotState", the version file's records (read by the engine's JSON utility
// through these registrations), "CatalogAddressOverride", the update screen
// "UpdaterView", the dialog "MessageBox" and "NetFormat".
#include "content_update/catalog_address_override.h"
#include "content_update/cdn_address.h"
#include "content_update/message_box.h"
#include "content_update/net_format.h"
#include "content_update/updater.h"
#include "content_update/updater_view.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "platform/engine/component_factory.h"
#include "platform/reflect/builder.h"

QUILL_ENGINE_COMPONENT(Updater, "Updater");

// The strings are the names the reflection layer sees, separate from the C++ enumerators, so
// renaming one side leaves the other as it was.
QUILL_REFLECT(HotState, "HotState") {
  t.Value("None", HotState::None);
  t.Value("Version", HotState::Version);
  t.Value("Hash", HotState::Hash);
  t.Value("Json", HotState::Json);
  t.Value("Download", HotState::Download);
  t.Value("StopDownload", HotState::StopDownload);
}

// The JSON utility reads the version file through these names, so each string has to match the key
// used in the file.
QUILL_REFLECT(PlatformVersion, "PlatformVersion") {
  t.ValueType();
  t.Constructor<>();
  t.Field("Platform", &PlatformVersion::Platform);
  t.Field("AppVersion", &PlatformVersion::AppVersion);
  t.Field("ResVersion", &PlatformVersion::ResVersion);
  t.Field("ResURL", &PlatformVersion::ResURL);
  t.Field("AppDownloadURL", &PlatformVersion::AppDownloadURL);
}

// The list is filled in the order of the file, and GetAddressURL depends on that order because it
// looks rows up by index.
QUILL_REFLECT(CDNAddress, "CDNAddress") {
  t.ValueType();
  t.Constructor<>();
  t.Field("platformVersions", &CDNAddress::platformVersions);
  t.Method("GetAddressURL", &CDNAddress::GetAddressURL);
}

// The fields are the very statics the installed hooks read, so a script that writes them changes
// the next address lookup without attaching again. Attach and Clear are not registered, which
// leaves both to host code.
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
  // Instance is a weak reference locked at each read, so a script gets null once the component is
  // gone and should not assume it is there.
  t.StaticProperty("Instance", [] { return Updater::Instance.lock(); });
  t.Method("StartDownLoad", &Updater::StartDownLoad);
  // The registered spelling is the name callers look up; changing it here would break every script
  // or scene that uses it.
  t.Method("TryAgin", &Updater::TryAgin);
  t.Method("GetHotState", &Updater::GetHotState);
  t.Method("Quit", &Updater::Quit);
}

QUILL_ENGINE_COMPONENT(UpdaterView, "UpdaterView");

QUILL_REFLECT(UpdaterView, "UpdaterView") {
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("Des", &UpdaterView::Des);
  t.Field("DataSize", &UpdaterView::DataSize);
  t.Field("timer", &UpdaterView::timer);
  t.Field("lastDownload", &UpdaterView::lastDownload);
  t.Field("Progress", &UpdaterView::Progress);
  t.Field("BarValue", &UpdaterView::BarValue);
}

QUILL_REFLECT(MessageBox, "MessageBox") {
  // Both actions arrive by value and are moved on into the dialog, which keeps them until the next
  // Show replaces them.
  t.StaticMethod("Show", [](const std::string& title, const std::string& content, const std::string& ok,
                            const std::string& no, std::function<void()> onOk, std::function<void()> onNo) {
    MessageBox::Show(title, content, ok, no, std::move(onOk), std::move(onNo));
  });
  t.StaticMethod("Hide", &MessageBox::Hide);
}

QUILL_REFLECT(NetFormat, "NetFormat") {
  t.Static();
  t.StaticMethod("GetDisplaySize", &NetFormat::GetDisplaySize);
  // The parameter is a float, so a script's double loses precision beyond about seven digits,
  // which two decimals rarely show.
  t.StaticMethod("GetDisplaySpeed", &NetFormat::GetDisplaySpeed);
}
