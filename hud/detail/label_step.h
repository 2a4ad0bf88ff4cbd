// The step both floating texts take each frame before placing themselves:
// the label's scale from the start, then its fade once the duration is over.
#pragma once

#include <algorithm>

#include "hud/hud_curve.h"
#include "platform/ui/text.h"

namespace hud::detail {

/// `t` is the time since the text was shown. Writes the applied scale and
/// colour into `scale` and `color`, as the texts keep them.
inline void ScaleAndFade(const HudCurve& curve, float t, float duration, ui::Text* label, engine::Vector3& scale,
                         engine::Color& color) {
  const float s = std::clamp(curve.CurveScale.Evaluate(t), 0.001f, 10.0f);
  scale = {s, s, s};
  if (label == nullptr) return;
  label->GetTransform()->SetLocalScale(scale);
  color = label->Color();
  color.a = curve.CurveAlpha.Evaluate(t - duration);
  label->SetColor(color);
}

}  // namespace hud::detail
