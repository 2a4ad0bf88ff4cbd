#include "ui/ui_size_ext.h"

#include <cmath>
#include <fmt/format.h>

#include "data/value_text.h"
#include "host/scene_roots.h"
#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/log.h"
#include "platform/engine/screen.h"
#include "platform/engine/scene_object.h"

using HotDll::Core::ValueText;

namespace {

// In double, as the engine's float logarithm computes it, then to float.
float LogBase2(float value) {
  return static_cast<float>(std::log(static_cast<double>(value)) / std::log(static_cast<double>(UISizeExt::kLogBase)));
}

}  // namespace

void UISizeExt::Awake() {
  if (auto* object = GetSceneObject()) _BG = object->GetComponent<engine::SpriteRenderer>();

  const int screenWidth = engine::Screen::Width();
  const int screenHeight = engine::Screen::Height();
  float width = static_cast<float>(screenWidth), height = static_cast<float>(screenHeight);
  // Without the scene's UI canvas the game is on the main display.
  const int displayIndex = UIRoot::UICanvas && engine::Alive(UIRoot::UICanvas) ? UIRoot::UICanvas->TargetDisplay : 0;
  engine::Debug::LogError(fmt::format("displayIndex{0}", displayIndex));
  const std::vector<engine::Display> displays = engine::Display::All();
  if (displayIndex > 0 && displayIndex < static_cast<int>(displays.size())) {
    width = static_cast<float>(displays[static_cast<size_t>(displayIndex)].RenderingWidth);
    height = static_cast<float>(displays[static_cast<size_t>(displayIndex)].RenderingHeight);
  }

  const float logWidth = LogBase2(width / kReferenceWidth);
  const float logHeight = LogBase2(height / kReferenceHeight);
  // A background without a sprite reports a texture of 0 x 0; the camera
  // is fitted all the same.
  int textureWidth = 0, textureHeight = 0;
  if (_BG && _BG->Sprite && _BG->Sprite->Texture()) {
    textureWidth = _BG->Sprite->Texture()->Width();
    textureHeight = _BG->Sprite->Texture()->Height();
  }
  engine::Debug::LogError(fmt::format("_BG.sprite.texture.width = {0} + _BG.sprite.texture.height = {1}",
                                      textureWidth, textureHeight));
  engine::Debug::LogError(fmt::format("logWidth = {0} + logHeight = {1}", ValueText(logWidth), ValueText(logHeight)));
  // The weight towards the height is 0: the scale follows the width alone.
  const float logWeightedAverage = logWidth + (logHeight - logWidth) * 0.0f;
  const float scaleFactor = static_cast<float>(std::pow(static_cast<double>(kLogBase), logWeightedAverage));
  engine::Debug::LogError(fmt::format("scaleFactor = {0} + logWeightedAverage = {1}", ValueText(scaleFactor),
                                      ValueText(logWeightedAverage)));

  // Height over width of the screen itself (not the display), in single
  // precision, rounded to two decimals with halves to even: 1080 x 1920
  // gives 1.78 and a size of 9.612.
  const float ratio = static_cast<float>(screenHeight) / static_cast<float>(screenWidth);
  const double rounded = std::nearbyint(static_cast<double>(ratio) * 100.0) / 100.0;
  if (RootTools::MainCamera && engine::Alive(RootTools::MainCamera))
    RootTools::MainCamera->OrthographicSize = static_cast<float>(rounded * static_cast<double>(BILIE));
}
