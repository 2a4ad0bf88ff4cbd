// Canvas: the root of a piece of user interface and how it reaches the
// screen. Also the engine's "canvases are about to render" step: the UI
// toolkit registers its layout and graphic rebuilds here, and the frame loop
// runs them in its canvas-rebuild step.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/vector2.h"

namespace engine {

class Camera;

enum class RenderMode {
  ScreenSpaceOverlay = 0,
  ScreenSpaceCamera = 1,
  WorldSpace = 2,
};

class Canvas : public Behaviour {
 public:
  Canvas();
  ~Canvas() override;

  engine::RenderMode RenderMode = engine::RenderMode::ScreenSpaceOverlay;
  /// The camera of a ScreenSpaceCamera canvas (and the event camera of a
  /// WorldSpace one). Without one a ScreenSpaceCamera canvas behaves as an
  /// overlay.
  std::shared_ptr<Camera> WorldCamera;
  /// Distance in front of WorldCamera at which a ScreenSpaceCamera canvas
  /// sits, in world units.
  float PlaneDistance = 100.0f;
  /// Draw order among canvases of the same sorting layer; higher on top.
  int SortingOrder = 0;
  /// Sorting layer id (see SortingLayer); 0 is "Default".
  int SortingLayerID = 0;
  /// Whether a nested canvas sorts on its own instead of with its root.
  bool OverrideSorting = false;
  /// Interface units to screen pixels; a scaler component sets it.
  float ScaleFactor = 1.0f;
  float ReferencePixelsPerUnit = 100.0f;
  bool PixelPerfect = false;
  /// The display a screen-space canvas is meant for (0 is the main one).
  /// Kept for the game's own checks: every display renders to the one
  /// frame buffer here.
  int TargetDisplay = 0;

  std::string SortingLayerName() const;
  void SetSortingLayerName(std::string_view name);

  /// No canvas above this one in the hierarchy.
  bool IsRootCanvas() const;
  /// The top-most canvas above this one (itself for a root canvas).
  std::shared_ptr<Canvas> RootCanvas() const;

  /// Screen-space canvases are sized to the screen in interface units
  /// (pixels divided by ScaleFactor).
  Vector2 ScreenSizeInUnits() const;

  // --- the rebuild step --------------------------------------------------

  /// Registers a callback for the canvas-rebuild step of every frame (runs
  /// in registration order). Returns an id for RemoveWillRenderCanvases.
  /// Callbacks are process-wide; they run in whichever engine is current.
  static int AddWillRenderCanvases(std::function<void()> callback);
  static void RemoveWillRenderCanvases(int id);
  /// Runs the rebuild callbacks now (also called by the frame loop).
  static void ForceUpdateCanvases();
  /// Makes sure the current engine runs ForceUpdateCanvases in its rebuild
  /// step; done automatically by the calls above and by every canvas that
  /// awakes, so callers rarely need it.
  static void InstallRebuildStep();

  void Awake() override;
};

}  // namespace engine
