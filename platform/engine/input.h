// Input state. The engine is headless and reads no device: the app and tests
// set the state, and readers see it as they would see a device's. A press or
// release set between frames counts for the next frame ("Down"/"Up" are true
// during that frame only); one set inside a frame counts for the current one.
// Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"

namespace engine {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int FingerId = 0;
  /// Screen pixels, origin bottom left.
  Vector2 Position;
  Vector2 DeltaPosition;
  TouchPhase Phase = TouchPhase::Began;
  int TapCount = 1;
};

struct Input {
  /// Whether more than one touch is reported; off by default. While off,
  /// TouchCount is at most 1 and GetTouch sees the first touch only.
  static bool MultiTouchEnabled();
  static void SetMultiTouchEnabled(bool enabled);
  static bool TouchSupported();
  static int TouchCount();
  /// Throws std::out_of_range for an index outside [0, TouchCount()).
  static Touch GetTouch(int index);

  /// Screen pixels, origin bottom left; z is always 0.
  static Vector3 MousePosition();
  /// Button 0 is the primary button, 1 the secondary, 2 the middle one.
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);

  /// Keys by name ("Escape", "Space", "A"); names are compared exactly.
  static bool GetKey(std::string_view key);
  static bool GetKeyDown(std::string_view key);
  static bool GetKeyUp(std::string_view key);
  /// The scroll wheel's movement for the current frame (y up, in lines);
  /// zero in frames without scrolling.
  static Vector2 MouseScrollDelta();
  /// Any key or mouse button held.
  static bool AnyKey();
  /// UTF-8 text typed for the current frame ("\b" for a backspace, "\n"
  /// for return), empty in frames without typing.
  static std::string InputString();

  // --- setting the state ---------------------------------------------------
  static void SetTouchSupported(bool supported);
  static void SetTouches(std::vector<Touch> touches);
  static void SetMousePosition(Vector3 position);
  static void SetMouseButton(int button, bool held);
  static void SetKey(std::string_view key, bool held);
  /// Types UTF-8 text; like a press, it counts for the next frame when typed
  /// between frames and for the current one inside a frame. Text typed
  /// twice for the same frame is joined.
  static void TypeText(std::string_view utf8);
  /// Scrolls the wheel; counts for one frame like a press, and scrolls set
  /// for the same frame add up.
  static void SetMouseScrollDelta(Vector2 delta);
  /// Back to no touches, no buttons or keys held, the mouse at the origin,
  /// multi-touch off, touch supported.
  static void ResetForTests();
};

}  // namespace engine
