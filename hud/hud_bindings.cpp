// The floating HUD text as script code and scene files see it.
#include <stdexcept>
#include <string>
#include <utility>

#include "hud/hud.h"
#include "platform/engine/component_factory.h"
#include "platform/reflect/builder.h"

namespace {

// A script function given for a handler, as the handler type; nil is none.
// Taken as any value, so that a wrong one is refused with the method's name.
// The label, if the handler takes it, is handed over as the object it is.
template <class Handler>
Handler ScriptHandler(const reflect::Value& fn, const char* method) {
  if (fn.IsNil()) return {};
  if (fn.GetKind() != reflect::Kind::Function)
    throw std::invalid_argument(std::string(method) + ": the handler must be a function, got " + fn.Describe());
  return reflect::FromValue<Handler>(fn);
}

// Script code may pass nil for the pooled instance and the parent, as it
// may for any object reference; anything else must be of the type.
template <class T>
std::shared_ptr<T> OptionalObject(const reflect::Value& v) {
  return v.IsNil() ? nullptr : reflect::FromValue<std::shared_ptr<T>>(v);
}

reflect::Value CurveValue(const std::shared_ptr<const HudCurve>& curve) {
  return curve ? reflect::Value::Struct(*curve) : reflect::Value();
}

}  // namespace

QUILL_REFLECT(EHudType, "EHudType") {
  t.Value("EHT_Default", EHudType::EHT_Default);
  t.Value("EHT_PlayerBehurt", EHudType::EHT_PlayerBehurt);
  t.Value("EHT_MonsterBehurt_Normal", EHudType::EHT_MonsterBehurt_Normal);
  t.Value("EHT_MonsterBehurt_Critical", EHudType::EHT_MonsterBehurt_Critical);
  t.Value("EHT_MonsterBehurt_Normal_Skill", EHudType::EHT_MonsterBehurt_Normal_Skill);
  t.Value("EHT_MonsterBehurt_Critical_SKill", EHudType::EHT_MonsterBehurt_Critical_SKill);
  t.Value("EHT_DropGold", EHudType::EHT_DropGold);
}

QUILL_REFLECT(HudCurve, "HudCurve") {
  t.ValueType();
  t.Constructor<>();
  t.Field("CurveX", &HudCurve::CurveX);
  t.Field("CurveY", &HudCurve::CurveY);
  t.Field("CurveZ", &HudCurve::CurveZ);
  t.Field("CurveAlpha", &HudCurve::CurveAlpha);
  t.Field("CurveScale", &HudCurve::CurveScale);
  t.Property("MaxTime", &HudCurve::MaxTime);
}

// A value type, so that scene and template files can hold one; script code
// reads it (a copy), and the sets themselves come with the object's data.
QUILL_REFLECT(HudCurveDictionary, "HudCurveDictionary") {
  t.ValueType();
  t.Constructor<>();
  t.Field("_keys", &HudCurveDictionary::_keys, reflect::NonPublic);
  t.Field("_values", &HudCurveDictionary::_values, reflect::NonPublic);
  t.Property("Count", &HudCurveDictionary::Count);
  t.Method("OnAfterDeserialize", &HudCurveDictionary::OnAfterDeserialize);
  t.Method("OnBeforeSerialize", &HudCurveDictionary::OnBeforeSerialize);
  t.Method("ContainsKey", [](const HudCurveDictionary& d, EHudType type) { return d.Find(type) != nullptr; });
  t.Method("Get", [](const HudCurveDictionary& d, EHudType type) { return CurveValue(d.Find(type)); });
}

QUILL_ENGINE_COMPONENT(UIHudLabel, "UIHudLabel");
QUILL_REFLECT(UIHudLabel, "UIHudLabel") {
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("Label", &UIHudLabel::Label);
  t.Field("m_Rect", &UIHudLabel::m_Rect, reflect::NonPublic);
  t.Field("m_Parent", &UIHudLabel::m_Parent, reflect::NonPublic);
  t.Field("mEnable", &UIHudLabel::mEnable, reflect::NonPublic);
  t.Field("mBeginTime", &UIHudLabel::mBeginTime, reflect::NonPublic);
  t.Field("mDuration", &UIHudLabel::mDuration, reflect::NonPublic);
  t.Field("mCurveMaxTime", &UIHudLabel::mCurveMaxTime, reflect::NonPublic);
  t.Field("mPos", &UIHudLabel::mPos, reflect::NonPublic);
  t.Field("mScale", &UIHudLabel::mScale, reflect::NonPublic);
  t.Field("mColor", &UIHudLabel::mColor, reflect::NonPublic);
  t.Field("m_Address", &UIHudLabel::m_Address, reflect::NonPublic);
  t.Property("mCurve", [](const UIHudLabel& l) { return CurveValue(l.mCurve); });
  t.Method("Show", [](UIHudLabel& l, double value, float duration, const HudCurve& curve, const reflect::Value& cycleHandler,
                      const reflect::Value& addressObj, const reflect::Value& parent) {
    l.Show(value, duration, curve, ScriptHandler<UIHudLabel::RecycleHandler>(cycleHandler, "Show"),
           OptionalObject<AssetCenter::AddressGObj>(addressObj), OptionalObject<engine::RectTransform>(parent));
  });
  t.Method("OnReset", &UIHudLabel::OnReset);
}

QUILL_ENGINE_COMPONENT(UIHudText, "UIHudText");
QUILL_REFLECT(UIHudText, "UIHudText") {
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("Label", &UIHudText::Label);
  // Written as a whole (by script code, or by a scene or template file that
  // filled its two lists), the dictionary's map is rebuilt from the lists.
  t.Property("CurveHash", [](const UIHudText& h) { return h.CurveHash; },
             [](UIHudText& h, HudCurveDictionary d) {
               h.CurveHash = std::move(d);
               h.CurveHash.OnAfterDeserialize();
             });
  t.Field("mEnable", &UIHudText::mEnable, reflect::NonPublic);
  t.Field("mBeginTime", &UIHudText::mBeginTime, reflect::NonPublic);
  t.Field("mDuration", &UIHudText::mDuration, reflect::NonPublic);
  t.Field("mCurveMaxTime", &UIHudText::mCurveMaxTime, reflect::NonPublic);
  t.Field("mPos", &UIHudText::mPos, reflect::NonPublic);
  t.Field("mScale", &UIHudText::mScale, reflect::NonPublic);
  t.Field("mColor", &UIHudText::mColor, reflect::NonPublic);
  t.Field("m_StartPos", &UIHudText::m_StartPos, reflect::NonPublic);
  t.Property("mCurve", [](const UIHudText& h) { return CurveValue(h.mCurve); });
  t.Method("ShowText", [](UIHudText& h, EHudType hudType, int value, engine::Vector3 startPos,
                          const reflect::Value& complete) {
    h.ShowText(hudType, value, startPos, ScriptHandler<UIHudText::CompleteAction>(complete, "ShowText"));
  });
}
