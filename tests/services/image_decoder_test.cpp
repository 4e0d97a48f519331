// Decoding untrusted pictures: anything but a whole PNG or JPEG within 4096 × 4096 is no picture.

#include <gtest/gtest.h>

#include <random>

#include "services/image_decoder.h"

namespace cc {
namespace {

// Takes ints so that characters and values above 127, such as 0x89, can share one list.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST(ImageDecoder, RefusesWhatIsNotAWholePictureWithAReason) {
  std::vector<uint8_t> noise(4096);
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 rng(5);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
  // The correct signature takes the data past the format check, so the noise behind it has to be
  // refused by the decoding itself.
  std::vector<uint8_t> pngNoise = bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
  pngNoise.insert(pngNoise.end(), noise.begin(), noise.end());
  std::vector<uint8_t> jpegNoise = bytes({0xff, 0xd8, 0xff});
  jpegNoise.insert(jpegNoise.end(), noise.begin(), noise.end());
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"nothing", {}},
      {"noise", noise},
      {"a PNG signature alone", bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})},
      {"a PNG signature before noise", pngNoise},
      {"a JPEG start alone", bytes({0xff, 0xd8, 0xff})},
      {"a JPEG start before noise", jpegNoise},
      {"a GIF", bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    // In the "nothing" case the size is 0 and the pointer may be null; that too must end in a
    // refusal with a reason.
    EXPECT_FALSE(decodeImage(c.data.data(), c.data.size(), &why).has_value());
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
}  // namespace cc
