// The scene roots that script code builds once the game runs: the root of
// the first scene with its main camera and the pool parents (RootTools), the
// UI camera, canvas and per-order UI layers (UIRoot), and two shared audio
// sources (AudioSourRoot). Other subsystems read the references kept here;
// they are never cleared. Main thread only.
//
// A missing scene object raises HotDll::Core::MissingObjectError with the
// text script code sees.
#pragma once

#include <map>
#include <memory>

namespace engine {
class AudioSource;
class Camera;
class Canvas;
class RectTransform;
class SceneObject;
}  // namespace engine

class RootTools {
 public:
  /// The scene object "MainScript" of the first scene.
  static inline std::shared_ptr<engine::SceneObject> MainScript;
  /// The camera on its child "Main Camera" (null if that child has none).
  static inline std::shared_ptr<engine::Camera> MainCamera;
  /// Unnamed empty objects: Pool under the root, ActivePool and ResetPool
  /// under Pool. Pooled instances are shown and parked under them.
  static inline std::shared_ptr<engine::SceneObject> Pool;
  static inline std::shared_ptr<engine::SceneObject> ActivePool;
  static inline std::shared_ptr<engine::SceneObject> ResetPool;

  /// InitMain, UIRoot::InitUIRoot, AudioSourRoot::InitAuioSour, in order.
  static void InitRoot();
  /// Finds the root and its main camera, makes the root persistent and
  /// creates the pool parents.
  static void InitMain();
  static void CreatePool();
};

class UIRoot {
 public:
  /// The layer object of each order that SetParent has seen.
  static inline std::map<int, std::shared_ptr<engine::SceneObject>> m_UIOrders;
  /// The scene object "UIRoot".
  static inline std::shared_ptr<engine::SceneObject> Root;
  /// The canvas on its child "Canvas", and that child's rectangle.
  static inline std::shared_ptr<engine::Canvas> UICanvas;
  static inline std::shared_ptr<engine::RectTransform> UICanvasRect;
  /// The camera on its child "UI Camera"; null when there is none.
  static inline std::shared_ptr<engine::Camera> UICamera;

  static void InitUIRoot();
  /// Puts a UI element into the layer of `order` (made on first use, placed
  /// among the layers in ascending order so higher orders draw on top),
  /// sized to the canvas at scale one.
  static void SetParent(engine::RectTransform& element, int order);
  /// How many known orders are smaller than `order`: the sibling index of a
  /// new layer of that order under the canvas.
  static int SelectPos(int order);
};

class AudioSourRoot {
 public:
  /// Two sources on unnamed objects under RootTools::MainScript; neither
  /// plays on creation or loops.
  static inline std::shared_ptr<engine::AudioSource> AudioSour;
  static inline std::shared_ptr<engine::AudioSource> AudioShot;

  /// InitAudioSource, then InitAudioShot.
  static void InitAuioSour();
  static void InitAudioSource();
  static void InitAudioShot();
};
