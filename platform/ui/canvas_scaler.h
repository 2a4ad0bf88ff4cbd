// CanvasScaler sets its canvas's ScaleFactor from the screen: a constant
// factor, or one that scales a reference resolution to the screen.
#pragma once

#include "platform/engine/vector2.h"
#include "platform/ui/ui_behaviour.h"

namespace ui {

class CanvasScaler : public UIBehaviour {
 public:
  enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
  enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

  ScaleMode UiScaleMode = ScaleMode::ConstantPixelSize;
  /// The factor in ConstantPixelSize mode.
  float ScaleFactor = 1.0f;
  float ReferencePixelsPerUnit = 100.0f;
  /// The resolution the interface was designed for, in pixels.
  engine::Vector2 ReferenceResolution{800, 600};
  ScreenMatchMode MatchMode = ScreenMatchMode::MatchWidthOrHeight;
  /// 0 matches the width, 1 the height, values between mix them
  /// logarithmically.
  float MatchWidthOrHeight = 0.0f;

  /// The factor for a screen of `screenSize` pixels in the current mode.
  float ComputeScaleFactor(engine::Vector2 screenSize) const;
  /// Applies the factor to the canvas now (also done every frame).
  void Handle();

  void OnEnable() override { Handle(); }
  void Update() override { Handle(); }
  void OnDisable() override;
};

}  // namespace ui
