#include "platform/engine/world.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/detail/engine_state.h"
#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"

namespace engine {

namespace {
Engine* g_current = nullptr;

// Live engines, oldest first; the newest is the current one. An engine that
// ends leaves the list wherever it stands, so engines may end in any order.
std::vector<Engine*>& LiveEngines() {
  static std::vector<Engine*> live;
  return live;
}
}  // namespace

namespace detail {

const FrameClock* g_frameClock = nullptr;

EngineState* CurrentState() { return g_current ? &g_current->State() : nullptr; }

void EngineState::ReportError(const std::exception_ptr& error) {
  if (ErrorHandler) {
    ErrorHandler(error);
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    Debug::LogError(e.what());
  } catch (...) {
    Debug::LogError("unknown exception");
  }
}

void EngineState::AddToHooks(Behaviour& b) {
  static constexpr std::uint8_t kFlags[3] = {Behaviour::kUsesUpdate, Behaviour::kUsesLateUpdate,
                                             Behaviour::kUsesFixedUpdate};
  for (int k = 0; k < 3; ++k) {
    if ((b.m_uses & kFlags[k]) == 0 || b.m_slot[k] >= 0) continue;
    HookList& list = Hooks[k];
    // Switched off and on again within one frame: back into its old place,
    // so that a loop that has already called it does not meet it again
    // further on.
    std::int32_t hole = b.m_hole[k];
    if (hole >= 0 && b.m_holeGeneration[k] == list.Generation &&
        static_cast<std::size_t>(hole) < list.Items.size() &&
        list.Items[static_cast<std::size_t>(hole)] == nullptr) {
      list.Items[static_cast<std::size_t>(hole)] = &b;
      b.m_slot[k] = hole;
      --list.Holes;
      continue;
    }
    b.m_slot[k] = static_cast<std::int32_t>(list.Items.size());
    list.Items.push_back(&b);
    HookLoopSignal = true;
  }
}

void EngineState::LiveChanged(Behaviour& b) {
  if (!b.m_started) return;
  if (b.m_live) AddToHooks(b);
  else RemoveFromHooks(b);
}

void EngineState::RemoveFromHook(Behaviour& b, int hook) {
  std::int32_t slot = b.m_slot[hook];
  if (slot < 0) return;
  Hooks[hook].Items[static_cast<std::size_t>(slot)] = nullptr;
  ++Hooks[hook].Holes;
  b.m_slot[hook] = -1;
  b.m_hole[hook] = slot;
  b.m_holeGeneration[hook] = Hooks[hook].Generation;
}

void EngineState::RemoveFromHooks(Behaviour& b) {
  for (int k = 0; k < 3; ++k) RemoveFromHook(b, k);
}

void EngineState::RemovePending(Behaviour& b) {
  if (!b.m_pendingStart) return;
  b.m_pendingStart = false;
  auto it = std::find(PendingStart.begin(), PendingStart.end(), &b);
  if (it != PendingStart.end()) *it = nullptr;
}

void EngineState::CompactHooks() {
  for (int k = 0; k < 3; ++k) {
    HookList& list = Hooks[k];
    if (list.Holes == 0) continue;
    std::size_t out = 0;
    for (Behaviour* b : list.Items) {
      if (b == nullptr) continue;
      b->m_slot[k] = static_cast<std::int32_t>(out);
      list.Items[out++] = b;
    }
    list.Items.resize(out);
    list.Holes = 0;
    ++list.Generation;
  }
  std::erase(PendingStart, nullptr);
}

void EngineState::Bury(std::shared_ptr<Object> o) {
  // Outside a frame too: the caller's loop over behaviours or children may
  // still hold a raw pointer to what a hook just destroyed.
  Graveyard.push_back(std::move(o));
}

void EngineState::DeliverContacts() {
  if (Contacts.empty()) return;
  ContactsNow.swap(Contacts);
  for (PendingContact& c : ContactsNow) {
    std::shared_ptr<SceneObject> target = c.Target.lock();
    if (!Alive(target) || !target->ActiveInHierarchy()) continue;
    ForEachBehaviour(*target, [&](Behaviour& b) {
      Guarded([&] {
        std::visit(
            [&](const auto& info) {
              using T = std::decay_t<decltype(info)>;
              if constexpr (std::is_same_v<T, Collision>) {
                if (c.Phase == ContactPhase::Enter) b.OnCollisionEnter(info);
                else if (c.Phase == ContactPhase::Stay) b.OnCollisionStay(info);
                else b.OnCollisionExit(info);
              } else if constexpr (std::is_same_v<T, Collision2D>) {
                if (c.Phase == ContactPhase::Enter) b.OnCollisionEnter2D(info);
                else if (c.Phase == ContactPhase::Stay) b.OnCollisionStay2D(info);
                else b.OnCollisionExit2D(info);
              } else if constexpr (std::is_same_v<T, Collider>) {
                if (c.Phase == ContactPhase::Enter) b.OnTriggerEnter(info);
                else if (c.Phase == ContactPhase::Stay) b.OnTriggerStay(info);
                else b.OnTriggerExit(info);
              } else {
                if (c.Phase == ContactPhase::Enter) b.OnTriggerEnter2D(info);
                else if (c.Phase == ContactPhase::Stay) b.OnTriggerStay2D(info);
                else b.OnTriggerExit2D(info);
              }
            },
            c.Info);
      });
    });
  }
  ContactsNow.clear();
}

void EngineState::RunCompletions() {
  for (std::size_t i = 0; i < Tracked.size(); ++i) {
    std::shared_ptr<AsyncOperation> op = Tracked[i];
    if (!op->IsDone() && !op->m_completeRequested) Guarded([&] { op->Update(); });
  }
  if (!Completing.empty()) {
    CompletingNow.swap(Completing);
    // Higher priority first; operations of equal priority in the order they
    // completed.
    std::stable_sort(CompletingNow.begin(), CompletingNow.end(),
                     [](const auto& a, const auto& b) { return a->Priority > b->Priority; });
    for (auto& op : CompletingNow) op->RunCompletion();
    CompletingNow.clear();
  }
  if (!Tracked.empty())
    std::erase_if(Tracked, [](const auto& op) { return op->IsDone(); });
}

void EngineState::DeliverQuit() {
  if (QuitDelivered) return;
  QuitDelivered = true;
  std::vector<std::shared_ptr<SceneObject>> objects = Objects;
  for (auto& o : objects) {
    if (!Alive(o) || !o->ActiveInHierarchy()) continue;
    ForEachBehaviour(*o, [&](Behaviour& b) {
      if (b.IsActiveAndEnabled()) Guarded([&] { b.OnApplicationQuit(); });
    });
  }
}

void EngineState::RunEndOfFrame() {
  // Destroys that fall due; OnDestroy may ask for more, which are handled in
  // the same pass when they are due at once. 16 rounds at most: a chain of
  // OnDestroy hooks that asks for ever more ends in later frames instead.
  for (int round = 0; round < 16 && !Destroys.empty(); ++round) {
    DestroysNow.clear();
    std::size_t keep = 0;
    for (TimedDestroy& d : Destroys) {
      if (d.DueScaled <= Scaled + 1e-9) DestroysNow.push_back(std::move(d));
      else Destroys[keep++] = std::move(d);
    }
    Destroys.resize(keep);
    if (DestroysNow.empty()) break;
    for (TimedDestroy& d : DestroysNow) DestroyImmediate(d.Target.get());
    DestroysNow.clear();
  }
  if (QuitRequested) DeliverQuit();
  if (!CanvasHooks.empty())
    std::erase_if(CanvasHooks, [](const CanvasHook& h) { return !h.Run; });
  CompactHooks();
  SweepRoutines();
  Graveyard.clear();
}

}  // namespace detail

using detail::EngineState;

Engine::Engine(std::unique_ptr<Clock> clock) : m_state(std::make_unique<EngineState>()) {
  EngineState& s = *m_state;
  s.TheClock = clock ? std::move(clock) : std::make_unique<RealClock>();
  s.MainThreadId = std::this_thread::get_id();
  s.StartReal = s.TheClock->Now();
  s.LastReal = s.StartReal;
  LiveEngines().push_back(this);
  g_current = this;
  detail::g_frameClock = &s;
}

Engine::~Engine() {
  EngineState& s = *m_state;
  // Teardown runs as one frame would, so hooks that destroy things find the
  // usual deferred semantics.
  s.InFrame = true;
  for (int pass = 0; pass < 4 && !s.Objects.empty(); ++pass) {
    std::vector<std::shared_ptr<SceneObject>> roots = RootObjects();
    if (roots.empty()) roots = s.Objects;
    for (auto& o : roots) DestroyImmediate(o.get());
  }
  for (auto& e : s.Routines) s.DestroyRoutine(e);
  s.Routines.clear();
  s.Destroys.clear();
  s.Contacts.clear();
  s.Completing.clear();
  s.Tracked.clear();
  s.CanvasHooks.clear();
  s.Graveyard.clear();
  s.Objects.clear();
  MainThread::Clear();
  std::vector<Engine*>& live = LiveEngines();
  std::erase(live, this);
  g_current = live.empty() ? nullptr : live.back();
  detail::g_frameClock = detail::CurrentState();
}

std::unique_ptr<Engine> Engine::CreateManual() {
  return std::make_unique<Engine>(std::make_unique<ManualClock>());
}

Engine* Engine::Current() { return g_current; }

Engine& Engine::Require(std::string_view what) {
  if (g_current == nullptr)
    throw std::logic_error(std::string(what) + ": no engine exists (create an engine::Engine first)");
  return *g_current;
}

bool Engine::InFrame() const { return m_state->InFrame; }

Clock& Engine::GetClock() { return *m_state->TheClock; }

ManualClock* Engine::Manual() { return dynamic_cast<ManualClock*>(m_state->TheClock.get()); }

const std::vector<std::shared_ptr<SceneObject>>& Engine::Objects() const { return m_state->Objects; }

std::vector<std::shared_ptr<SceneObject>> Engine::RootObjects() const {
  std::vector<std::shared_ptr<SceneObject>> out;
  out.reserve(m_state->Roots.size());
  for (Transform* t : m_state->Roots)
    if (t->GetSceneObject()) out.push_back(t->GetSceneObject()->Shared());
  return out;
}

int Engine::AddCanvasRebuildHook(std::function<void()> hook) {
  int id = m_state->NextCanvasHookId++;
  m_state->CanvasHooks.push_back(
      {id, std::make_shared<std::function<void()>>(std::move(hook))});
  return id;
}

void Engine::RemoveCanvasRebuildHook(int id) {
  // Emptied now, erased at the end of the frame, so removal from inside a
  // hook is safe.
  for (auto& h : m_state->CanvasHooks)
    if (h.Id == id) h.Run = nullptr;
}

void Engine::SetErrorHandler(std::function<void(const std::exception_ptr&)> handler) {
  m_state->ErrorHandler = std::move(handler);
}

namespace {
template <class F>
void ToEnabledBehaviours(EngineState& s, F&& f) {
  std::vector<std::shared_ptr<SceneObject>> objects = s.Objects;
  for (auto& o : objects) {
    if (!Alive(o) || !o->ActiveInHierarchy()) continue;
    detail::ForEachBehaviour(*o, [&](Behaviour& b) {
      if (b.IsActiveAndEnabled()) s.Guarded([&] { f(b); });
    });
  }
}
}  // namespace

void Engine::SendApplicationFocus(bool hasFocus) {
  m_state->Focus = hasFocus;
  ToEnabledBehaviours(*m_state, [&](Behaviour& b) { b.OnApplicationFocus(hasFocus); });
}

void Engine::SendApplicationPause(bool paused) {
  m_state->Paused = paused;
  ToEnabledBehaviours(*m_state, [&](Behaviour& b) { b.OnApplicationPause(paused); });
}

bool Engine::HasFocus() const { return m_state->Focus; }
bool Engine::IsPaused() const { return m_state->Paused; }

void Engine::Quit() {
  if (m_state->QuitRequested) return;
  m_state->QuitRequested = true;
  if (!m_state->InFrame) m_state->DeliverQuit();
}

bool Engine::QuitRequested() const { return m_state->QuitRequested; }

void Engine::Step(float ms) {
  ManualClock* manual = Manual();
  if (manual == nullptr) throw std::logic_error("Engine::Step(ms) needs a ManualClock");
  manual->AdvanceMs(ms);
  Step();
}

void Engine::Step() {
  EngineState& s = *m_state;
  if (s.InFrame) throw std::logic_error("Engine::Step called from inside a frame");
  s.InFrame = true;

  // 1. Main-thread queue.
  MainThread::Drain();

  // 2. Time. The cap applies to scaled time only: unscaled time reports
  // what really passed, which is what real-time animations need.
  ++s.Frame;
  std::chrono::nanoseconds now = s.TheClock->Now();
  std::chrono::nanoseconds raw = now - s.LastReal;
  if (raw.count() < 0) raw = std::chrono::nanoseconds{0};
  s.LastReal = now;
  s.FrameReal = now - s.StartReal;
  s.UnscaledDelta = static_cast<double>(raw.count()) * 1e-9;
  s.ScaledDelta = std::min(s.UnscaledDelta, static_cast<double>(s.MaxDelta)) * s.TimeScale;
  s.Scaled += s.ScaledDelta;
  s.FixedAccumulator += s.ScaledDelta;

  // 3. Fixed steps. As many as the frame's scaled time holds: at most
  // MaxDelta x TimeScale / FixedDelta (16 at the defaults), since the delta
  // is capped above and the time scale and the step size are clamped where
  // they are set.
  const double fixed = s.FixedDelta;
  while (s.FixedAccumulator + 1e-9 >= fixed) {
    s.FixedAccumulator -= fixed;
    s.FixedTime += fixed;
    s.InFixedStep = true;
    s.RunHookList(detail::kHookFixedUpdate, [](Behaviour& b) { b.FixedUpdate(); });
    s.DeliverContacts();
    ++s.FixedSteps;
    s.RunRoutinesWaitingFor(detail::WaitKind::FixedUpdate);
    s.InFixedStep = false;
  }
  // Fixed time never runs ahead of scaled time by more than a step.
  if (s.FixedAccumulator < 0.0) s.FixedAccumulator = 0.0;

  // 4. Start. Behaviours created during this frame wait for the next one;
  // the index loop meets those that Start itself adds, and skips them.
  for (std::size_t i = 0; i < s.PendingStart.size(); ++i) {
    Behaviour* b = s.PendingStart[i];
    if (b == nullptr || b->m_createdFrame >= s.Frame || !b->m_live) continue;
    s.PendingStart[i] = nullptr;
    b->m_pendingStart = false;
    b->m_started = true;
    s.AddToHooks(*b);
    s.Guarded([b] { b->Start(); });
  }
  std::erase(s.PendingStart, nullptr);

  // 5. Update. Each hook list is walked once; behaviours added meanwhile
  // join the walk, removed ones leave holes (RunHookList).
  s.RunHookList(detail::kHookUpdate, [](Behaviour& b) { b.Update(); });

  // 6. Routines.
  s.RunRoutines();

  // 7. Completion of asynchronous operations. Operations completed by a
  // completion callback are done in the next frame's step, so the step ends.
  s.RunCompletions();

  // 8. LateUpdate.
  s.RunHookList(detail::kHookLateUpdate, [](Behaviour& b) { b.LateUpdate(); });

  // 9. Canvas rebuilds: the hooks present now and those added meanwhile.
  for (std::size_t i = 0; i < s.CanvasHooks.size(); ++i) {
    if (s.CanvasHooks[i].Run) {
      // Held by a local reference count: the list may grow inside the hook.
      std::shared_ptr<std::function<void()>> run = s.CanvasHooks[i].Run;
      s.Guarded([&run] { (*run)(); });
    }
  }

  // 10. End of frame.
  s.InEndOfFrame = true;
  s.RunRoutinesWaitingFor(detail::WaitKind::EndOfFrame);
  s.InEndOfFrame = false;
  s.RunEndOfFrame();
  s.InFrame = false;
}

}  // namespace engine
