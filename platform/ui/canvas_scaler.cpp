/*
 * Works out a scale factor from the settings and the screen size and writes it to the canvas on
 * the same scene object. Handle does this on enable and on every update, for root canvases only,
 * and disabling puts the factor back to 1.
 */
#include "platform/ui/canvas_scaler.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/canvas.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen.h"

namespace ui {

float CanvasScaler::ComputeScaleFactor(engine::Vector2 screen) const {
  if (UiScaleMode == ScaleMode::ConstantPixelSize) return ScaleFactor;
  if (ReferenceResolution.x <= 0 || ReferenceResolution.y <= 0) return 1.0f;
  // A 1600x900 screen against 800x600 gives x = 2 and y = 1.5: Expand takes 1.5, Shrink takes 2.
  float x = screen.x / ReferenceResolution.x, y = screen.y / ReferenceResolution.y;
  switch (MatchMode) {
    case ScreenMatchMode::Expand: return std::min(x, y);
    case ScreenMatchMode::Shrink: return std::max(x, y);
    case ScreenMatchMode::MatchWidthOrHeight:
    default: {
      // Mixing logarithms lets a doubled width and a halved height cancel to 1. For ratios 2 and
      // 1.5 at a match of 0.5, the result is about 1.73.
      float logWidth = std::log2(x), logHeight = std::log2(y);
      float average = engine::Mathf::LerpUnclamped(logWidth, logHeight, engine::Mathf::Clamp01(MatchWidthOrHeight));
      return std::pow(2.0f, average);
    }
  }
}

void CanvasScaler::Handle() {
  engine::SceneObject* o = GetSceneObject();
  if (o == nullptr) return;
  auto canvas = o->GetComponent<engine::Canvas>();
  if (canvas == nullptr || !canvas->IsRootCanvas()) return;
  // A world-space canvas keeps its own factor but still receives the reference pixels below.
  float factor = canvas->RenderMode == engine::RenderMode::WorldSpace
                     ? canvas->ScaleFactor
                     : ComputeScaleFactor({static_cast<float>(engine::Screen::Width()),
                                           static_cast<float>(engine::Screen::Height())});
  if (canvas->ScaleFactor != factor) canvas->ScaleFactor = factor;
  if (canvas->ReferencePixelsPerUnit != ReferencePixelsPerUnit) canvas->ReferencePixelsPerUnit = ReferencePixelsPerUnit;
}

void CanvasScaler::OnDisable() {
  if (engine::SceneObject* o = GetSceneObject())
    if (auto canvas = o->GetComponent<engine::Canvas>()) canvas->ScaleFactor = 1.0f;
}

}  // namespace ui
