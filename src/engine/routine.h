#pragma once
// Routines: C++20 coroutines that the frame loop resumes after a wait.
//
//   Routine GameManager::CheckHouseCompleted() {
//     co_await WaitSeconds(0.5f);
//     ...
//   }
//   StartCoroutine(CheckHouseCompleted());
//
// A routine belongs to the component that started it and ends with it: when the component's
// object is destroyed or deactivated, every routine it owns is stopped at its current wait and
// never runs again. Starting a routine runs it at once up to its first wait. Resuming costs no heap
// allocation; only making the coroutine frame does.

#include <coroutine>
#include <cstdint>
#include <utility>

#include "engine/handle.h"

namespace cc {

/// Names one started routine; reads as finished once it has ended or been stopped.
struct RoutineId {
  uint32_t index = 0;
  uint32_t generation = 0;
  friend bool operator==(RoutineId, RoutineId) = default;
};

class Routine;

namespace detail {
struct RoutinePromise {
  RoutineId id;  // set when the routine is started
  Routine get_return_object();
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception();
};
using RoutineHandle = std::coroutine_handle<RoutinePromise>;
}  // namespace detail

/// The return type of every routine. Owns the coroutine until `StartCoroutine` takes it.
class Routine {
 public:
  using promise_type = detail::RoutinePromise;
  explicit Routine(detail::RoutineHandle handle) : handle_(handle) {}
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  /// Hands the coroutine over to the scheduler.
  detail::RoutineHandle release() { return std::exchange(handle_, {}); }

 private:
  detail::RoutineHandle handle_;
};

inline Routine detail::RoutinePromise::get_return_object() {
  return Routine(RoutineHandle::from_promise(*this));
}

/// Resumes on the next frame.
struct WaitFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(detail::RoutineHandle handle) const;
  void await_resume() const noexcept {}
};

/// Resumes once `seconds` of scaled game time have passed (time scale 0 freezes it), at the
/// earliest on the next frame. [Limit: a duration of 0 or less waits one frame]
struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(detail::RoutineHandle handle) const;
  void await_resume() const noexcept {}
};

/// Resumes once `seconds` of real time have passed, whatever the time scale.
struct WaitRealSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(detail::RoutineHandle handle) const;
  void await_resume() const noexcept {}
};

/// Resumes at the end of this frame, after drawing.
struct WaitEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(detail::RoutineHandle handle) const;
  void await_resume() const noexcept {}
};

/// Waits for another started routine to end (or be stopped). `co_await StartCoroutine(...)`.
struct RoutineRef {
  RoutineId id;
  /// True while the routine has not ended.
  bool running() const;
  bool await_ready() const noexcept { return !running(); }
  void await_suspend(detail::RoutineHandle handle) const;
  void await_resume() const noexcept {}
};

}  // namespace cc
