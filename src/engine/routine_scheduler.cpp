/*
 * Keeps started routines in a table of reusable slots and resumes them from wait queues that hold
 * only ids. An id pairs a slot index with a generation, so queue entries of an ended routine may
 * stay behind: slot() rejects them when their turn comes. Each frame runs beginFrame, resumeDue,
 * then resumeEndOfFrame.
 */
#include "engine/routine_scheduler.h"

#include <algorithm>
#include <functional>

#include "engine/scene.h"

namespace cc {

void RoutineScheduler::destroyAll() {
  for (Slot& s : routines_) {
    if (s.handle) s.handle.destroy();
    s.handle = {};
  }
}

RoutineScheduler::Slot* RoutineScheduler::slot(RoutineId id) {
  // Slot 0 is never handed out, so a default RoutineId matches nothing.
  if (id.index == 0 || id.index >= routines_.size()) return nullptr;
  Slot& s = routines_[id.index];
  return s.generation == id.generation && s.handle ? &s : nullptr;
}

bool RoutineScheduler::running(RoutineId id) const {
  return const_cast<RoutineScheduler*>(this)->slot(id) != nullptr;
}

RoutineRef RoutineScheduler::start(Component& owner, detail::RoutineHandle handle) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(routines_.size());
    routines_.emplace_back();
  }
  Slot& s = routines_[index];
  s.handle = handle;
  s.owner = &owner;
  s.waiter = {};
  s.running = false;
  s.stopRequested = false;
  RoutineId id{index, s.generation};
  // Must be set before resume() below: the first wait reads its id from the promise.
  handle.promise().id = id;
  owner.routines_.push_back(id);
  ++live_;
  resume(id);
  return RoutineRef{id};
}

void RoutineScheduler::resume(RoutineId id) {
  Slot* s = slot(id);
  if (!s || s->running) return;
  s->running = true;
  detail::RoutineHandle handle = s->handle;
  handle.resume();
  s = &routines_[id.index];  // the slot table may have grown while the routine ran
  s->running = false;
  if (handle.done()) {
    finish(id, true);
  } else if (s->stopRequested) {
    finish(id, false);
  }
}

void RoutineScheduler::finish(RoutineId id, bool resumeWaiter) {
  Slot& s = routines_[id.index];
  // Copied first, since the slot is cleared and may be reused once it is on the free list.
  RoutineId waiter = s.waiter;
  if (s.owner) std::erase(s.owner->routines_, id);
  s.handle.destroy();
  s.handle = {};
  s.owner = nullptr;
  // Outdates old ids: after {5, 1} ends, slot 5 holds generation 2 and {5, 1} no longer matches.
  ++s.generation;
  free_.push_back(id.index);
  --live_;
  if (waiter.index == 0) return;
  // A stopped routine releases its waiter on the next frame, outside whatever stopped it.
  if (resumeWaiter)
    resume(waiter);
  else if (slot(waiter))
    nextFrame_.push_back(waiter);
}

void RoutineScheduler::stop(RoutineId id) {
  Slot* s = slot(id);
  if (!s) return;
  if (s->running) {
    // Stopping itself (its object was hidden from inside it): finish once it next suspends.
    s->stopRequested = true;
    return;
  }
  finish(id, false);
}

void RoutineScheduler::waitScaled(RoutineId id, double at, uint64_t frame) {
  scaledTimers_.push_back({at, timerOrder_++, id, frame});
  // std::greater keeps the earliest time at the front; equal times fall back to the order of
  // asking.
  std::push_heap(scaledTimers_.begin(), scaledTimers_.end(), std::greater<>());
}

void RoutineScheduler::waitReal(RoutineId id, double at, uint64_t frame) {
  realTimers_.push_back({at, timerOrder_++, id, frame});
  std::push_heap(realTimers_.begin(), realTimers_.end(), std::greater<>());
}

void RoutineScheduler::waitRoutine(RoutineId id, RoutineId other) {
  if (Slot* s = slot(other))
    s->waiter = id;
  else
    nextFrame_.push_back(id);
}

void RoutineScheduler::resumeTimed(std::vector<Timed>& heap, double now, uint64_t frame) {
  while (!heap.empty() && heap.front().at <= now + kTimeSlack) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<>());
    // Copied and popped before resuming, because the routine may push a new timer onto this same
    // heap.
    Timed due = heap.back();
    heap.pop_back();
    if (due.frame == frame)
      nextFrame_.push_back(due.id);  // asked for this frame: at the earliest the next one
    else
      resume(due.id);
  }
}

void RoutineScheduler::resumeDue(double time, double realTime, uint64_t frame) {
  // A routine that waits for a frame again goes into nextFrame_, so this list does not change
  // while it is walked.
  for (RoutineId id : resumingNow_) resume(id);
  resumingNow_.clear();
  resumeTimed(scaledTimers_, time, frame);
  resumeTimed(realTimers_, realTime, frame);
}

void RoutineScheduler::resumeEndOfFrame() {
  // After the swap, a repeated end-of-frame wait lands in endOfFrame_ and resumes one frame later.
  endingNow_.swap(endOfFrame_);
  for (RoutineId id : endingNow_) resume(id);
  endingNow_.clear();
}

}  // namespace cc
