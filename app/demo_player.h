// The demo game as `quillhost run` sees it from the host's side: what the
// game reports on the message bus (screens shown, flows answered, host
// services used), and the scripted player that plays it headless through
// the input layer, as a person would with a mouse and keyboard.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/vector3.h"

namespace quillhost {

/// Message ids the demo game and the host agree on (the script's
/// HotFixMessageSend names the same numbers).
namespace demo_messages {
inline constexpr uint16_t GameEvent = 2001;    ///< {name, detail}
inline constexpr uint16_t ServiceUsed = 2002;  ///< {service}
inline constexpr uint16_t HostSays = 3001;     ///< {text}, host to game
}  // namespace demo_messages

struct GameEvent {
  long Frame = 0;
  std::string Name;
  std::string Detail;
};

/// Listens on the bus for the game's reports; main thread only.
class DemoEvents {
 public:
  /// Registers with the bus; unregisters on destruction.
  DemoEvents();
  ~DemoEvents();
  DemoEvents(const DemoEvents&) = delete;
  DemoEvents& operator=(const DemoEvents&) = delete;

  /// The frame number stamped on the events that arrive from now on.
  void SetFrame(long frame) { m_frame = frame; }
  const std::vector<GameEvent>& Events() const { return m_events; }
  /// The first event with this name (and detail, when given) at or after
  /// the event index `from`; -1 when there is none yet.
  int Find(const std::string& name, const std::string& detail = {}, int from = 0) const;
  /// Calls of each host service, as the game counted them.
  const std::map<std::string, int>& ServicesUsed() const { return m_services; }

 private:
  class Listener;
  friend class Listener;
  std::shared_ptr<Listener> m_listener;
  long m_frame = 0;
  std::vector<GameEvent> m_events;
  std::map<std::string, int> m_services;
};

/// A screenshot taken at a moment of the player's script rather than at a
/// frame number; the callback writes it and says where it went.
using TakeShot = std::function<void(const std::string& moment)>;

/// The scripted player: a list of steps, each waiting for something the
/// game shows or reports and then acting through the input layer (pointer
/// presses and moves, typed text). One input change per frame at most, as
/// a person's hand would make them.
class DemoPlayer {
 public:
  DemoPlayer(const DemoEvents& events, TakeShot shot);

  /// After each frame: advances the script. False once it has finished.
  bool AfterFrame(long frame);
  bool Finished() const { return m_step >= m_steps.size(); }
  /// What the player is doing now, for a stalled run's message.
  std::string Doing() const;

 private:
  struct Step {
    std::string What;
    std::function<bool()> Run;  ///< true when the step is done
  };
  void Add(std::string what, std::function<bool()> run);
  void WaitFor(const std::string& name, const std::string& detail = {});
  void WaitFrames(int frames);
  void Click(const std::string& object);
  void ClickWorld(engine::Vector3 world);
  void Type(const std::string& text);
  void Drag(const std::string& object, float dx, float dy, int moveFrames, int holdFrames);
  void LongPress(const std::string& object, int frames);
  void Shot(const std::string& moment);

  const DemoEvents& m_events;
  TakeShot m_shot;
  std::vector<Step> m_steps;
  size_t m_step = 0;
  int m_tick = 0;       ///< frames spent in the current step
  int m_eventMark = 0;  ///< events before this index are already used up
  long m_frame = 0;
};

/// The screen point at the centre of a UI element found by name; false when
/// there is no such active element on a canvas.
bool ScreenCentreOf(const std::string& object, engine::Vector3& point);

}  // namespace quillhost
