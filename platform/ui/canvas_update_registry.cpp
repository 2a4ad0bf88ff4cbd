/*
 * Collects elements that need a rebuild in two queues and works them off in one pass per
 * PerformUpdate call, layout before graphics. Registering only queues; the work happens when the
 * canvas hook calls PerformUpdate. Each pass copies its queue to m_running and iterates over the
 * copy, while a flag refuses new entries to that same queue until the pass ends.
 */
#include "platform/ui/canvas_update_registry.h"

#include <algorithm>
#include <exception>

#include "platform/engine/canvas.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/ui/canvas_space.h"

namespace ui {

namespace {

int ParentCount(const engine::Transform* t) {
  int count = 0;
  for (const engine::Transform* p = t ? t->Parent() : nullptr; p != nullptr; p = p->Parent()) ++count;
  return count;
}

// Also asked again before every Rebuild call, because an earlier element's rebuild can destroy a
// later one.
bool Invalid(const std::shared_ptr<ICanvasElement>& e) {
  return e == nullptr || e->IsDestroyed() || e->ElementTransform() == nullptr;
}

// One element's failure must not stop the others or the frame.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    engine::Debug::LogError(e.what());
  }
}

}  // namespace

std::shared_ptr<ICanvasElement> CanvasElementQueue::Get(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return m_items[static_cast<std::size_t>(index)];
}

bool CanvasElementQueue::Contains(const ICanvasElement* element) const {
  return std::any_of(m_items.begin(), m_items.end(), [&](const auto& e) { return e.get() == element; });
}

CanvasUpdateRegistry::CanvasUpdateRegistry()
    : m_LayoutRebuildQueue(std::make_shared<CanvasElementQueue>()),
      m_GraphicRebuildQueue(std::make_shared<CanvasElementQueue>()) {}

CanvasUpdateRegistry& CanvasUpdateRegistry::Instance() {
  static CanvasUpdateRegistry* registry = new CanvasUpdateRegistry();  // lives as long as the process
  registry->EnsureHooked();
  return *registry;
}

void CanvasUpdateRegistry::EnsureHooked() {
  // Zero means not hooked yet, so the callback is added once however often Instance() is called.
  if (m_hook == 0) m_hook = engine::Canvas::AddWillRenderCanvases([] { PerformUpdate(); });
  else engine::Canvas::InstallRebuildStep();
}

bool CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(const std::shared_ptr<ICanvasElement>& element) {
  CanvasUpdateRegistry& r = Instance();
  if (element == nullptr || r.m_performingLayoutUpdate) return false;
  auto& items = r.m_LayoutRebuildQueue->m_items;
  // Layout roots are compared by their transform: two rebuilders of the
  // same root are one job.
  engine::Transform* t = element->ElementTransform();
  // A null transform matches nothing, so an element without one is compared by address only.
  for (const auto& e : items)
    if (e.get() == element.get() || (t != nullptr && e->ElementTransform() == t)) return false;
  items.push_back(element);
  return true;
}

bool CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(const std::shared_ptr<ICanvasElement>& element) {
  CanvasUpdateRegistry& r = Instance();
  if (element == nullptr || r.m_performingGraphicUpdate) return false;
  if (element->m_inGraphicQueue) return false;
  r.m_GraphicRebuildQueue->m_items.push_back(element);
  // The flag stands in for a search of the queue and must change together with it: set while it is
  // true, the element cannot be queued again.
  element->m_inGraphicQueue = true;
  return true;
}

// Safe to call from inside a rebuild, as the running pass iterates over m_running. An element
// dropped that way still gets its remaining stages unless it has become invalid.
void CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(const ICanvasElement* element) {
  CanvasUpdateRegistry& r = Instance();
  auto drop = [element](std::vector<std::shared_ptr<ICanvasElement>>& items) {
    items.erase(std::remove_if(items.begin(), items.end(), [&](const auto& e) { return e.get() == element; }),
                items.end());
  };
  drop(r.m_LayoutRebuildQueue->m_items);
  // Graphics that were never queued, the usual case when one is disabled,
  // skip the search.
  if (element != nullptr && element->m_inGraphicQueue) {
    drop(r.m_GraphicRebuildQueue->m_items);
    element->m_inGraphicQueue = false;
  }
}

void CanvasUpdateRegistry::PerformUpdate() {
  CanvasUpdateRegistry& r = Instance();
  // Canvases are placed first so that layouts work with the current canvas size.
  PlaceScreenSpaceCanvases();
  auto& layout = r.m_LayoutRebuildQueue->m_items;
  if (!layout.empty()) {
    // The queue stays visible while it runs; elements are taken off it
    // only once every stage is done.
    r.m_performingLayoutUpdate = true;
    layout.erase(std::remove_if(layout.begin(), layout.end(), Invalid), layout.end());
    // Parents lay out before their children, in queue order otherwise. A
    // short queue, the usual case, is sorted in place: stable_sort takes a
    // buffer from the heap on every call.
    auto shallower = [](const auto& a, const auto& b) {
      return ParentCount(a->ElementTransform()) < ParentCount(b->ElementTransform());
    };
    if (layout.size() > 32) {
      std::stable_sort(layout.begin(), layout.end(), shallower);
    } else {
      // Insertion sort that swaps only when strictly shallower, so equal depths keep their queue
      // order. Depths 2, 0, 1 become 0, 2, 1 and then 0, 1, 2.
      for (std::size_t i = 1; i < layout.size(); ++i)
        for (std::size_t j = i; j > 0 && shallower(layout[j], layout[j - 1]); --j) std::swap(layout[j], layout[j - 1]);
    }
    // The copy shares ownership, so no element is freed halfway through the pass.
    r.m_running.assign(layout.begin(), layout.end());
    // Stages form the outer loop: every element finishes one stage before any starts the next.
    for (int stage = 0; stage <= static_cast<int>(CanvasUpdate::PostLayout); ++stage)
      for (const auto& e : r.m_running)
        if (!Invalid(e)) Guarded([&] { e->Rebuild(static_cast<CanvasUpdate>(stage)); });
    for (const auto& e : r.m_running) Guarded([&] { e->LayoutComplete(); });
    r.m_layoutRebuilds += static_cast<std::int64_t>(r.m_running.size());
    r.m_running.clear();
    // Nothing queued is lost here, since registrations were refused during the whole pass.
    layout.clear();
    r.m_performingLayoutUpdate = false;
  }
  // Read after the layout pass, so graphics queued by a layout are rebuilt in this same call. A
  // layout queued by a graphic rebuild waits for the next one.
  auto& graphics = r.m_GraphicRebuildQueue->m_items;
  if (!graphics.empty()) {
    r.m_performingGraphicUpdate = true;
    r.m_running.assign(graphics.begin(), graphics.end());
    // Runs stages 3 and 4; MaxUpdateValue is only the end mark.
    for (int stage = static_cast<int>(CanvasUpdate::PreRender); stage < static_cast<int>(CanvasUpdate::MaxUpdateValue);
         ++stage)
      for (const auto& e : r.m_running)
        if (!Invalid(e)) Guarded([&] { e->Rebuild(static_cast<CanvasUpdate>(stage)); });
    for (const auto& e : r.m_running) Guarded([&] { e->GraphicUpdateComplete(); });
    r.m_graphicRebuilds += static_cast<std::int64_t>(r.m_running.size());
    r.m_running.clear();
    // Elements unregistered during the pass are no longer in this queue and had their flag reset
    // then.
    for (const auto& e : graphics) e->m_inGraphicQueue = false;
    graphics.clear();
    r.m_performingGraphicUpdate = false;
  }
}

}  // namespace ui
