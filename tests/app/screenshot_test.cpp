/*
 * Exercises writePng by writing small images into a scratch directory and inspecting what lands on
 * disk, either as raw header bytes or decoded again with stb_image. The fixture makes the
 * directory before a test and deletes it afterwards, so tests can reuse file names freely.
 * Refusals are judged by the returned flag together with the error text, which has to contain the
 * file's path.
 */
#include "app/screenshot.h"
#include "core/paths.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Decoding the written file back is the one way to see which row landed on top.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace cc {
namespace {

class WritePngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The result is tested before it is dereferenced. A fatal failure here skips the test body,
    // but TearDown still runs, then with an empty dir_.
    auto dir = makeFreshDirectory("catcrew-png");
    ASSERT_TRUE(dir);
    dir_ = *dir;
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload reports file system trouble without throwing, so a failed cleanup
    // does not fail the test.
    std::filesystem::remove_all(dir_, ignored);
  }

  static std::vector<uint8_t> bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The default-constructed iterator stands for end of stream. A file that could not be opened
    // gives an empty vector, which the size check in the header test catches.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static uint32_t bigEndian(const std::vector<uint8_t>& b, size_t at) {
    // Each shifted byte is widened first, because a uint8_t would be promoted to signed int and
    // 0x80 << 24 does not fit there. Bytes 0, 0, 0, 13 give 13. The caller makes sure that at + 3
    // is inside the vector.
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
  }
  /// A width × height image whose every pixel names its row and column: (row, column, 7, 200).
  static std::vector<uint8_t> labelled(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Rows are stored one after another, four bytes a pixel: in a 4-wide image, row 2, column
        // 1 starts at byte (2 * 4 + 1) * 4 = 36.
        uint8_t* pixel = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        pixel[0] = uint8_t(y);
        pixel[1] = uint8_t(x);
        pixel[2] = 7;
        pixel[3] = 200;
      }
    }
    return rgba;
  }

  std::filesystem::path dir_;
};

TEST_F(WritePngTest, HeaderCarriesSignatureSizeAndRgbaFormat) {
  const std::filesystem::path file = dir_ / "shot.png";
  std::string error;
  ASSERT_TRUE(writePng(file, 5, 3, labelled(5, 3), false, &error)) << error;

  std::vector<uint8_t> b = bytesOf(file);
  // 33 bytes is the 8-byte signature plus the IHDR chunk: 4 of length, 4 of type, 13 of data and 4
  // of checksum. Stopping here also keeps the fixed offsets below in range.
  ASSERT_GE(b.size(), 33u);
  const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8), signature);
  EXPECT_EQ(bigEndian(b, 8), 13u) << "IHDR length";
  EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "IHDR");
  EXPECT_EQ(bigEndian(b, 16), 5u) << "width";
  EXPECT_EQ(bigEndian(b, 20), 3u) << "height";
  EXPECT_EQ(b[24], 8) << "bit depth";
  EXPECT_EQ(b[25], 6) << "colour type RGBA";
}

TEST_F(WritePngTest, RowsComeOutTopFirstWhicheverWayTheyCameIn) {
  constexpr int kWidth = 4, kHeight = 3;
  // The input buffer is the same in both passes and only the flag differs, so the expected row
  // order has to flip with it.
  for (bool bottomUp : {false, true}) {
    SCOPED_TRACE(bottomUp ? "bottom up" : "top down");
    const std::filesystem::path file = dir_ / "rows.png";
    std::string error;
    ASSERT_TRUE(writePng(file, kWidth, kHeight, labelled(kWidth, kHeight), bottomUp, &error)) << error;

    std::vector<uint8_t> b = bytesOf(file);
    int w = 0, h = 0, channels = 0;
    stbi_uc* decoded = stbi_load_from_memory(b.data(), static_cast<int>(b.size()), &w, &h, &channels, 4);
    ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const stbi_uc* p = decoded + (y * kWidth + x) * 4;
        // With three rows given bottom up, decoded row 0 must hold source row 2, row 1 stays row
        // 1, and row 2 holds source row 0.
        const int sourceRow = bottomUp ? kHeight - 1 - y : y;
        EXPECT_EQ(p[0], sourceRow) << "row " << y << " column " << x;
        EXPECT_EQ(p[1], x) << "row " << y << " column " << x;
        EXPECT_EQ(p[2], 7);
        EXPECT_EQ(p[3], 200);
      }
    stbi_image_free(decoded);
  }
}

TEST_F(WritePngTest, RefusesSizesOutsideTheCapsAndMismatchedBuffers) {
  struct Case {
    const char* what;
    int width, height;
    size_t bytes;
  };
  // The two cap cases pass buffers of exactly the right size, so only the side can be the reason
  // for refusal. A 2 x 2 image needs 16 bytes, and 12 and 17 miss that from either side.
  const Case cases[] = {
      {"zero width", 0, 4, 0},
      {"negative height", 4, -1, 0},
      {"wider than the cap", kMaxImageSide + 1, 1, size_t(kMaxImageSide + 1) * 4},
      {"taller than the cap", 1, kMaxImageSide + 1, size_t(kMaxImageSide + 1) * 4},
      {"buffer one pixel short", 2, 2, 12},
      {"buffer one byte long", 2, 2, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path file = dir_ / "refused.png";
    std::string error;
    EXPECT_FALSE(writePng(file, c.width, c.height, std::vector<uint8_t>(c.bytes), false, &error));
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    // A refused call must leave no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

TEST_F(WritePngTest, LargestAllowedSideIsAccepted) {
  const std::filesystem::path file = dir_ / "strip.png";
  std::string error;
  // The cap is inclusive. A single row keeps the buffer down to four bytes per column.
  EXPECT_TRUE(writePng(file, kMaxImageSide, 1, std::vector<uint8_t>(size_t(kMaxImageSide) * 4), true, &error))
      << error;
}

TEST_F(WritePngTest, UnwritablePathFailsWithTheReason) {
  const std::filesystem::path file = dir_ / "no such folder" / "shot.png";
  std::string error;
  EXPECT_FALSE(writePng(file, 2, 2, labelled(2, 2), false, &error));
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  // The error pointer is optional: with null, the failure shows in the return value alone.
  EXPECT_FALSE(writePng(file, 2, 2, labelled(2, 2), false, nullptr));
}

}  // namespace
}  // namespace cc
