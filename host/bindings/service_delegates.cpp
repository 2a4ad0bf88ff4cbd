// Delegate convertors for the callbacks of the timer, contact, bindable-value,
// HTTP and UI widget classes that script code calls, and the host wiring
// those classes need before script code can use them.
#include <functional>
#include <string>
#include <typeindex>
#include <type_traits>

#include "core/time_mgr.h"
#include "core/txt_data.h"
#include "data/bindable_property.h"
#include "geometry/rect_transform_tool.h"
#include "host/bindings/register_helpers.h"
#include "host/bindings/script_tables.h"
#include "host/encryption.h"
#include "host/scene_roots.h"
#include "host/velmo_helper.h"
#include "platform/ui/button.h"
#include "host/main_script.h"
#include "services/http_helper.h"
#include "services/tap_sdk_mgr.h"

namespace HotDll::RegisterHelper {
namespace {

// A convertor for Fn with its signature, unless one is already registered.
template <class Fn>
void Convertor(quillrun::AppDomain& domain, std::string name) {
  domain.Delegates().DeclareConvertor<Fn>(std::move(name));
}

template <class T>
using OnChange = typename Core::BindableProperty<T>::onChange;

}  // namespace

void RegisterServiceDelegateHelper::Register(quillrun::AppDomain& appdomain) {
  quillrun::AppDomain& d = appdomain;
  Convertor<CallBackIntFloat>(d, "CallBackIntFloat");
  Convertor<VelmoHelper::CollisionHandler>(d, "UIAction<Collision>");
  Convertor<VelmoHelper::TriggerHandler>(d, "UIAction<Collider>");
  Convertor<VelmoHelper::Trigger2DHandler>(d, "UIAction<Collider2D>");
  Convertor<ZR::HttpAsyncCallback>(d, "HttpAsyncCallback");
  // The long-press callbacks of the UI widgets are told their button.
  Convertor<std::function<void(std::shared_ptr<ui::Button>)>>(d, "UIAction<Button>");
  // TapSdkMgr.InitSDK registers the login callback's shape as well; doing it
  // here too lets script code store its callbacks before that call.
  TapSdkMgr::RegisterDelegates(d);
  // The change handlers of the bindable values script code can hold; the
  // decimal and object holders hand their handlers script values instead.
  Convertor<OnChange<bool>>(d, "BindableProperty<bool>.onChange");
  Convertor<OnChange<uint8_t>>(d, "BindableProperty<uint8>.onChange");
  Convertor<OnChange<int8_t>>(d, "BindableProperty<int8>.onChange");
  Convertor<OnChange<int16_t>>(d, "BindableProperty<int16>.onChange");
  Convertor<OnChange<uint16_t>>(d, "BindableProperty<uint16>.onChange");
  Convertor<OnChange<int32_t>>(d, "BindableProperty<int32>.onChange");
  Convertor<OnChange<uint32_t>>(d, "BindableProperty<uint32>.onChange");
  Convertor<OnChange<int64_t>>(d, "BindableProperty<int64>.onChange");
  Convertor<OnChange<uint64_t>>(d, "BindableProperty<uint64>.onChange");
  Convertor<OnChange<char16_t>>(d, "BindableProperty<char16>.onChange");
  Convertor<OnChange<float>>(d, "BindableProperty<float>.onChange");
  Convertor<OnChange<double>>(d, "BindableProperty<double>.onChange");
}

void RegisterScriptTableHelper::Register(quillrun::AppDomain& appdomain) { ScriptTables::Register(appdomain); }

}  // namespace HotDll::RegisterHelper

namespace HotDll {

void WireHostServices() {
  // Tables are enciphered with the host's rules; core cannot see them.
  Main::TXTData::TxtSettings::Decrypt = [](std::string_view text) { return Encryption::Decrypt(text); };
  // The coordinate helpers use the cameras of the scene roots. The sources
  // read the roots' fields at each call, so it does not matter whether the
  // roots are built before or after this runs: script code, the only caller
  // of these helpers, builds them itself after set-up. Before the roots
  // exist the engine's main camera stands in, as it did before this wiring.
  RectTransformTool::MainCameraSource = [] {
    return RootTools::MainCamera ? RootTools::MainCamera : engine::Camera::Main();
  };
  RectTransformTool::UICameraSource = [] { return UIRoot::UICamera; };
  // The store login teaches the launch sequence's domain its callback shape.
  TapSdkMgr::ScriptDomain = [] { return MainScript::Appdomain.get(); };
}

}  // namespace HotDll
