/*
 * Tests the player's options file, a small TOML file, through its reader and writer. The reader
 * returns the options and reports trouble in a warning string, which is empty when there is none.
 * It treats trouble in two ways: a bad value is left out while the good ones stay, but a file that
 * is malformed, too large or not a regular file yields plain default options. The writer answers
 * with true or false and an error text. Each test works in a fresh folder that is removed
 * afterwards.
 */
#include "core/player_options.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/paths.h"

namespace cc {
namespace {

class PlayerOptionsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = makeFreshDirectory("catcrew-options");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    // The "config" folder is not made here, so the first write has to create it, and the test for
    // a missing file runs without the folder too.
    file_ = dir_ / "config" / "options.toml";
  }
  void TearDown() override {
    // With an error_code remove_all reports trouble there and does not throw out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // Replaces the whole file. Binary mode keeps each byte as given, which the NUL and non-UTF-8
  // cases need, and the temporary stream closes at the end of the statement, so the text is on
  // disk before a reader opens it.
  void put(const std::string& text) {
    std::filesystem::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary) << text;
  }

  std::filesystem::path dir_, file_;
};

TEST_F(PlayerOptionsFileTest, WhatIsWrittenReadsBackTheSameAndLeavesNoTemporaryFile) {
  const PlayerOptions cases[] = {
      {.qualityFixed = 3, .fullScreen = true, .windowWidth = 700, .windowHeight = 1200},
      {.qualityFixed = PlayerOptions::kAutoQuality, .fullScreen = false, .windowWidth = 64, .windowHeight = 8192},
      {.qualityFixed = 0, .fullScreen = {}, .windowWidth = {}, .windowHeight = {}},
      {},
  };
  // All cases go to the same path, so an option surviving from the case before would show. That
  // matters most for the last one, which sets nothing. Zero and false must also come back as they
  // were written.
  for (const PlayerOptions& written : cases) {
    std::string error, warning;
    ASSERT_TRUE(writePlayerOptions(file_, written, &error)) << error;  // the folder is made too
    EXPECT_EQ(readPlayerOptions(file_, &warning), written) << formatPlayerOptions(written);
    EXPECT_EQ(warning, "");
  }
  // Four writes went into this folder, so a temporary file left by any of them would raise the
  // count above 1.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(file_.parent_path())) ++files;
  EXPECT_EQ(files, 1) << "the temporary file was renamed over the options";
}

TEST_F(PlayerOptionsFileTest, AMissingFileIsNoOptionsWithoutAWarning) {
  // Starts with old text to show that the reader clears the warning itself.
  std::string warning = "stale";
  EXPECT_EQ(readPlayerOptions(file_, &warning), PlayerOptions{});
  EXPECT_EQ(warning, "");
}

TEST_F(PlayerOptionsFileTest, BadValuesAreLeftOutWithOneWarningNamingThem) {
  struct Case {
    const char* text;
    PlayerOptions kept;
    const char* named;  // in the warning; empty: no warning
  };
  // Width and height count only as a pair: a width of 63, one below the accepted 64, also discards
  // the good height of 900, and a width alone is dropped as well. Types are strict, so fullscreen
  // = 1 is not taken for true. An unknown key draws a warning but does not affect its neighbours.
  const Case cases[] = {
      {"[quality]\nfixed = 6\n", {}, "quality.fixed"},
      {"[quality]\nfixed = -2\n", {}, "quality.fixed"},
      {"[quality]\nfixed = \"auto\"\n", {}, "quality.fixed"},
      {"[quality]\nfixed = 2.5\n", {}, "quality.fixed"},
      {"[window]\nwidth = 63\nheight = 900\n", {}, "window.width"},
      {"[window]\nwidth = 700\nheight = 100000\n", {}, "window.height"},
      {"[window]\nwidth = 700\n", {}, "window.width"},  // half a size
      {"[window]\nfullscreen = 1\n", {}, "window.fullscreen"},
      {"[window]\nfullscreen = true\ncolour = \"red\"\n", {.fullScreen = true}, "window.colour"},
      {"volume = 3\n[quality]\nfixed = 4\n", {.qualityFixed = 4}, "volume"},
      {"[window]\nwidth = 700\nheight = 900\n[quality]\nfixed = 9\n",
       {.windowWidth = 700, .windowHeight = 900},
       "quality.fixed"},
  };
  for (const Case& c : cases) {
    put(c.text);
    std::string warning;
    EXPECT_EQ(readPlayerOptions(file_, &warning), c.kept) << c.text;
    EXPECT_NE(warning.find(c.named), std::string::npos) << c.text << " -> " << warning;
    EXPECT_NE(warning.find(file_.string()), std::string::npos) << warning;
    EXPECT_EQ(warning.find('\n'), std::string::npos) << "one line: " << warning;
  }
}

TEST_F(PlayerOptionsFileTest, AFileThatIsNotOptionsIsNotUsed) {
  // The length in the NUL case is needed because a string built from the literal alone would stop
  // before that byte and hold valid options. It counts 9 characters of header, a line break, 9 of
  // "fixed = 1" and the NUL: 20.
  const std::string cases[] = {
      "[window\nwidth = 700",                       // does not parse
      "[window]\nwidth = 700\nwidth = 800\n",       // a key twice
      "[a.b]\nc = 1\n",                             // deeper than one table
      "[window]\nwidth = [1, 2]\n",                 // an array
      std::string("[quality]\nfixed = 1\0\n", 20),  // a NUL byte
      "\xff\xfe[quality]\nfixed = 1\n",             // not UTF-8
  };
  for (const std::string& text : cases) {
    put(text);
    std::string warning;
    // Nothing is rescued from such a file, not even a line that reads well by itself, such as the
    // fixed = 1 after the stray leading bytes.
    EXPECT_EQ(readPlayerOptions(file_, &warning), PlayerOptions{}) << text;
    EXPECT_NE(warning, "") << text;
  }
}

TEST_F(PlayerOptionsFileTest, AnOversizedFileOrADirectoryIsRefusedUnread) {
  std::string warning;
  // The padding is one long TOML comment, so the content is valid and only the size can be the
  // reason for the refusal.
  put("[quality]\nfixed = 2\n" + std::string(PlayerOptions::kMaxFileBytes, '#'));
  EXPECT_EQ(readPlayerOptions(file_, &warning), PlayerOptions{});
  EXPECT_NE(warning.find("larger than 16 KiB"), std::string::npos) << warning;

  // The file has to go first, since a folder cannot be created where a regular file has the same
  // name.
  std::filesystem::remove(file_);
  std::filesystem::create_directories(file_);
  EXPECT_EQ(readPlayerOptions(file_, &warning), PlayerOptions{});
  EXPECT_NE(warning.find("not a readable file"), std::string::npos) << warning;
}

TEST_F(PlayerOptionsFileTest, AFailedWriteSaysWhyAndLeavesNothingBehind) {
  // A folder that cannot be made: a plain file stands where it should be.
  put("[quality]\nfixed = 2\n");
  const std::filesystem::path blocked = file_ / "options.toml";
  std::string error;
  // The attempt writes 4 where the file in the way holds 2, so the value read back below tells
  // which of them is on disk.
  EXPECT_FALSE(writePlayerOptions(blocked, {.qualityFixed = 4}, &error));
  EXPECT_NE(error.find(blocked.string()), std::string::npos) << error;
  std::string warning;
  EXPECT_EQ(readPlayerOptions(file_, &warning), PlayerOptions{.qualityFixed = 2}) << "the file in the way is untouched";
}

}  // namespace
}  // namespace cc
