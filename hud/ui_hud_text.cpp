/*
 * Runs a world text from ShowText to its completion action. ShowText settles the curve set before
 * it writes any member, so a call that finds none throws and leaves a running text as it was.
 * Update works out each pose from the real time since mBeginTime, not from the previous frame, so
 * a long frame loses no progress.
 */
#include "hud/ui_hud_text.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "hud/detail/label_step.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"

void UIHudText::ShowText(EHudType hudType, int value, engine::Vector3 _startPos, CompleteAction _Complete) {
  std::shared_ptr<const HudCurve> curve = CurveHash.Find(hudType);
  if (!curve) curve = CurveHash.Find(EHudType::EHT_Default);
  if (!curve)
    throw std::out_of_range("UIHudText.ShowText: CurveHash has no curve set for kind " +
                            std::to_string(static_cast<int32_t>(hudType)) + " nor for EHT_Default");
  mCurveMaxTime = curve->MaxTime();
  mCurve = std::move(curve);
  mBeginTime = engine::Time::RealtimeSinceStartup();
  if (Label) Label->SetText(std::to_string(value));
  m_StartPos = _startPos;
  mEnable = true;
  mHandler = std::move(_Complete);
}

void UIHudText::Update() {
  if (!mEnable || !mCurve) return;
  const float t = engine::Time::RealtimeSinceStartup() - mBeginTime;
  hud::detail::ScaleAndFade(*mCurve, t, mDuration, Label.get(), mScale, mColor);
  const float t2 = t - mDuration;
  mPos = {mCurve->CurveX.Evaluate(t2), mCurve->CurveY.Evaluate(t2), mCurve->CurveZ.Evaluate(t2)};
  GetTransform()->SetPosition(mPos + m_StartPos);

  // The pose is already set, so the action sees the final position. At exactly the last key's time
  // the text is still running.
  if (t2 > mCurveMaxTime) {
    // Ended before the action runs, so that an action showing the text
    // again is not undone; it runs from a copy, since a new show replaces
    // mHandler.
    mEnable = false;
    if (mHandler) {
      CompleteAction handler = mHandler;
      handler();
    }
  }
}
