// The layout rebuilder: a queued layout root. Its rebuild asks every layout
// element below the root for its sizes (children before parents), then lets
// every controller set rects (parents before children), horizontally first,
// then vertically.
#pragma once

#include <memory>

#include "platform/engine/transform.h"
#include "platform/ui/canvas_update_registry.h"

namespace ui {

class LayoutRebuilder final : public ICanvasElement {
 public:
  explicit LayoutRebuilder(engine::RectTransform& root);

  /// Queues the layout root above `rect` for a rebuild: the top-most
  /// ancestor reached through enabled layout groups, or `rect` itself when
  /// it controls its own layout. Nothing is queued when no controller would
  /// act.
  static void MarkLayoutForRebuild(engine::RectTransform& rect);
  /// Lays out the rect and everything below it now.
  static void ForceRebuildLayoutImmediate(engine::RectTransform& rect);

  void Rebuild(CanvasUpdate executing) override;
  engine::Transform* ElementTransform() const override;
  bool IsDestroyed() const override;

 private:
  std::weak_ptr<engine::Object> m_root;
  engine::RectTransform* m_rect;
};

}  // namespace ui
