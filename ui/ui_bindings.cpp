// The widgets as script code, scene files and templates see them.
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/engine/component_factory.h"
#include "platform/reflect/builder.h"
#include "ui/ui.h"

namespace {

// Bound on the first call, when a script first passes a type to Get, and kept from then on; the
// look-up is not repeated.
const reflect::TypeInfo& ComponentType() {
  static const reflect::TypeInfo& info = *reflect::TypeOf<engine::Component>().Info();
  return info;
}

}  // namespace

// The record type behind OutletInfos. The names given here are the keys a screen template writes
// for each entry, so changing one breaks the templates that use it.
QUILL_REFLECT(UIOutlet::OutletInfo, "UIOutlet.OutletInfo") {
  using I = UIOutlet::OutletInfo;
  t.ValueType();
  t.Constructor<>();
  t.Field("Name", &I::Name);
  t.Field("ComponentType", &I::ComponentType);
  t.Field("target", &I::target);
}

QUILL_ENGINE_COMPONENT(UIOutlet, "UIOutlet");
QUILL_REFLECT(UIOutlet, "UIOutlet") {
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("OutletInfos", &UIOutlet::OutletInfos);
  t.Method("GetObj", [](const UIOutlet& o, std::string name) { return o.GetObj(name); });
  // Script code names the component type first, as it would the generic
  // argument: outlet:Get(Engine.Button, "Ok").
  t.Method("Get", [](const UIOutlet& o, const reflect::TypeInfo* type, std::string name) {
    // Has to come before the IsA test, which calls through the pointer. A misspelt global is nil
    // in Lua, so a typing error in the type name is reported as such.
    if (type == nullptr) throw std::invalid_argument("Get: the component type is nil");
    // A type that is no component, such as UIOutlet.OutletInfo, throws, whereas a missing name or
    // an absent component only gives a null result.
    if (!type->IsA(ComponentType()))
      throw std::invalid_argument("Get: " + type->FullName() + " is not a component type");
    return o.Get(*type, name);
  });
}

QUILL_ENGINE_COMPONENT(M_Button, "M_Button");
QUILL_REFLECT(M_Button, "M_Button") {
  t.Base<ui::Button>();
  t.Constructor<>();
  // Only the two adders are registered, not the lists behind them, so script code can add
  // callbacks but not take them off.
  t.Method("AddPointerDown", &M_Button::AddPointerDown);
  t.Method("AddPointerUp", &M_Button::AddPointerUp);
}

QUILL_ENGINE_COMPONENT(UButtonPointer, "UButtonPointer");
QUILL_REFLECT(UButtonPointer, "UButtonPointer") {
  using P = UButtonPointer;
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  // A field holds one function: a second assignment replaces the first, unlike the lists of
  // M_Button.
  t.Field("OnLongPressed", &P::OnLongPressed);
  t.Field("OnLongPressedEnd", &P::OnLongPressedEnd);
  t.Field("delay", &P::delay);
  // Update repeats on this flag alone, so setting it true from outside starts repeats without a
  // press. The next press overwrites it and lastIsDownTime.
  t.Field("isDown", &P::isDown);
  t.Field("lastIsDownTime", &P::lastIsDownTime);
  t.Field("owner", &P::owner);
}

QUILL_ENGINE_COMPONENT(UJoystickAxis, "UJoystickAxis");
QUILL_REFLECT(UJoystickAxis, "UJoystickAxis") {
  using J = UJoystickAxis;
  t.Base<ui::ScrollRect>();
  t.Constructor<>();
  t.Field("OnJoystickMoveStart", &J::OnJoystickMoveStart);
  t.Field("OnJoystickMove", &J::OnJoystickMove);
  t.Field("OnJoystickMoveEnd", &J::OnJoystickMoveEnd);
  // Start replaces this with half the object's width when there is a RectTransform, so a value
  // authored in a template does not last; set it after Start.
  t.Field("mRadius", &J::mRadius);
  t.Field("mIsDragging", &J::mIsDragging);
  t.Field("mContentPostion", &J::mContentPostion);
}

QUILL_ENGINE_COMPONENT(DragEvent, "DragEvent");
QUILL_REFLECT(DragEvent, "DragEvent") {
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("registOnBeginDrag", &DragEvent::registOnBeginDrag);
  t.Field("registOnDrag", &DragEvent::registOnDrag);
  t.Field("registOnEndDrag", &DragEvent::registOnEndDrag);
}

QUILL_ENGINE_COMPONENT(M_BloodImage, "M_BloodImage");
QUILL_REFLECT(M_BloodImage, "M_BloodImage") {
  t.Base<ui::RawImage>();
  t.Constructor<>();
  t.Field("_BloodSlider", &M_BloodImage::_BloodSlider);
}

QUILL_ENGINE_COMPONENT(UISizeExt, "UISizeExt");
QUILL_REFLECT(UISizeExt, "UISizeExt") {
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("_BG", &UISizeExt::_BG);
}

QUILL_ENGINE_COMPONENT(UIRebuildLogger, "UIRebuildLogger");
QUILL_REFLECT(UIRebuildLogger, "UIRebuildLogger") {
  using L = UIRebuildLogger;
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("m_Open", &L::m_Open);
  t.Field("m_FrameMode", &L::m_FrameMode);
  t.Field("m_LayoutRebuildQueue", &L::m_LayoutRebuildQueue, reflect::NonPublic);
  t.Field("m_GraphicRebuildQueue", &L::m_GraphicRebuildQueue, reflect::NonPublic);
}

QUILL_REFLECT(UITabBar::TabInfo, "UITabBar.TabInfo") {
  using I = UITabBar::TabInfo;
  t.ValueType();
  t.Constructor<>();
  t.Field("tab", &I::tab);
  t.Field("image", &I::image);
  t.Field("normalSprite", &I::normalSprite);
  t.Field("selectedSprite", &I::selectedSprite);
  t.Field("page", &I::page);
}

QUILL_ENGINE_COMPONENT(UITabBar, "UITabBar");
QUILL_REFLECT(UITabBar, "UITabBar") {
  using B = UITabBar;
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("OnTabChanged", &B::OnTabChanged);
  // Tabs, SelectedIndex and the two colours are bound to setters rather than members, so an
  // assignment from script runs the same code as a C++ call.
  t.Property("Tabs", &B::Tabs, &B::SetTabs);
  t.Property("TabCount", &B::TabCount);
  t.Property("SelectedIndex", &B::SelectedIndex, &B::SetSelectedIndex);
  t.Property("NormalColor", &B::NormalColor, &B::SetNormalColor);
  t.Property("SelectedColor", &B::SelectedColor, &B::SetSelectedColor);
  t.Method("AddTab", &B::AddTab);
  t.Method("Select", &B::Select);
  t.Method("SelectWithoutNotify", &B::SelectWithoutNotify);
}

QUILL_ENGINE_COMPONENT(UIEventListener, "UIEventListener");
QUILL_REFLECT(UIEventListener, "UIEventListener") {
  using L = UIEventListener;
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  // Called on the type with the object as argument, as in UIEventListener.Get(row). It returns a
  // listener already present, so two users of one object share the fields below and the later
  // assignment wins.
  t.StaticMethod("Get", &L::Get);
  t.Field("onDown", &L::onDown);
  t.Field("onUp", &L::onUp);
  t.Field("onClick", &L::onClick);
  t.Field("onEnter", &L::onEnter);
  t.Field("onExit", &L::onExit);
  // Setting any one of these three makes the listener keep whole drags from the next press on, and
  // a scroll view above it stops receiving them.
  t.Field("onBeginDrag", &L::onBeginDrag);
  t.Field("onDrag", &L::onDrag);
  t.Field("onEndDrag", &L::onEndDrag);
}
