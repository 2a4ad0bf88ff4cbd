// Routines: C++20 coroutines that the engine resumes once per frame while
// they wait. A function returning engine::Routine may co_await
//   NextFrame{}                    the routine step of the next frame
//   WaitForSeconds{s}              s seconds of scaled game time
//   WaitForSecondsRealtime{s}      s seconds of real time (time scale ignored)
//   WaitUntil{pred} / WaitWhile{pred}   checked once per frame
//   WaitForEndOfFrame{}            the end of this frame, after LateUpdate and
//                                  the canvas rebuilds, before deferred destroys
//   WaitForFixedUpdate{}           right after the next fixed step (its
//                                  FixedUpdate calls and contact events)
//   std::shared_ptr<AsyncOperation>     until the operation is done
//   another Routine                runs it to its end first (nested)
// Apart from the last two, a routine never resumes in the frame in which it
// started waiting.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/engine/async_operation.h"

namespace engine {

namespace detail {
enum class WaitKind : std::uint8_t {
  None,
  NextFrame,
  ScaledTime,
  RealTime,
  Until,
  While,
  Operation,
  EndOfFrame,
  FixedUpdate,
};

struct Wait {
  WaitKind Kind = WaitKind::None;
  std::int64_t Frame = 0;      // frame in which the wait began
  double ScaledUntil = 0.0;    // seconds of scaled time
  std::int64_t RealUntil = 0;  // nanoseconds of real time
  std::int64_t Target = 0;     // frame (EndOfFrame) or fixed step (FixedUpdate) to resume in
  std::function<bool()> Predicate;
  std::shared_ptr<AsyncOperation> Operation;
};
}  // namespace detail

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    detail::Wait Wait;
    Handle Child;  // a nested routine to run before this one continues
    std::exception_ptr Error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { Error = std::current_exception(); }

    template <class A>
    A&& await_transform(A&& awaitable) noexcept {
      return std::forward<A>(awaitable);
    }
    template <class Op>
      requires std::is_base_of_v<AsyncOperation, Op>
    auto await_transform(std::shared_ptr<Op> op) noexcept;
    auto await_transform(Routine child) noexcept;
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      if (m_handle) m_handle.destroy();
      m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
  }
  ~Routine() {
    if (m_handle) m_handle.destroy();
  }

  explicit operator bool() const { return static_cast<bool>(m_handle); }
  /// Hands the coroutine over; the caller destroys it.
  Handle Release() { return std::exchange(m_handle, {}); }

 private:
  explicit Routine(Handle h) : m_handle(h) {}
  Handle m_handle;
};

/// Names a started routine; empty (false) when the routine did not start or
/// ended during its first run.
struct RoutineHandle {
  std::uint64_t Id = 0;
  explicit operator bool() const { return Id != 0; }
  friend bool operator==(RoutineHandle, RoutineHandle) = default;
};

namespace detail {
// Fills in the promise's wait from the engine's current clock. Defined in
// routine.cpp; a routine that waits outside any engine never resumes.
void BeginWait(Routine::promise_type& p, WaitKind kind, double seconds);

template <class Derived>
struct RoutineAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_resume() const noexcept {}
};
}  // namespace detail

struct NextFrame : detail::RoutineAwaiter<NextFrame> {
  void await_suspend(Routine::Handle h) const noexcept {
    detail::BeginWait(h.promise(), detail::WaitKind::NextFrame, 0.0);
  }
};

struct WaitForSeconds : detail::RoutineAwaiter<WaitForSeconds> {
  explicit WaitForSeconds(float seconds) : Seconds(seconds) {}
  float Seconds;
  void await_suspend(Routine::Handle h) const noexcept {
    detail::BeginWait(h.promise(), detail::WaitKind::ScaledTime, Seconds);
  }
};

struct WaitForSecondsRealtime : detail::RoutineAwaiter<WaitForSecondsRealtime> {
  explicit WaitForSecondsRealtime(float seconds) : Seconds(seconds) {}
  float Seconds;
  void await_suspend(Routine::Handle h) const noexcept {
    detail::BeginWait(h.promise(), detail::WaitKind::RealTime, Seconds);
  }
};

/// Resumes at the end of the current frame; awaited outside a frame or from
/// the end of a frame, at the end of the next one.
struct WaitForEndOfFrame : detail::RoutineAwaiter<WaitForEndOfFrame> {
  void await_suspend(Routine::Handle h) const noexcept {
    detail::BeginWait(h.promise(), detail::WaitKind::EndOfFrame, 0.0);
  }
};

/// Resumes right after the next fixed step; awaited during a fixed step,
/// after that one. While it runs there, Time reads as in FixedUpdate.
struct WaitForFixedUpdate : detail::RoutineAwaiter<WaitForFixedUpdate> {
  void await_suspend(Routine::Handle h) const noexcept {
    detail::BeginWait(h.promise(), detail::WaitKind::FixedUpdate, 0.0);
  }
};

/// Resumes in the first later frame in which the predicate is true.
struct WaitUntil : detail::RoutineAwaiter<WaitUntil> {
  explicit WaitUntil(std::function<bool()> predicate) : Predicate(std::move(predicate)) {}
  std::function<bool()> Predicate;
  void await_suspend(Routine::Handle h) noexcept {
    detail::BeginWait(h.promise(), detail::WaitKind::Until, 0.0);
    h.promise().Wait.Predicate = std::move(Predicate);
  }
};

/// Resumes in the first later frame in which the predicate is false.
struct WaitWhile : detail::RoutineAwaiter<WaitWhile> {
  explicit WaitWhile(std::function<bool()> predicate) : Predicate(std::move(predicate)) {}
  std::function<bool()> Predicate;
  void await_suspend(Routine::Handle h) noexcept {
    detail::BeginWait(h.promise(), detail::WaitKind::While, 0.0);
    h.promise().Wait.Predicate = std::move(Predicate);
  }
};

namespace detail {
struct OperationAwaiter {
  std::shared_ptr<AsyncOperation> Operation;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept {
    BeginWait(h.promise(), WaitKind::Operation, 0.0);
    h.promise().Wait.Operation = std::move(Operation);
  }
  void await_resume() const noexcept {}
};

struct ChildAwaiter {
  Routine Child;
  bool await_ready() const noexcept { return !Child; }
  void await_suspend(Routine::Handle h) noexcept { h.promise().Child = Child.Release(); }
  void await_resume() const noexcept {}
};
}  // namespace detail

template <class Op>
  requires std::is_base_of_v<AsyncOperation, Op>
auto Routine::promise_type::await_transform(std::shared_ptr<Op> op) noexcept {
  return detail::OperationAwaiter{std::move(op)};
}

inline auto Routine::promise_type::await_transform(Routine child) noexcept {
  return detail::ChildAwaiter{std::move(child)};
}

}  // namespace engine
