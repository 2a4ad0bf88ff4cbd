// M_BloodImage: the fill of a health bar that crops instead of stretching.
// When the slider resizes the fill, the image shows the left part of its
// texture in proportion to the slider's value, so the bar's texture keeps
// its scale as it shortens.
#pragma once

#include <memory>

#include "platform/ui/image.h"
#include "platform/ui/slider.h"

class M_BloodImage : public ui::RawImage {
 public:
  /// The slider shown; when none is authored, the slider of this object's
  /// grandparent (slider → fill area → fill) is taken on creation.
  std::shared_ptr<ui::Slider> _BloodSlider;

 protected:
  void Awake() override;
  void OnRectTransformDimensionsChange() override;
};
