#include "platform/ui/ui_behaviour.h"

#include "platform/engine/canvas.h"
#include "platform/engine/scene_object.h"

namespace ui {

UIBehaviour::UIBehaviour() = default;
UIBehaviour::~UIBehaviour() = default;

engine::RectTransform* UIBehaviour::GetRectTransform() const {
  return dynamic_cast<engine::RectTransform*>(GetTransform());
}

bool UIBehaviour::IsDestroyed() const { return !engine::Alive(this) || GetSceneObject() == nullptr; }

std::shared_ptr<engine::Canvas> UIBehaviour::FindCanvas() const {
  for (engine::Transform* t = GetTransform(); t != nullptr; t = t->Parent()) {
    engine::SceneObject* o = t->GetSceneObject();
    if (o == nullptr) continue;
    for (const auto& c : o->Components())
      if (auto* canvas = dynamic_cast<engine::Canvas*>(c.get()); canvas && engine::Alive(canvas) && canvas->Enabled())
        return std::static_pointer_cast<engine::Canvas>(c);
  }
  return nullptr;
}

}  // namespace ui
