// UIRebuildLogger: a diagnostic that names, every frame, the UI elements
// waiting for a layout or graphic rebuild and the canvas whose mesh they
// make the engine rebuild. It reads the toolkit's two pending queues through
// the type registry ("m_LayoutRebuildQueue", "m_GraphicRebuildQueue" of
// Engine.CanvasUpdateRegistry), as live views, never copies.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/component.h"
#include "platform/ui/canvas_update_registry.h"

class UIRebuildLogger : public engine::Behaviour {
 public:
  /// The logger runs only while on.
  bool m_Open = false;
  /// On: a frame's lines go to the log as one entry headed by the frame
  /// count; off: each line is written at once.
  bool m_FrameMode = false;

  std::shared_ptr<ui::CanvasElementQueue> m_LayoutRebuildQueue;
  std::shared_ptr<ui::CanvasElementQueue> m_GraphicRebuildQueue;
  /// The frame's gathered lines in frame mode.
  std::string sb;

  void Awake() override;
  /// Late in the frame, right before the canvas-rebuild step, so the queues
  /// hold everything this frame's rebuild will do.
  void LateUpdate() override;

 private:
  void Report(const ui::CanvasElementQueue& queue, bool skipDebugFps);
};
