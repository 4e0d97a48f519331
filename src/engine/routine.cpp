/*
 * Connects the awaitable types to the current Runtime. Suspending on one passes along the id that
 * the scheduler stored in the routine's promise at start, and the runtime files that id under the
 * matching wait. Control then returns to whoever resumed the routine.
 */
#include "engine/routine.h"

#include <cstdio>
#include <exception>

#include "engine/runtime.h"

namespace cc {

void detail::RoutinePromise::unhandled_exception() {
  // Game code does not throw; an exception escaping a routine is a programming error.
  std::fputs("catcrew: an exception escaped a routine\n", stderr);
  std::terminate();
}

void WaitFrame::await_suspend(detail::RoutineHandle handle) const {
  Runtime::current().waitFrame(handle.promise().id);
}
void WaitSeconds::await_suspend(detail::RoutineHandle handle) const {
  Runtime::current().waitScaled(handle.promise().id, seconds);
}
void WaitRealSeconds::await_suspend(detail::RoutineHandle handle) const {
  Runtime::current().waitReal(handle.promise().id, seconds);
}
void WaitEndOfFrame::await_suspend(detail::RoutineHandle handle) const {
  Runtime::current().waitEndOfFrame(handle.promise().id);
}
// Asks exists() first because current() asserts a runtime; without one the routine reads as ended.
bool RoutineRef::running() const { return Runtime::exists() && Runtime::current().routineRunning(id); }
void RoutineRef::await_suspend(detail::RoutineHandle handle) const {
  Runtime::current().waitRoutine(handle.promise().id, id);
}

}  // namespace cc
