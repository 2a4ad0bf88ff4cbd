#include "ui/m_blood_image.h"

#include "platform/engine/rect.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"

void M_BloodImage::Awake() {
  RawImage::Awake();
  if (_BloodSlider) return;
  engine::Transform* parent = GetTransform() != nullptr ? GetTransform()->Parent() : nullptr;
  engine::Transform* grandparent = parent != nullptr ? parent->Parent() : nullptr;
  if (grandparent != nullptr && grandparent->GetSceneObject() != nullptr)
    _BloodSlider = grandparent->GetSceneObject()->GetComponent<ui::Slider>();
}

void M_BloodImage::OnRectTransformDimensionsChange() {
  RawImage::OnRectTransformDimensionsChange();
  // The share of the slider's range, which is the value itself for the
  // usual 0..1 bar; a bar over hit points (0..500) crops the same way
  // instead of repeating its texture.
  if (_BloodSlider && engine::Alive(_BloodSlider)) SetUvRect(engine::Rect(0, 0, _BloodSlider->NormalizedValue(), 1));
}
