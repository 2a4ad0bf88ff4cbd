// Layer numbers and masks, sorting-layer and tag names, and direct control
// of the UI camera's culling mask and of the main camera's placement. The
// names come from the project's settings. Main thread only.
#pragma once

#include <string>

class AppLayers {
 public:
  // Layer numbers, except RayEntity and Role, which are layer masks. Every
  // field is 0 until InitLayers runs.
  static inline int UI = 0;
  static inline int HideUI = 0;
  static inline int Effect3D = 0;
  static inline int Default = 0;
  static inline int Effect2D = 0;
  static inline int Entity = 0;
  /// The layer number of "Role".
  static inline int NameRole = 0;
  /// The mask of the layer "Entity".
  static inline int RayEntity = 0;
  /// The mask of the layer "Role".
  static inline int Role = 0;

  /// Reads the numbers from the project's layers; called once by script
  /// code at start-up. A layer name the project lacks gives -1 (mask 0).
  static void InitLayers();
};

/// Sorting-layer names.
class AppSortLayers {
 public:
  static inline const std::string Default = "Default";
  static inline const std::string Hud = "Hud";
  static inline const std::string Role = "Role";
};

/// Object tags.
class AppTag {
 public:
  static inline std::string Ball = "Ball";
  static inline std::string Obstacle = "Obstacle";
};

/// The UI camera's (UIRoot::UICamera) culling mask, changed by arithmetic:
/// adding a layer that is already in the mask carries into other bits, and
/// removing the same mask afterwards restores the mask. Both throw
/// HotDll::Core::MissingObjectError before UIRoot::InitUIRoot found a camera.
class LayerUtil {
 public:
  static void UICameraAddLayer(int mask);
  static void UICameraRemoveLayer(int mask);
};

/// Placement of the main camera (RootTools::MainCamera); rotations are Euler
/// angles in degrees. Each throws HotDll::Core::MissingObjectError before
/// RootTools::InitMain found the camera.
class CameraMgr {
 public:
  static void SetPosition(float x, float y, float z);
  static void SetlocalPosition(float x, float y, float z);
  static void SetRotation(float x, float y, float z);
  static void SetLocalRotation(float x, float y, float z);
};
