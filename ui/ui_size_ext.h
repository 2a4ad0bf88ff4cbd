// UISizeExt: on the background object of the first scene, fits the main
// camera to the screen's aspect ratio once, on creation, and reports the
// screen's scale against the 1080 x 1920 reference to the error log.
#pragma once

#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/sprite_renderer.h"

class UISizeExt : public engine::Behaviour {
 public:
  static constexpr float kLogBase = 2;
  /// Orthographic size per unit of height ÷ width.
  static constexpr float BILIE = 5.4f;
  static constexpr float kReferenceWidth = 1080;
  static constexpr float kReferenceHeight = 1920;

  /// The sprite renderer on the same object, found on creation.
  std::shared_ptr<engine::SpriteRenderer> _BG;

  void Awake() override;
};
