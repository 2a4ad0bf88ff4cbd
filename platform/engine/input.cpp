/*
 * Keeps the input state of the program in one shared record: the platform side writes it through
 * the setters, and game code reads it through the getters. Buttons, typed text and scrolling carry
 * the number of the frame they belong to, so nothing has to be cleared when a frame ends; a getter
 * compares that number with the current frame. Touches and the mouse position have no such number
 * and stay until they are set again. At the end the types are registered for reflection.
 */
#include "platform/engine/input.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "platform/engine/detail/engine_state.h"
#include "platform/reflect/builder.h"

namespace engine {

namespace {

// A held switch remembers the frame in which it last changed, which is all
// that Down and Up need.
struct Switch {
  std::string Name;
  bool Held = false;
  // -1 stands for no change yet, and is no frame that FrameOfChange assigns in normal counting.
  std::int64_t ChangedIn = -1;
};

struct InputState {
  bool MultiTouch = false;
  bool TouchSupported = true;
  std::vector<Touch> Touches;
  Vector3 Mouse;
  std::vector<Switch> Switches;  // mouse buttons as "mouse 0", ..., then keys
  std::string Typed;             // text typed for frame TypedIn
  std::int64_t TypedIn = -1;
  Vector2 Scroll;                // scrolled for frame ScrolledIn
  std::int64_t ScrolledIn = -1;
};

// Created on first use, so input can be set before other parts of the engine exist.
InputState& State() {
  static InputState s;
  return s;
}

std::int64_t CurrentFrame() {
  detail::EngineState* s = detail::CurrentState();
  return s ? s->Frame : 0;
}

// The frame in which a change made now is seen.
std::int64_t FrameOfChange() {
  detail::EngineState* s = detail::CurrentState();
  if (s == nullptr) return 0;
  // Between frames a change counts for the next one: after frame 7 it is marked 8, so code running
  // in frame 8 sees it. During frame 7 it is marked 7 and shows for the rest of that frame.
  return s->InFrame ? s->Frame : s->Frame + 1;
}

// Buttons share the list with keys, so GetKey("mouse 0") reads button 0, and AnyKey also reports
// held mouse buttons.
std::string MouseName(int button) { return "mouse " + std::to_string(button); }

// The pointer leads into the vector and may dangle once SetSwitch adds an entry, so use it at
// once. Null means the name was never pressed.
const Switch* FindSwitch(std::string_view name) {
  for (const Switch& s : State().Switches)
    if (s.Name == name) return &s;
  return nullptr;
}

void SetSwitch(std::string_view name, bool held) {
  auto& list = State().Switches;
  auto it = std::find_if(list.begin(), list.end(), [&](const Switch& s) { return s.Name == name; });
  if (it == list.end()) {
    if (!held) return;
    // Added as released, so that the code below sees a change and records its frame.
    list.push_back({std::string(name), false, -1});
    it = list.end() - 1;
  }
  // Repeated reports of the same state keep the old frame; otherwise a key that is held down would
  // count as newly pressed again.
  if (it->Held == held) return;
  it->Held = held;
  it->ChangedIn = FrameOfChange();
}

bool Held(std::string_view name) {
  const Switch* s = FindSwitch(name);
  return s && s->Held;
}

bool ChangedNowTo(std::string_view name, bool held) {
  const Switch* s = FindSwitch(name);
  return s && s->Held == held && s->ChangedIn == CurrentFrame();
}

}  // namespace

bool Input::MultiTouchEnabled() { return State().MultiTouch; }
void Input::SetMultiTouchEnabled(bool enabled) { State().MultiTouch = enabled; }
bool Input::TouchSupported() { return State().TouchSupported; }
void Input::SetTouchSupported(bool supported) { State().TouchSupported = supported; }

int Input::TouchCount() {
  const InputState& s = State();
  // The cap keeps the size well within int. With three touches stored, the count is 3 with
  // multi-touch on and 1 with it off.
  int all = static_cast<int>(std::min<std::size_t>(s.Touches.size(), 1000));
  return s.MultiTouch ? all : std::min(all, 1);
}

Touch Input::GetTouch(int index) {
  // Checks against TouchCount, not the stored list, so with multi-touch off index 1 throws even if
  // more touches are stored.
  if (index < 0 || index >= TouchCount())
    throw std::out_of_range("Input::GetTouch: index " + std::to_string(index) +
                            " is out of range (touch count " + std::to_string(TouchCount()) + ")");
  return State().Touches[static_cast<std::size_t>(index)];
}

void Input::SetTouches(std::vector<Touch> touches) { State().Touches = std::move(touches); }

Vector3 Input::MousePosition() { return State().Mouse; }
// Drops the given z; the stored position always has z 0.
void Input::SetMousePosition(Vector3 position) { State().Mouse = {position.x, position.y, 0.0f}; }

bool Input::GetMouseButton(int button) { return Held(MouseName(button)); }
bool Input::GetMouseButtonDown(int button) { return ChangedNowTo(MouseName(button), true); }
bool Input::GetMouseButtonUp(int button) { return ChangedNowTo(MouseName(button), false); }
void Input::SetMouseButton(int button, bool held) { SetSwitch(MouseName(button), held); }

bool Input::GetKey(std::string_view key) { return Held(key); }
bool Input::GetKeyDown(std::string_view key) { return ChangedNowTo(key, true); }
bool Input::GetKeyUp(std::string_view key) { return ChangedNowTo(key, false); }
void Input::SetKey(std::string_view key, bool held) { SetSwitch(key, held); }

bool Input::AnyKey() {
  const auto& list = State().Switches;
  return std::any_of(list.begin(), list.end(), [](const Switch& s) { return s.Held; });
}

std::string Input::InputString() {
  const InputState& s = State();
  // Old text may still be stored, but is hidden as soon as the frame number moves on.
  return s.TypedIn == CurrentFrame() ? s.Typed : std::string();
}

void Input::TypeText(std::string_view utf8) {
  InputState& s = State();
  std::int64_t frame = FrameOfChange();
  // Text for the same frame adds up, "a" and then "b" giving "ab"; the first text for another
  // frame discards what was there.
  if (s.TypedIn != frame) s.Typed.clear();
  s.Typed.append(utf8);
  s.TypedIn = frame;
}

Vector2 Input::MouseScrollDelta() {
  const InputState& s = State();
  return s.ScrolledIn == CurrentFrame() ? s.Scroll : Vector2{};
}

void Input::SetMouseScrollDelta(Vector2 delta) {
  InputState& s = State();
  std::int64_t frame = FrameOfChange();
  // Works like typed text: two deltas of (0, 1) for one frame give (0, 2), and a new frame starts
  // from zero.
  if (s.ScrolledIn != frame) s.Scroll = {};
  s.Scroll = s.Scroll + delta;
  s.ScrolledIn = frame;
}

void Input::ResetForTests() { State() = InputState{}; }

}  // namespace engine

QUILL_REFLECT(engine::TouchPhase, "Engine.TouchPhase") {
  using engine::TouchPhase;
  t.Value("Began", TouchPhase::Began);
  t.Value("Moved", TouchPhase::Moved);
  t.Value("Stationary", TouchPhase::Stationary);
  t.Value("Ended", TouchPhase::Ended);
  t.Value("Canceled", TouchPhase::Canceled);
}

QUILL_REFLECT(engine::Touch, "Engine.Touch") {
  using engine::Touch;
  t.ValueType();
  t.Constructor<>();
  t.Field("FingerId", &Touch::FingerId);
  t.Field("Position", &Touch::Position);
  t.Field("DeltaPosition", &Touch::DeltaPosition);
  t.Field("Phase", &Touch::Phase);
  t.Field("TapCount", &Touch::TapCount);
}

QUILL_REFLECT(engine::Input, "Engine.Input") {
  using engine::Input;
  t.Static();
  // The only property registered with a setter; the others can be read through reflection but not
  // changed.
  t.StaticProperty("MultiTouchEnabled", &Input::MultiTouchEnabled, &Input::SetMultiTouchEnabled);
  t.StaticProperty("TouchSupported", &Input::TouchSupported);
  t.StaticProperty("TouchCount", &Input::TouchCount);
  t.StaticProperty("MousePosition", &Input::MousePosition);
  t.StaticProperty("AnyKey", &Input::AnyKey);
  t.StaticProperty("InputString", &Input::InputString);
  t.StaticProperty("MouseScrollDelta", &Input::MouseScrollDelta);
  t.StaticMethod("GetTouch", &Input::GetTouch);
  t.StaticMethod("GetMouseButton", &Input::GetMouseButton);
  t.StaticMethod("GetMouseButtonDown", &Input::GetMouseButtonDown);
  t.StaticMethod("GetMouseButtonUp", &Input::GetMouseButtonUp);
  // The lambdas take an owned string for the reflected call; it lives until the lookup returns,
  // which is as long as the string_view is needed.
  t.StaticMethod("GetKey", [](std::string key) { return Input::GetKey(key); });
  t.StaticMethod("GetKeyDown", [](std::string key) { return Input::GetKeyDown(key); });
  t.StaticMethod("GetKeyUp", [](std::string key) { return Input::GetKeyUp(key); });
}
