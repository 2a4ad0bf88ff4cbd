// The recycled vertical list as script code and scene files see it.
#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/engine/component_factory.h"
#include "platform/reflect/builder.h"
#include "ui/vertical_scroll_rect.h"

namespace {

// A script function given for a handler, as the generic callable; nil is
// none. Taken as any value, so that a wrong one is refused with the
// method's name.
reflect::Function ScriptFunction(const reflect::Value& fn, const char* method) {
  if (fn.IsNil()) return {};
  if (fn.GetKind() != reflect::Kind::Function)
    throw std::invalid_argument(std::string(method) + ": the callback must be a function, got " + fn.Describe());
  return fn.AsCallable();
}

}  // namespace

QUILL_REFLECT(M_VerticalScrollRect::MovementType, "M_VerticalScrollRect.MovementType") {
  using T = M_VerticalScrollRect::MovementType;
  t.Value("Unrestricted", T::Unrestricted);
  t.Value("Elastic", T::Elastic);
}

QUILL_REFLECT(VerticalItem, "VerticalItem") {
  t.Field("Item", &VerticalItem::Item);
  t.Field("ItemHeight", &VerticalItem::ItemHeight);
  t.Field("dataIndex", &VerticalItem::dataIndex);
  t.Field("Next", &VerticalItem::Next);
  t.Field("content", &VerticalItem::content);
  t.Field("viewport", &VerticalItem::viewport);
  t.Method("SetDataIndex", &VerticalItem::SetDataIndex);
  t.Method("SetSiblingIndex", &VerticalItem::SetSiblingIndex);
  t.Method("Active", &VerticalItem::Active);
  t.Method("Reset", &VerticalItem::Reset);
  t.Method("ToString", &VerticalItem::ToString);
}

QUILL_ENGINE_COMPONENT(M_VerticalScrollRect, "M_VerticalScrollRect");
QUILL_REFLECT(M_VerticalScrollRect, "M_VerticalScrollRect") {
  using L = M_VerticalScrollRect;
  t.Base<ui::UIBehaviour>();
  t.Implements<ui::ICanvasElement>();
  t.Constructor<>();
  // Set in the scene (and copied with the object): the visible window, the
  // rectangle that holds the rows, the row template and the settings.
  t.Field("m_Viewport", &L::m_Viewport, reflect::NonPublic);
  t.Field("m_Content", &L::m_Content, reflect::NonPublic);
  t.Field("Item", &L::Item);
  t.Field("ItemHeight", &L::ItemHeight);
  t.Field("m_MovementType", &L::m_MovementType, reflect::NonPublic);
  t.Field("m_Inertia", &L::m_Inertia, reflect::NonPublic);
  t.Field("m_Elasticity", &L::m_Elasticity, reflect::NonPublic);
  t.Field("DecelerationRate", &L::DecelerationRate);
  // The rest is run-time state: read-only, and not copied with the object.
  t.Property("Spacing", [](const L& list) { return list.Spacing; });
  t.Property("OpenLateUpdate", [](const L& list) { return list.OpenLateUpdate; });
  t.Property("m_Dragging", [](const L& list) { return list.m_Dragging; });
  t.Property("m_PrevPosition", [](const L& list) { return list.m_PrevPosition; });
  t.Property("IdleItemCount", [](const L& list) { return list.verticalItems.Count(); });

  t.Property("ItemNum", &L::ItemNum, &L::SetItemNum);
  t.Method("OnDataChanged", [](L& list, const reflect::Value& cb) {
    reflect::Function fn = ScriptFunction(cb, "OnDataChanged");
    if (!fn) return list.OnDataChanged({});
    list.OnDataChanged([fn = std::move(fn)](std::shared_ptr<VerticalItem> item) {
      const std::array<reflect::Value, 1> args{reflect::Value::Object(std::move(item))};
      fn(args);
    });
  });
  t.Method("OnValueChange", [](L& list, const reflect::Value& cb) {
    reflect::Function fn = ScriptFunction(cb, "OnValueChange");
    if (!fn) return list.OnValueChange({});
    list.OnValueChange([fn = std::move(fn)](engine::Vector2 position) {
      const std::array<reflect::Value, 1> args{reflect::Value::Struct(position)};
      fn(args);
    });
  });
  t.Method("SetLateUpdateState", &L::SetLateUpdateState);
  t.Method("StopMovement", &L::StopMovement);
  t.Property("viewport", &L::viewport, &L::set_viewport);
  t.Property("content", &L::content, &L::set_content);
  t.Property("movementType", &L::movementType, &L::set_movementType);
  t.Property("inertia", &L::inertia, &L::set_inertia);
  t.Property("velocity", [](const L& list) { return list.m_Velocity; });
  t.Property("FakeContentPos", [](const L& list) { return list.FakeContentPos; });
  t.Property("FirstItem", [](const L& list) { return list.FirstItem; });
}
