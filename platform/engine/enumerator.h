// Enumerators as routines: a behaviour can run anything that enumerates
// objects (a script enumerator through its adaptor, a script coroutine
// through the runtime's helper) as a routine that the engine resumes once
// per frame. What the enumerator's current item is after each step decides
// how long the routine waits:
//   nil or any other object        the next frame
//   WaitForSeconds / WaitForSecondsRealtime / WaitForEndOfFrame /
//   WaitForFixedUpdate             as when a routine awaits them
//   an AsyncOperation              until it is done
//   another enumerator             runs it to its end first (nested)
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/routine.h"
#include "platform/reflect/value.h"

namespace engine {

class Behaviour;

/// The enumerator of objects ("System.Collections.IEnumerator"), disposable.
class IEnumerator {
 public:
  virtual ~IEnumerator() = default;
  virtual reflect::Value Current() = 0;
  virtual bool MoveNext() = 0;
  virtual void Reset() = 0;
  virtual void Dispose() = 0;
  virtual std::string ToString() = 0;
};

/// The routine that steps `enumerator` as described above. An error raised
/// by MoveNext or Current ends it and goes to the engine's error handler.
Routine RunEnumerator(std::shared_ptr<IEnumerator> enumerator);

/// Starts RunEnumerator(enumerator) on `owner` (see Behaviour::StartRoutine)
/// and remembers it under the enumerator, for StopCoroutine.
RoutineHandle StartCoroutine(Behaviour& owner, std::shared_ptr<IEnumerator> enumerator);
/// Stops every routine `owner` runs from `enumerator`; nothing if none.
void StopCoroutine(Behaviour& owner, const IEnumerator* enumerator);

}  // namespace engine
