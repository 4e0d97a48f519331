#pragma once
// What a window test reads of the drawn frame: the window read back (rows bottom first, as
// Screen counts), its pixels by colour class, and — with CATCREW_TEST_SHOTS=DIR — a copy of every
// picture read, named after the test, to look at by eye.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "app/screenshot.h"
#include "backends/gl/gl_frame.h"
#include "backends/sdl/sdl_window.h"

namespace cc {

struct Rgb {
  int r, g, b;
};

class WindowPicture {
 protected:
  /// Reads what the window shows now; a test fails at once when it cannot.
  void readFrame(SdlWindow& window) {
    int w = 0, h = 0;
    window.drawableSize(&w, &h);
    width_ = w;
    height_ = h;
    std::string error;
    ASSERT_TRUE(glReadFrame(w, h, &pixels_, &error)) << error;
    if (const char* dir = std::getenv("CATCREW_TEST_SHOTS")) {
      const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      std::string name = test + "_" + std::to_string(shots_++) + ".png";
      std::replace(name.begin(), name.end(), '/', '_');
      writePng(std::filesystem::path(dir) / name, w, h, pixels_, true, nullptr);
    }
  }
  /// The pixel at (x, y) from the bottom left, clamped to the picture.
  Rgb at(int x, int y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2]};
  }
  /// Pixels in the box (left, bottom, right, top; screen pixels from the bottom left) that `is` accepts.
  int count(glm::vec4 box, const std::function<bool(Rgb)>& is) const {
    int n = 0;
    for (int y = static_cast<int>(box.y); y <= static_cast<int>(box.w); ++y)
      for (int x = static_cast<int>(box.x); x <= static_cast<int>(box.z); ++x) n += is(at(x, y)) ? 1 : 0;
    return n;
  }

  std::vector<uint8_t> pixels_;
  int width_ = 0, height_ = 0;

 private:
  int shots_ = 0;
};

}  // namespace cc
