/*
 * Runs a callable after a real-time delay by starting a coroutine on one shared behaviour, which
 * is created on first use and replaced when the engine changes or the behaviour is gone.
 */
#include "host/bindings/host_tasks.h"

#include <memory>
#include <utility>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/world.h"

namespace HotDll {
namespace {

class TaskRunner final : public engine::Behaviour {};

// Both parameters are taken by value so the coroutine frame owns them; a reference would dangle
// once RunAfterRealtime returns.
engine::Routine Delayed(float seconds, std::function<void()> fn) {
  co_await engine::WaitForSecondsRealtime{seconds};
  fn();
}

struct RunnerSlot {
  engine::Engine* World = nullptr;
  // Weak, so this static slot never keeps a runner alive after its engine drops it.
  std::weak_ptr<TaskRunner> Runner;
};

std::shared_ptr<TaskRunner> CurrentRunner() {
  static RunnerSlot slot;
  engine::Engine* world = engine::Engine::Current();
  if (world == nullptr) return nullptr;
  auto runner = slot.Runner.lock();
  // A new engine (tests make one each) starts with a fresh runner.
  if (slot.World != world || !runner || !engine::Alive(runner)) {
    auto object = engine::SceneObject::Create("[HostTasks]");
    object->SetPersistent(true);
    runner = object->AddComponent<TaskRunner>();
    slot.World = world;
    slot.Runner = runner;
  }
  return runner;
}

}  // namespace

void RunAfterRealtime(float seconds, std::function<void()> fn) {
  if (auto runner = CurrentRunner()) runner->StartRoutine(Delayed(seconds, std::move(fn)));
}

}  // namespace HotDll
