// The two overlay cameras that draw 3D and 2D effects on top of the main
// camera, and the two scene roots effects are played under. Each is made on
// first use. Main thread only.
#pragma once

#include <memory>

#include "platform/engine/camera.h"
#include "platform/engine/scene_object.h"

class EffectCameraRoot {
 public:
  /// Under the main camera, drawing only the Effect3D layer.
  static std::shared_ptr<engine::Camera> Effec3DCamera();
  /// Under the UI camera, drawing only the Effect2D layer.
  static std::shared_ptr<engine::Camera> Effec2DCamera();
  /// Under RootTools::MainScript; making it makes a new 3D camera.
  static std::shared_ptr<engine::SceneObject> Effect3DRoot();
  /// Under RootTools::MainScript; making it makes a new 2D camera first.
  static std::shared_ptr<engine::SceneObject> Effect2DRoot();

  static inline std::shared_ptr<engine::Camera> effect3DCamera;
  static inline std::shared_ptr<engine::Camera> effect2DCamera;
  static inline std::shared_ptr<engine::SceneObject> effect3DRoot;
  static inline std::shared_ptr<engine::SceneObject> effect2DRoot;

 private:
  static void Make3DCamera();
  static void Make2DCamera();
};
