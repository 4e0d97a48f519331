#pragma once
// A runtime of its own for every test, driven at 60 frames per second, and a journal that test
// components write the engine's calls into.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/runtime.h"

namespace cc {

using Journal = std::vector<std::string>;

class EngineFixture : public ::testing::Test {
 protected:
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt.frame(1.0 / 60);
  }
  /// What the journal got since the last look.
  Journal take() { return std::exchange(journal, {}); }

  Journal journal;  // outlives the runtime, whose teardown still writes to it
  Runtime rt;
};

}  // namespace cc
