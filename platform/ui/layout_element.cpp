/*
 * Reads the layout sizes of an object by letting its active elements compete, and asks for a
 * rebuild when a LayoutElement's own values change. GetSizes offers each element's values to three
 * separate Pick contests, one per size. The setters generated at the end store a value and call
 * SetDirty.
 */
#include "platform/ui/layout_element.h"

#include <algorithm>

#include "platform/engine/scene_object.h"
#include "platform/ui/layout_rebuilder.h"

namespace ui {

namespace {

// One value of one object: the highest priority with an opinion (>= 0)
// wins, and among equal priorities the largest value.
struct Pick {
  // Starts at 0 in GetSizes, which is the result when no element has an opinion. Zero itself is an
  // opinion: at priority 1 it beats 80 at priority 0, while -1 leaves the 80 standing.
  float Value;
  int Priority = -2147483647;
  void Offer(float v, int priority) {
    if (v < 0) return;
    if (priority > Priority) {
      Value = v;
      Priority = priority;
    } else if (priority == Priority && v > Value) {
      Value = v;
    }
  }
};

}  // namespace

LayoutSizes LayoutUtility::GetSizes(const engine::RectTransform& rect, int axis) {
  Pick min{0}, preferred{0}, flexible{0};
  engine::SceneObject* o = rect.GetSceneObject();
  if (o == nullptr) return {};
  for (const auto& c : o->Components()) {
    ILayoutElement* e = UIBehaviour::ActiveRolesOf(*c).Element;
    if (e == nullptr) continue;
    int p = e->LayoutPriority();
    if (axis == 0) {
      min.Offer(e->MinWidth(), p);
      preferred.Offer(e->PreferredWidth(), p);
      flexible.Offer(e->FlexibleWidth(), p);
    } else {
      min.Offer(e->MinHeight(), p);
      preferred.Offer(e->PreferredHeight(), p);
      flexible.Offer(e->FlexibleHeight(), p);
    }
  }
  // Each size may come from a different element, so preferred is raised to min: min 120 with
  // preferred 80 gives 120.
  return {min.Value, std::max(min.Value, preferred.Value), flexible.Value};
}

// One active ignorer that says yes is enough; priorities play no part. A rect without an object
// counts as ignored.
bool LayoutUtility::IgnoresLayout(const engine::RectTransform& rect) {
  engine::SceneObject* o = rect.GetSceneObject();
  if (o == nullptr) return true;
  for (const auto& c : o->Components()) {
    ILayoutIgnorer* i = UIBehaviour::ActiveRolesOf(*c).Ignorer;
    if (i != nullptr && i->IgnoreLayout()) return true;
  }
  return false;
}

LayoutElement::LayoutElement() = default;
LayoutElement::~LayoutElement() = default;

void LayoutElement::SetDirty() {
  if (auto* rect = GetRectTransform(); rect != nullptr && GetSceneObject() != nullptr)
    LayoutRebuilder::MarkLayoutForRebuild(*rect);
}

// An unchanged value returns early, so setting the same size every frame causes no rebuilds. The
// parameter takes the member's type, which must match the setter declared in the header.
#define QUILL_LAYOUT_SETTER(Name, member) \
  void LayoutElement::Set##Name(decltype(member) v) { \
    if (member == v) return;                          \
    member = v;                                       \
    SetDirty();                                       \
  }
QUILL_LAYOUT_SETTER(IgnoreLayout, m_ignoreLayout)
QUILL_LAYOUT_SETTER(MinWidth, m_minWidth)
QUILL_LAYOUT_SETTER(MinHeight, m_minHeight)
QUILL_LAYOUT_SETTER(PreferredWidth, m_preferredWidth)
QUILL_LAYOUT_SETTER(PreferredHeight, m_preferredHeight)
QUILL_LAYOUT_SETTER(FlexibleWidth, m_flexibleWidth)
QUILL_LAYOUT_SETTER(FlexibleHeight, m_flexibleHeight)
QUILL_LAYOUT_SETTER(LayoutPriority, m_layoutPriority)
#undef QUILL_LAYOUT_SETTER

}  // namespace ui
