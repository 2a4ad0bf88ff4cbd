// The handler interfaces a component implements to receive events, and the
// helpers that deliver them: to the components of one object, or to the
// first object at or above a target that has a handler.
#pragma once

#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"
#include "platform/ui/event_data.h"

namespace ui {

class IEventSystemHandler {
 public:
  virtual ~IEventSystemHandler() = default;
};

#define QUILL_UI_HANDLER(Interface, Method, Data)  \
  class Interface : public virtual IEventSystemHandler { \
   public:                                            \
    virtual void Method(Data& eventData) = 0;         \
  };
QUILL_UI_HANDLER(IPointerEnterHandler, OnPointerEnter, PointerEventData)
QUILL_UI_HANDLER(IPointerExitHandler, OnPointerExit, PointerEventData)
QUILL_UI_HANDLER(IPointerDownHandler, OnPointerDown, PointerEventData)
QUILL_UI_HANDLER(IPointerUpHandler, OnPointerUp, PointerEventData)
QUILL_UI_HANDLER(IPointerClickHandler, OnPointerClick, PointerEventData)
QUILL_UI_HANDLER(IInitializePotentialDragHandler, OnInitializePotentialDrag, PointerEventData)
QUILL_UI_HANDLER(IBeginDragHandler, OnBeginDrag, PointerEventData)
QUILL_UI_HANDLER(IDragHandler, OnDrag, PointerEventData)
QUILL_UI_HANDLER(IEndDragHandler, OnEndDrag, PointerEventData)
QUILL_UI_HANDLER(IDropHandler, OnDrop, PointerEventData)
QUILL_UI_HANDLER(IScrollHandler, OnScroll, PointerEventData)
QUILL_UI_HANDLER(ISelectHandler, OnSelect, BaseEventData)
QUILL_UI_HANDLER(IDeselectHandler, OnDeselect, BaseEventData)
QUILL_UI_HANDLER(IUpdateSelectedHandler, OnUpdateSelected, BaseEventData)
#undef QUILL_UI_HANDLER

struct ExecuteEvents {
  /// Whether a component handles H now: it is one, and if it is a behaviour
  /// it is enabled on an active object.
  template <class H>
  static H* Handler(const std::shared_ptr<engine::Component>& c) {
    auto* h = dynamic_cast<H*>(c.get());
    if (h == nullptr || !engine::Alive(c)) return nullptr;
    if (auto* b = dynamic_cast<engine::Behaviour*>(c.get()); b != nullptr && !b->IsActiveAndEnabled()) return nullptr;
    return h;
  }
  template <class H>
  static bool CanHandle(const engine::SceneObject* target) {
    if (target == nullptr) return false;
    for (const auto& c : target->Components())
      if (Handler<H>(c) != nullptr) return true;
    return false;
  }
  /// Calls `fn` on every handler of `target` in component order. A handler
  /// may destroy objects: the list is walked by index over a stable copy of
  /// the owning pointers. Returns whether any handler ran.
  template <class H, class Data>
  static bool Execute(const std::shared_ptr<engine::SceneObject>& target, Data& data, void (H::*fn)(Data&)) {
    if (target == nullptr || !engine::Alive(target)) return false;
    bool any = false;
    const auto& components = target->Components();
    for (std::size_t i = 0; i < components.size(); ++i) {
      std::shared_ptr<engine::Component> keep = components[i];
      if (H* h = Handler<H>(keep)) {
        (h->*fn)(data);
        any = true;
      }
    }
    return any;
  }
  /// The first object at or above `root` that handles H; null when none.
  template <class H>
  static std::shared_ptr<engine::SceneObject> GetEventHandler(const std::shared_ptr<engine::SceneObject>& root) {
    if (root == nullptr) return nullptr;
    for (engine::Transform* t = root->GetTransform(); t != nullptr; t = t->Parent()) {
      engine::SceneObject* o = t->GetSceneObject();
      if (o != nullptr && CanHandle<H>(o)) return o->Shared();
    }
    return nullptr;
  }
  /// Delivers to the first object at or above `root` that handles H and
  /// returns it (null when none did).
  template <class H, class Data>
  static std::shared_ptr<engine::SceneObject> ExecuteHierarchy(const std::shared_ptr<engine::SceneObject>& root,
                                                               Data& data, void (H::*fn)(Data&)) {
    auto target = GetEventHandler<H>(root);
    if (target != nullptr) Execute(target, data, fn);
    return target;
  }
};

}  // namespace ui
