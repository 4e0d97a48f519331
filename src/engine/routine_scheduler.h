#pragma once
// The routine scheduler: every running routine of one runtime, what each waits for, and the
// points of the frame where waits end. The runtime owns one and calls it at the frame's routine
// steps (resume after Update, end of frame); routines reach it through the runtime.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/routine.h"

namespace cc {

class Component;

class RoutineScheduler {
 public:
  /// How far past its time a wait (or a timed destruction) may be found due, in seconds.
  /// Durations come in as float seconds (0.1 s is really 0.1000000015 s) and the clock is a sum of
  /// frame times: without some slack a wait of six frames at 60 fps would take seven. Ten
  /// microseconds covers the float error of any wait under a few minutes and is far below a frame.
  static constexpr double kTimeSlack = 1e-5;

  RoutineScheduler() = default;
  ~RoutineScheduler() { destroyAll(); }
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  /// Takes the routine over for `owner` (active, not destroyed) and runs it up to its first wait.
  RoutineRef start(Component& owner, detail::RoutineHandle handle);
  /// Ends a routine; one stopping itself ends at its next wait. A stale id is ignored.
  void stop(RoutineId id);
  bool running(RoutineId id) const;
  /// Destroys every routine still suspended, without resuming it (the runtime going away).
  void destroyAll();
  /// Live routines.
  size_t count() const { return live_; }

  /// The waits; `frame` is the frame that asks, `at` the time (scaled or real seconds) it ends.
  void waitFrame(RoutineId id) { nextFrame_.push_back(id); }
  void waitScaled(RoutineId id, double at, uint64_t frame);
  void waitReal(RoutineId id, double at, uint64_t frame);
  void waitEndOfFrame(RoutineId id) { endOfFrame_.push_back(id); }
  void waitRoutine(RoutineId id, RoutineId other);

  /// Frame start: the routines that waited for "the next frame" before it began are this
  /// frame's; waits asked for from now on belong to the frame after.
  void beginFrame() { resumingNow_.swap(nextFrame_); }
  /// The frame's routine step: those next-frame routines, then the timers due at `time` (scaled)
  /// and `realTime`, none of them asked for in this same `frame`.
  void resumeDue(double time, double realTime, uint64_t frame);
  /// The end of the frame: routines waiting for it.
  void resumeEndOfFrame();

 private:
  struct Slot {
    detail::RoutineHandle handle;
    uint32_t generation = 1;
    Component* owner = nullptr;
    RoutineId waiter;
    bool running = false;
    bool stopRequested = false;
  };
  struct Timed {
    double at;
    uint64_t order;  // keeps equal times in the order they were asked for
    RoutineId id;
    uint64_t frame;  // frame it was scheduled in: nothing resumes in the frame that asked
    bool operator>(const Timed& o) const { return at != o.at ? at > o.at : order > o.order; }
  };

  Slot* slot(RoutineId id);
  void resume(RoutineId id);
  void finish(RoutineId id, bool resumeWaiter);
  void resumeTimed(std::vector<Timed>& heap, double now, uint64_t frame);

  std::vector<Slot> routines_ = std::vector<Slot>(1);
  std::vector<uint32_t> free_;
  size_t live_ = 0;
  std::vector<RoutineId> nextFrame_, resumingNow_, endOfFrame_, endingNow_;
  std::vector<Timed> scaledTimers_, realTimers_;
  uint64_t timerOrder_ = 0;
};

}  // namespace cc
