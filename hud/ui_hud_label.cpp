#include "hud/ui_hud_label.h"

#include <algorithm>

#include "data/value_text.h"
#include "hud/detail/label_step.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"

namespace {

std::shared_ptr<engine::RectTransform> OwnRect(const engine::Component& c) {
  engine::SceneObject* o = c.GetSceneObject();
  auto* rect = o ? dynamic_cast<engine::RectTransform*>(o->GetTransform()) : nullptr;
  if (rect == nullptr) return nullptr;
  return std::static_pointer_cast<engine::RectTransform>(rect->shared_from_this());
}

}  // namespace

std::string UIHudLabel::ValueLabel(double value) {
  if (value > 0) return "+" + HotDll::Core::ValueText(value);
  if (value < 0) return HotDll::Core::ValueText(value);
  return "0";
}

void UIHudLabel::Show(double value, float duration, const HudCurve& curve, RecycleHandler cycleHandler,
                      AssetCenter::AddressGObjRef _addressObj, std::shared_ptr<engine::RectTransform> _Parent) {
  // The label's own copy is written over in place when nobody else holds
  // it (the copy in use counts once more): showing the same curve set again
  // then fills the curves' existing storage.
  const long holders = mCurve == m_ownCurve ? 2 : 1;
  if (m_ownCurve && m_ownCurve.use_count() == holders) *m_ownCurve = curve;
  else m_ownCurve = std::make_shared<HudCurve>(curve);
  Show(value, duration, std::shared_ptr<const HudCurve>(m_ownCurve), std::move(cycleHandler), std::move(_addressObj),
       std::move(_Parent));
}

void UIHudLabel::Show(double value, float duration, std::shared_ptr<const HudCurve> curve,
                      RecycleHandler cycleHandler, AssetCenter::AddressGObjRef _addressObj,
                      std::shared_ptr<engine::RectTransform> _Parent) {
  ++m_shows;
  m_Rect = OwnRect(*this);
  m_Parent = std::move(_Parent);
  mEnable = true;
  mBeginTime = engine::Time::RealtimeSinceStartup();
  mDuration = duration;
  mCurveMaxTime = curve ? curve->MaxTime() : 0.0f;
  mCurve = std::move(curve);
  mHandler = std::move(cycleHandler);
  m_Address = std::move(_addressObj);
  if (Label) Label->SetText(ValueLabel(value));
}

void UIHudLabel::OnReset() {
  ++m_shows;
  mEnable = false;
  mBeginTime = 0;
  mDuration = 0;
  mCurve.reset();
  mHandler = nullptr;
}

void UIHudLabel::Update() {
  // Shown without a curve set there is nothing to animate by.
  if (!mEnable || !mCurve) return;
  const float t = engine::Time::RealtimeSinceStartup() - mBeginTime;
  hud::detail::ScaleAndFade(*mCurve, t, mDuration, Label.get(), mScale, mColor);
  const float t2 = t - mDuration;
  mPos.y = mCurve->CurveY.Evaluate(t2) * 20.0f;
  if (m_Rect) {
    // A parent destroyed under a running label leaves it where the offset
    // alone puts it.
    const bool parentAlive = m_Parent && engine::Alive(m_Parent);
    m_Rect->SetAnchoredPosition((parentAlive ? m_Parent->AnchoredPosition() : engine::Vector2{}) + mPos);
  }

  if (t2 > mCurveMaxTime && mHandler) {
    // The handler usually resets the label, which would destroy it while it
    // runs: it runs from a local and comes back unless the label was reset
    // or shown again meanwhile. Moving, not copying, keeps the frame free of
    // allocations.
    RecycleHandler handler = std::move(mHandler);
    mHandler = nullptr;
    const unsigned shows = m_shows;
    handler(std::static_pointer_cast<UIHudLabel>(shared_from_this()));
    if (shows == m_shows) mHandler = std::move(handler);
  }
}
