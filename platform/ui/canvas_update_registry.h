// The canvas update registry: elements that need their layout or their
// graphics rebuilt queue themselves here, and the frame's canvas-rebuild
// step rebuilds them, layout first. A frame in which nothing queued does no
// work at all (the step returns at two empty checks).
//
// The two queues are the registry's members "m_LayoutRebuildQueue" and
// "m_GraphicRebuildQueue"; the type registry hands them out by those names
// as live CanvasElementQueue objects, so diagnostics can watch what is
// pending.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/reflect/builder.h"

namespace engine {
class Transform;
}

namespace ui {

/// The stages of one rebuild step, in the order they run.
enum class CanvasUpdate {
  Prelayout = 0,
  Layout = 1,
  PostLayout = 2,
  PreRender = 3,
  LatePreRender = 4,
  MaxUpdateValue = 5,
};

/// Something the registry can rebuild: a graphic (its mesh) or a layout
/// root (the layout below it).
class ICanvasElement {
 public:
  virtual ~ICanvasElement() = default;
  virtual void Rebuild(CanvasUpdate executing) = 0;
  /// The transform the element belongs to; null once it is gone.
  virtual engine::Transform* ElementTransform() const = 0;
  /// After every layout stage has run for all queued elements.
  virtual void LayoutComplete() {}
  /// After every graphic stage has run.
  virtual void GraphicUpdateComplete() {}
  /// Destroyed elements are dropped from the queues without a rebuild.
  virtual bool IsDestroyed() const = 0;

 private:
  friend class CanvasUpdateRegistry;
  // Whether the element is in the graphic queue: hundreds of graphics can
  // queue in one frame, and a search of the queue for each made the frame
  // quadratic in them.
  mutable bool m_inGraphicQueue = false;
};

/// A queue of distinct elements in the order they were queued.
class CanvasElementQueue {
 public:
  int Count() const { return static_cast<int>(m_items.size()); }
  /// Null when out of range.
  std::shared_ptr<ICanvasElement> Get(int index) const;
  bool Contains(const ICanvasElement* element) const;
  const std::vector<std::shared_ptr<ICanvasElement>>& Items() const { return m_items; }

 private:
  friend class CanvasUpdateRegistry;
  std::vector<std::shared_ptr<ICanvasElement>> m_items;
};

class CanvasUpdateRegistry {
 public:
  /// The process's one registry; it hooks itself into the canvas-rebuild
  /// step of the frame loop when first used.
  static CanvasUpdateRegistry& Instance();

  /// Queues an element for its layout rebuild; an element already queued,
  /// and any element while the layout stages run, are not queued again.
  /// Returns whether it was queued.
  static bool RegisterCanvasElementForLayoutRebuild(const std::shared_ptr<ICanvasElement>& element);
  /// Queues an element for its graphic rebuild; refused while the graphic
  /// stages run (the element is rebuilt in that pass or the next frame's).
  static bool RegisterCanvasElementForGraphicRebuild(const std::shared_ptr<ICanvasElement>& element);
  /// Takes an element out of both queues (a disabled or destroyed one).
  static void UnRegisterCanvasElementForRebuild(const ICanvasElement* element);
  static bool IsRebuildingLayout() { return Instance().m_performingLayoutUpdate; }
  static bool IsRebuildingGraphics() { return Instance().m_performingGraphicUpdate; }

  /// Runs the rebuild step now; the frame loop calls it in its
  /// canvas-rebuild step.
  static void PerformUpdate();

  const CanvasElementQueue& LayoutQueue() const { return *m_LayoutRebuildQueue; }
  const CanvasElementQueue& GraphicQueue() const { return *m_GraphicRebuildQueue; }

  /// Work counters, for tests and benchmarks: elements whose layout and
  /// whose graphics were rebuilt since start-up.
  std::int64_t LayoutRebuilds() const { return m_layoutRebuilds; }
  std::int64_t GraphicRebuilds() const { return m_graphicRebuilds; }

 private:
  QUILL_REFLECT_ACCESS;
  CanvasUpdateRegistry();
  void EnsureHooked();

  std::shared_ptr<CanvasElementQueue> m_LayoutRebuildQueue;
  std::shared_ptr<CanvasElementQueue> m_GraphicRebuildQueue;
  bool m_performingLayoutUpdate = false;
  bool m_performingGraphicUpdate = false;
  int m_hook = 0;
  std::int64_t m_layoutRebuilds = 0;
  std::int64_t m_graphicRebuilds = 0;
  std::vector<std::shared_ptr<ICanvasElement>> m_running;  // reused between frames
};

}  // namespace ui
