// The player's options across runs of the app: what a remembering run reads from options.toml,
// what it writes when the player chooses, and that the command line still wins.

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/game_app.h"
#include "core/paths.h"
#include "platform/engine.h"

namespace cc {
namespace {

// Gives each test a fresh folder and points XDG_CONFIG_HOME into it, so the options file of
// whoever runs the tests is neither read nor changed.
class PlayerOptionsAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = makeFreshDirectory("catcrew-options-app");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    // Kept so TearDown can put it back. The optional tells a variable that was unset from one that
    // was set but empty.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old) oldConfig_ = old;
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    // Has to be the path the app derives from XDG_CONFIG_HOME, or the tests would look at a
    // different file from the one the app uses.
    file_ = playerOptionsPath(dir_ / "config" / "catcrew");
  }
  void TearDown() override {
    if (oldConfig_)
      ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    // The overload with an error code keeps a failed cleanup from throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  AppOptions options(bool remember) const {
    AppOptions o;
    o.dataDir = dir_ / "data";
    o.rememberPlayerOptions = remember;
    return o;
  }
  void put(const std::string& text) const {
    // An output stream does not create folders. The temporary stream closes at the end of its
    // statement, so the text is in the file before the app starts.
    std::filesystem::create_directories(file_.parent_path());
    std::ofstream(file_) << text;
  }
  std::filesystem::path dir_, file_;
  std::optional<std::string> oldConfig_;
};

TEST_F(PlayerOptionsAppTest, ChoicesAreWrittenAndTheNextRunOpensWithThem) {
  {
    // The inner block destroys this app before the next one starts, so the second run can know the
    // choices just from what was stored.
    GameApp app;
    std::string error;
    ASSERT_TRUE(app.init(options(true), &error)) << error;
    // The fallback 99 differs from the expected -1, which shows that the setting exists and is not
    // merely missing.
    EXPECT_EQ(app.settings().getInt("quality.fixed", 99), -1) << "automatic until the player chooses";
    EXPECT_TRUE(AppSettings::SetPlayerChoice("quality.fixed", "2"));
    EXPECT_TRUE(AppSettings::SetPlayerChoice("window.fullscreen", "true"));
    EXPECT_EQ(app.settings().getInt("quality.fixed", 99), 2) << "the governor reads it at once";
    EXPECT_TRUE(app.settings().getBool("window.fullscreen", false));
    // The size is checked in the next run alone; the two choices above are also checked at once.
    app.rememberWindowSize(700, 1100);
  }
  GameApp next;
  std::string error;
  ASSERT_TRUE(next.init(options(true), &error)) << error;
  EXPECT_EQ(next.settings().getInt("quality.fixed", 99), 2);
  EXPECT_TRUE(next.settings().getBool("window.fullscreen", false));
  EXPECT_EQ(next.settings().getInt("window.width", 0), 700);
  EXPECT_EQ(next.settings().getInt("window.height", 0), 1100);
}

TEST_F(PlayerOptionsAppTest, TheCommandLineBeatsTheRememberedSize) {
  put("[window]\nwidth = 700\nheight = 1100\n");
  AppOptions o = options(true);
  // The file holds 700 by 1100 and the assignments 400 by 800, so either source winning shows in
  // both numbers.
  o.assignments = {"window.width=400", "window.height=800"};  // what --size 400x800 gives
  GameApp app;
  std::string error;
  ASSERT_TRUE(app.init(o, &error)) << error;
  EXPECT_EQ(app.settings().getInt("window.width", 0), 400);
  EXPECT_EQ(app.settings().getInt("window.height", 0), 800);
}

TEST_F(PlayerOptionsAppTest, ARunThatDoesNotRememberNeitherReadsNorWrites) {
  put("[quality]\nfixed = 4\n");
  GameApp app;
  std::string error;
  ASSERT_TRUE(app.init(options(false), &error)) << error;
  EXPECT_EQ(app.settings().getInt("quality.fixed", 99), -1);
  // The choice is still accepted in a run that does not remember; the file keeps its 4 all the
  // same.
  EXPECT_TRUE(AppSettings::SetPlayerChoice("quality.fixed", "1"));
  std::string warning;
  EXPECT_EQ(readPlayerOptions(file_, &warning).qualityFixed, 4) << "the file is the player's, untouched";
}

TEST_F(PlayerOptionsAppTest, ChoicesOutsideThePlayersOptionsAreRefused) {
  GameApp app;
  std::string error;
  ASSERT_TRUE(app.init(options(true), &error)) << error;
  // Two numbers out of range, a word where a number belongs, a 1 where true or false belongs, and
  // two keys that are not the player's to choose, even though their values are well formed.
  const std::pair<const char*, const char*> refused[] = {
      {"quality.fixed", "6"}, {"quality.fixed", "-2"}, {"quality.fixed", "auto"}, {"window.fullscreen", "1"},
      {"window.width", "900"}, {"VelmoraManager.TESTADS", "true"}};
  for (const auto& [key, value] : refused) {
    EXPECT_FALSE(AppSettings::SetPlayerChoice(key, value)) << key << " = " << value;
  }
  EXPECT_EQ(app.settings().getInt("quality.fixed", 99), -1);
  EXPECT_FALSE(std::filesystem::exists(file_)) << "nothing was chosen, nothing written";
}

TEST_F(PlayerOptionsAppTest, ABadOptionsFileGivesOneWarningAndTheGoodValuesStillHold) {
  put("[window]\nwidth = 5\nheight = 900\nfullscreen = true\n[quality]\nfixed = \"high\"\n");
  GameApp app;
  std::vector<std::string> lines;
  // Installed before init, because the warning is raised while init reads the file.
  app.trace().setSink([&](std::string_view line) {
    if (line.find("\"level\":\"warning\"") != std::string_view::npos) lines.emplace_back(line);
  });
  std::string error;
  ASSERT_TRUE(app.init(options(true), &error)) << error;
  int aboutOptions = 0;
  for (const std::string& line : lines) aboutOptions += line.find("options.toml") != std::string::npos ? 1 : 0;
  // The file has two faults, a width of 5 and a text for the quality, yet they share a single
  // warning line.
  EXPECT_EQ(aboutOptions, 1);
  EXPECT_TRUE(app.settings().getBool("window.fullscreen", false));
  // The unusable width gives way to 540, while the fullscreen value from the same table still
  // counts.
  EXPECT_EQ(app.settings().getInt("window.width", 0), 540) << "half a size is no size";
  EXPECT_EQ(app.settings().getInt("quality.fixed", 99), -1);
}

}  // namespace
}  // namespace cc
