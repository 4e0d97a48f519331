// What the frame loop costs: resuming routines that wait a frame, and carrying components that
// never need a per-frame call. Goals: at most 50 ns per routine resume with no heap allocation
// per frame, and at most 0.5 ms per frame for 10,000 idle components.
//
//   catcrew_bench --benchmark_filter='RoutineResume|IdleComponents'
//
// `allocs_per_frame` counts calls of the global operator new during the timed frames (this file
// replaces it for the whole bench program, counting and passing on to malloc).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "engine/routine.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace {
std::atomic<uint64_t> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// GCC pairs `free` with the operator new it sees inlined, not with the malloc inside it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace cc {
namespace {

constexpr double kFrame = 1.0 / 60;

class Host : public Component {
  CC_COMPONENT(Host)
};

/// A component that never overrides Update: after its first frame it costs the loop nothing.
class Idle : public Component {
  CC_COMPONENT(Idle)
};

Routine waitFramesForever() {
  while (true) co_await WaitFrame{};
}

/// Runs the timed frames and reports their cost per item and their allocations per frame.
void timeFrames(benchmark::State& state, Runtime& rt, int64_t itemsPerFrame, const char* perItem) {
  for (int i = 0; i < 3; ++i) rt.frame(kFrame);  // lists reach their working size first
  const uint64_t allocationsBefore = gAllocations.load(std::memory_order_relaxed);
  std::chrono::nanoseconds spent{0};
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    rt.frame(kFrame);
    spent += std::chrono::steady_clock::now() - start;
  }
  const auto frames = static_cast<double>(state.iterations());
  const auto allocations = static_cast<double>(gAllocations.load(std::memory_order_relaxed) - allocationsBefore);
  state.SetItemsProcessed(state.iterations() * itemsPerFrame);
  state.counters[perItem] = static_cast<double>(spent.count()) / (frames * static_cast<double>(itemsPerFrame));
  state.counters["allocs_per_frame"] = allocations / frames;
}

// Every routine waits one frame in a loop, so each frame resumes all of them once.
void BM_RoutineResume(benchmark::State& state) {
  const auto routines = static_cast<int>(state.range(0));
  constexpr int kPerHost = 100;  // several owners, as in a scene full of cats
  Runtime rt;
  for (int made = 0; made < routines; made += kPerHost) {
    Host* host = GameObject::Create("host")->AddComponent<Host>();
    for (int i = 0; i < kPerHost && made + i < routines; ++i) host->StartCoroutine(waitFramesForever());
  }
  timeFrames(state, rt, routines, "ns_per_resume");
}
BENCHMARK(BM_RoutineResume)->Arg(100000)->Unit(benchmark::kMillisecond);

// One idle component on each object: the frame should not walk them.
void BM_IdleComponents(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  Runtime rt;
  for (int i = 0; i < count; ++i) GameObject::Create("idle")->AddComponent<Idle>();
  timeFrames(state, rt, 1, "ns_per_frame");
}
BENCHMARK(BM_IdleComponents)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cc
