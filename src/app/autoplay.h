#pragma once
// The player bot: it presses the cheapest upgrade it can afford, taps a cat now and then, and
// goes on at the win popup. Benchmarks, soak runs and the window's demo mode play with it.

#include <cstdint>

namespace cc {

class Runtime;

class Autoplay {
 public:
  /// Acts every `period` seconds of game time. [Limit: > 0]
  explicit Autoplay(float period = 0.5f) : period_(period) {}
  /// Looks at the scene once and acts; call once a frame (it keeps its own pace).
  void step(Runtime& runtime);

  uint64_t presses = 0;  ///< upgrade buttons pressed
  uint64_t taps = 0;     ///< cats tapped

 private:
  float period_;
  double next_ = 0;
  int round_ = 0;
};

}  // namespace cc
