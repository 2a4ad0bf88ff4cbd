/*
 * Records what the game reports on the message bus and plays the game from a queued list of steps.
 * The listener turns messages into events stamped with the frame last given to SetFrame, so the
 * host sets it before stepping the engine. The player's constructor only queues steps; AfterFrame
 * calls the current one once a frame until it returns true. Steps that press the pointer do so on
 * tick 0 and let go on a later tick. An index into the recorded events links the two halves: waits
 * look only at events not yet used up.
 */
#include "app/demo_player.h"

#include <cstdio>

#include "core/message_ctrl.h"
#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/input.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"
#include "platform/ui/ui.h"

namespace quillhost {

namespace {

// A missing value gives an empty string, so a message sent without a detail is still recorded;
// kinds other than strings are turned into text by Describe.
std::string TextAt(std::span<const reflect::Value> objs, size_t index) {
  if (index >= objs.size()) return {};
  const reflect::Value& v = objs[index];
  return v.GetKind() == reflect::Kind::String ? v.AsString() : v.Describe();
}

}  // namespace

class DemoEvents::Listener final : public IEventLister {
 public:
  explicit Listener(DemoEvents& owner) : m_owner(&owner) {}
  std::vector<uint16_t> msgIds() const override { return {demo_messages::GameEvent, demo_messages::ServiceUsed}; }
  void RegistEventListen(const std::shared_ptr<IEventLister>& listener) override {
    MessageCtrl::Instance().RegisterEvent(listener, msgIds());
  }
  void UnRegistEventListen(const std::shared_ptr<IEventLister>& listener) override {
    const std::vector<uint16_t> ids = msgIds();
    MessageCtrl::Instance().UnRegistEventListen(listener, std::span<const uint16_t>(ids));
  }
  void ProcessEvent(const MessageBody& message) override {
    if (m_owner == nullptr) return;
    const auto objs = message.Objs();
    if (message.msgId == demo_messages::GameEvent) {
      m_owner->m_events.push_back({m_owner->m_frame, TextAt(objs, 0), TextAt(objs, 1)});
    } else if (message.msgId == demo_messages::ServiceUsed) {
      ++m_owner->m_services[TextAt(objs, 0)];
    }
  }
  DemoEvents* m_owner;
};

DemoEvents::DemoEvents() : m_listener(std::make_shared<Listener>(*this)) { m_listener->RegistEventListen(m_listener); }

DemoEvents::~DemoEvents() {
  // Cleared first: the listener is shared and may outlive this object, and ProcessEvent returns
  // early once the owner is null.
  m_listener->m_owner = nullptr;
  m_listener->UnRegistEventListen(m_listener);
}

int DemoEvents::Find(const std::string& name, const std::string& detail, int from) const {
  for (size_t i = static_cast<size_t>(std::max(from, 0)); i < m_events.size(); ++i) {
    if (m_events[i].Name == name && (detail.empty() || m_events[i].Detail == detail)) return static_cast<int>(i);
  }
  return -1;
}

bool ScreenCentreOf(const std::string& name, engine::Vector3& point) {
  auto object = engine::SceneObject::Find(name);
  if (!object || !object->ActiveInHierarchy()) return false;
  auto rect = object->GetComponent<engine::RectTransform>();
  std::shared_ptr<engine::Canvas> canvas;
  // The canvas comes from the first graphic, on the object or below it, that has one; an object
  // with no such graphic counts as not there yet.
  for (const auto& graphic : object->GetComponentsInChildren<ui::Graphic>(false)) {
    if ((canvas = graphic->GetCanvas())) break;
  }
  if (!rect || !canvas) return false;
  const engine::Vector2 centre = ui::ScreenRectOf(*canvas, *rect).Center();
  point = {centre.x, centre.y, 0};
  return true;
}

DemoPlayer::DemoPlayer(const DemoEvents& events, TakeShot shot) : m_events(events), m_shot(std::move(shot)) {
  // The lobby: log in at the store, fill in and send the identity form,
  // watch an ad for gold, scroll the shop and tap an item, switch the sound
  // off on the settings tab (a saved setting), go back to the shop tab and
  // start a battle.
  WaitFor("screen", "lobby");
  WaitFrames(20);
  Click("LoginButton");
  WaitFor("profile");
  Click("NameInput");
  Type("张三");
  Click("IdInput");
  Type("11010119900307001X");
  Click("VerifyButton");
  WaitFor("identity");
  Click("AdButton");
  WaitFor("ad");
  Drag("ItemList", 0, 70, 12, 2);
  Click("ItemList");
  Click("SettingsTab");
  Click("SoundToggle");
  Click("ShopTab");
  WaitFrames(30);
  Shot("lobby");
  Click("StartButton");
  // The battle: steer with the joystick, send the hero around the wall
  // with a click, hold the skill button, and wait for the outcome.
  WaitFor("screen", "battle");
  WaitFrames(30);
  Drag("Joystick", 60, 30, 10, 40);
  ClickWorld({-3.0f, 1.5f, 0.0f});
  WaitFrames(150);
  LongPress("SkillButton", 50);
  WaitFrames(30);
  Shot("battle");
  WaitFor("screen", "result");
  WaitFrames(20);
  Shot("result");
  Click("BackButton");
  WaitFor("screen", "lobby");
  WaitFrames(10);
  Click("QuitButton");
}

// Steps capture `this`, so a player must stay at the address where it was built; a copy's steps
// would still drive the original.
void DemoPlayer::Add(std::string what, std::function<bool()> run) { m_steps.push_back({std::move(what), std::move(run)}); }

void DemoPlayer::WaitFor(const std::string& name, const std::string& detail) {
  Add("waiting for " + name + (detail.empty() ? "" : " " + detail), [this, name, detail] {
    const int at = m_events.Find(name, detail, m_eventMark);
    if (at < 0) return false;
    // Everything up to the match is used up. A match at index 4 sets the mark to 5, so the second
    // wait for the lobby needs a new report, and waits must follow the order in which the game
    // reports.
    m_eventMark = at + 1;
    return true;
  });
}

void DemoPlayer::WaitFrames(int frames) {
  // Ticks count from 0, so 20 frames means 20 calls that return false and success on the 21st.
  Add("waiting " + std::to_string(frames) + " frames", [this, frames] { return m_tick >= frames; });
}

void DemoPlayer::Click(const std::string& object) {
  Add("clicking " + object, [this, object] {
    engine::Vector3 at;
    if (m_tick == 0) {
      // Waits for the element to be there, then points and presses.
      if (!ScreenCentreOf(object, at)) {
        // AfterFrame adds one after a false result, so -1 becomes 0 and the next frame tries the
        // press again.
        m_tick = -1;
        return false;
      }
      std::fprintf(stderr, "player: click %s\n", object.c_str());
      engine::Input::SetMousePosition(at);
      engine::Input::SetMouseButton(0, true);
      return false;
    }
    // Let go one frame after the press, so the game gets a frame in which the button is down.
    engine::Input::SetMouseButton(0, false);
    return true;
  });
}

void DemoPlayer::ClickWorld(engine::Vector3 world) {
  Add("clicking the ground", [this, world] {
    if (m_tick == 0) {
      auto camera = engine::Camera::Main();
      if (!camera) {
        m_tick = -1;
        return false;
      }
      const engine::Vector3 at = camera->WorldToScreenPoint(world);
      std::fprintf(stderr, "player: click the ground at (%.1f, %.1f)\n", world.x, world.y);
      engine::Input::SetMousePosition({at.x, at.y, 0});
      engine::Input::SetMouseButton(0, true);
      return false;
    }
    engine::Input::SetMouseButton(0, false);
    return true;
  });
}

void DemoPlayer::Type(const std::string& text) {
  Add("typing", [text] {
    std::fprintf(stderr, "player: type %s\n", text.c_str());
    engine::Input::TypeText(text);
    return true;
  });
}

// Presses on the element's centre, moves by (dx, dy) screen pixels over
// `moveFrames` frames, holds there for `holdFrames`, then lets go.
void DemoPlayer::Drag(const std::string& object, float dx, float dy, int moveFrames, int holdFrames) {
  // Shared because the start point is set on tick 0 and read on later ticks, while the step's
  // lambda cannot change its own captures. It stays fixed even when the element moves under the
  // pointer.
  auto start = std::make_shared<engine::Vector3>();
  Add("dragging " + object, [this, object, dx, dy, moveFrames, holdFrames, start] {
    if (m_tick == 0) {
      if (!ScreenCentreOf(object, *start)) {
        m_tick = -1;
        return false;
      }
      std::fprintf(stderr, "player: drag %s by (%.0f, %.0f)\n", object.c_str(), dx, dy);
      engine::Input::SetMousePosition(*start);
      engine::Input::SetMouseButton(0, true);
      return false;
    }
    if (m_tick <= moveFrames) {
      // With dx 60 and 10 move frames, tick 5 is 30 pixels along and tick 10 the full 60. The tick
      // is at least 1 here, so a moveFrames of 0 never reaches the division.
      const float t = static_cast<float>(m_tick) / static_cast<float>(moveFrames);
      engine::Input::SetMousePosition({start->x + dx * t, start->y + dy * t, 0});
      return false;
    }
    // With 10 move and 40 hold frames the pointer rests through tick 49 and the button goes up on
    // tick 50.
    if (m_tick < moveFrames + holdFrames) return false;
    engine::Input::SetMouseButton(0, false);
    return true;
  });
}

void DemoPlayer::LongPress(const std::string& object, int frames) {
  Add("holding " + object, [this, object, frames] {
    engine::Vector3 at;
    if (m_tick == 0) {
      if (!ScreenCentreOf(object, at)) {
        m_tick = -1;
        return false;
      }
      std::fprintf(stderr, "player: hold %s for %d frames\n", object.c_str(), frames);
      engine::Input::SetMousePosition(at);
      engine::Input::SetMouseButton(0, true);
      return false;
    }
    if (m_tick < frames) return false;
    engine::Input::SetMouseButton(0, false);
    return true;
  });
}

void DemoPlayer::Shot(const std::string& moment) {
  Add("taking the " + moment + " screenshot", [this, moment] {
    if (m_shot) m_shot(moment);
    return true;
  });
}

bool DemoPlayer::AfterFrame(long frame) {
  m_frame = frame;
  if (Finished()) return false;
  // One step at most runs per call, and the next starts in the following frame even after an
  // instant one such as typing. This keeps the input of two steps out of one frame.
  if (m_steps[m_step].Run()) {
    ++m_step;
    m_tick = 0;
  } else {
    ++m_tick;
  }
  return !Finished();
}

std::string DemoPlayer::Doing() const { return Finished() ? "done" : m_steps[m_step].What; }

}  // namespace quillhost
