#include "platform/engine/enumerator.h"

#include <algorithm>
#include <vector>

#include "platform/engine/component.h"
#include "platform/reflect/reflect.h"

namespace engine {

Routine RunEnumerator(std::shared_ptr<IEnumerator> enumerator) {
  while (enumerator->MoveNext()) {
    const reflect::Value current = enumerator->Current();
    if (auto wait = current.AsObject<WaitForSeconds>()) {
      co_await WaitForSeconds(wait->Seconds);
    } else if (auto real = current.AsObject<WaitForSecondsRealtime>()) {
      co_await WaitForSecondsRealtime(real->Seconds);
    } else if (current.AsObject<WaitForEndOfFrame>()) {
      co_await WaitForEndOfFrame{};
    } else if (current.AsObject<WaitForFixedUpdate>()) {
      co_await WaitForFixedUpdate{};
    } else if (auto operation = current.AsObject<AsyncOperation>()) {
      co_await std::move(operation);
    } else if (auto nested = current.AsObject<IEnumerator>()) {
      co_await RunEnumerator(std::move(nested));
    } else {
      co_await NextFrame{};
    }
  }
}

namespace {

// Routines started from enumerators, by owner and enumerator. An entry
// lives while its routine does: the routine's frame holds `Life`, so a
// routine that ended, was stopped or lost its behaviour leaves an expired
// entry, swept at the next start or stop.
struct Started {
  const Behaviour* Owner;
  const IEnumerator* Source;
  RoutineHandle Handle;
  std::weak_ptr<void> Life;
};

std::vector<Started>& StartedRoutines() {
  static std::vector<Started> started;
  return started;
}

void Sweep() {
  std::erase_if(StartedRoutines(), [](const Started& s) { return s.Life.expired(); });
}

Routine Tracked(std::shared_ptr<IEnumerator> enumerator, std::shared_ptr<void> life) {
  (void)life;  // held by the frame for as long as the routine runs
  co_await RunEnumerator(std::move(enumerator));
}

}  // namespace

RoutineHandle StartCoroutine(Behaviour& owner, std::shared_ptr<IEnumerator> enumerator) {
  Sweep();
  if (!enumerator) return {};
  auto life = std::make_shared<char>();
  const IEnumerator* source = enumerator.get();
  std::weak_ptr<void> weak = life;
  const RoutineHandle handle = owner.StartRoutine(Tracked(std::move(enumerator), std::move(life)));
  if (handle && !weak.expired()) StartedRoutines().push_back({&owner, source, handle, weak});
  return handle;
}

void StopCoroutine(Behaviour& owner, const IEnumerator* enumerator) {
  Sweep();
  if (enumerator == nullptr) return;
  std::vector<RoutineHandle> stop;
  for (const Started& s : StartedRoutines())
    if (s.Owner == &owner && s.Source == enumerator) stop.push_back(s.Handle);
  for (RoutineHandle handle : stop) owner.StopRoutine(handle);
  Sweep();
}

}  // namespace engine

// What script code hands to and gets from routines.
QUILL_REFLECT(engine::IEnumerator, "System.Collections.IEnumerator") {
  t.Interface();
  t.Property("Current", [](engine::IEnumerator& e) { return e.Current(); });
  t.Method("MoveNext", &engine::IEnumerator::MoveNext);
  t.Method("Reset", &engine::IEnumerator::Reset);
  t.Method("Dispose", &engine::IEnumerator::Dispose);
  t.Method("ToString", &engine::IEnumerator::ToString);
}
QUILL_REFLECT(engine::WaitForSeconds, "Engine.WaitForSeconds") { t.Constructor<float>(); }
QUILL_REFLECT(engine::WaitForSecondsRealtime, "Engine.WaitForSecondsRealtime") { t.Constructor<float>(); }
QUILL_REFLECT(engine::WaitForEndOfFrame, "Engine.WaitForEndOfFrame") { t.Constructor<>(); }
QUILL_REFLECT(engine::WaitForFixedUpdate, "Engine.WaitForFixedUpdate") { t.Constructor<>(); }
// Known by name so that script code can pass operations on; each kind of
// operation registers its own members.
QUILL_REFLECT(engine::AsyncOperation, "Engine.AsyncOperation") { (void)t; }
