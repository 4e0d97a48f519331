/*
 * Tests resolveAppPaths, which works out the data, config and state folders from an optional
 * override and the environment. The environment is passed in as a lookup function, so the tests
 * read from a map and leave the variables of the process alone. A table of cases runs through one
 * parameterised test that compares all three folders. Two plain tests cover results that depend on
 * the machine: the current folder, and the fallback when there is no usable home.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace cc {
namespace {

namespace fs = std::filesystem;

using Env = std::map<std::string, std::string>;

// Answers like getenv: nullptr for a missing name, but a pointer to "" for one that is set and
// empty, so the two can be told apart. The map is held by reference and must outlive the function;
// a temporary passed within the same call expression lives just long enough.
std::function<const char*(const char*)> lookup(const Env& env) {
  return [&env](const char* name) -> const char* {
    const auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
}

// `what` also becomes the test's name, so it must stay different from the others once its spaces
// and signs are replaced.
struct PathsCase {
  const char* what;
  Env env;
  std::optional<fs::path> dataOverride;
  AppPaths expected;
};

class ResolveAppPathsTest : public testing::TestWithParam<PathsCase> {};

TEST_P(ResolveAppPathsTest, FollowsTheXdgRules) {
  const PathsCase& c = GetParam();
  const AppPaths paths = resolveAppPaths(c.dataOverride, lookup(c.env));
  EXPECT_EQ(paths.data, c.expected.data);
  EXPECT_EQ(paths.config, c.expected.config);
  EXPECT_EQ(paths.state, c.expected.state);
}

// What HOME=/home/kit gives by itself. Cases whose extra input must be ignored expect the same
// folders.
const AppPaths kHomeDefaults{.data = "/home/kit/.local/share/catcrew",
                             .config = "/home/kit/.config/catcrew",
                             .state = "/home/kit/.local/state/catcrew"};

// An XDG value counts only when it is absolute; "~/state" is not, as nothing expands the tilde.
// "/etc/../cfg/./" is tidied to "/cfg" before the program's folder is added. An override wins over
// XDG_STATE_HOME, puts the state in its own "logs" folder and leaves config where it was.
INSTANTIATE_TEST_SUITE_P(
    Environments, ResolveAppPathsTest,
    testing::Values(
        PathsCase{"home only", {{"HOME", "/home/kit"}}, std::nullopt, kHomeDefaults},
        PathsCase{"xdg set",
                  {{"HOME", "/home/kit"},
                   {"XDG_DATA_HOME", "/xdg/data"},
                   {"XDG_CONFIG_HOME", "/xdg/config"},
                   {"XDG_STATE_HOME", "/xdg/state"}},
                  std::nullopt,
                  {.data = "/xdg/data/catcrew",
                   .config = "/xdg/config/catcrew",
                   .state = "/xdg/state/catcrew"}},
        PathsCase{"xdg relative is ignored",
                  {{"HOME", "/home/kit"},
                   {"XDG_DATA_HOME", "data"},
                   {"XDG_CONFIG_HOME", "./config"},
                   {"XDG_STATE_HOME", "~/state"}},
                  std::nullopt,
                  kHomeDefaults},
        PathsCase{"xdg empty is unset",
                  {{"HOME", "/home/kit"},
                   {"XDG_DATA_HOME", ""},
                   {"XDG_CONFIG_HOME", ""},
                   {"XDG_STATE_HOME", ""}},
                  std::nullopt,
                  kHomeDefaults},
        PathsCase{"spellings are normalised",
                  {{"HOME", "/home/kit/"}, {"XDG_CONFIG_HOME", "/etc/../cfg/./"}},
                  std::nullopt,
                  {.data = "/home/kit/.local/share/catcrew",
                   .config = "/cfg/catcrew",
                   .state = "/home/kit/.local/state/catcrew"}},
        PathsCase{
            "override moves data and state, not config",
            {{"HOME", "/home/kit"},
             {"XDG_STATE_HOME", "/xdg/state"},
             {"XDG_CONFIG_HOME", "/xdg/config"}},
            fs::path("/srv/run1/"),
            {.data = "/srv/run1", .config = "/xdg/config/catcrew", .state = "/srv/run1/logs"}},
        PathsCase{
            "empty override is no override", {{"HOME", "/home/kit"}}, fs::path(), kHomeDefaults}),
    [](const testing::TestParamInfo<PathsCase>& info) {
      // gtest takes only letters, digits and underscores in these names, so "home only" turns into
      // "home_only".
      std::string name = info.param.what;
      for (char& ch : name) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(ResolveAppPathsTest, RelativeOverrideIsTakenFromTheCurrentFolder) {
  const Env env{{"HOME", "/home/kit"}};
  // "runs/../run2" collapses to "run2" and is then joined to the current folder, so the result is
  // absolute.
  const AppPaths paths = resolveAppPaths(fs::path("runs/../run2"), lookup(env));
  EXPECT_EQ(paths.data, fs::current_path() / "run2");
  EXPECT_EQ(paths.state, fs::current_path() / "run2" / "logs");
}

TEST(ResolveAppPathsTest, WithoutAUsableHomeThePathsStayAbsolute) {
  const AppPaths noHome = resolveAppPaths(std::nullopt, lookup({}));
  EXPECT_TRUE(noHome.data.is_absolute()) << noHome.data;
  EXPECT_TRUE(noHome.config.is_absolute()) << noHome.config;
  EXPECT_TRUE(noHome.state.is_absolute()) << noHome.state;
  // The fallback folder itself is not fixed here, only that data and config share it. For a base
  // B, going up twice from B/.local/share/catcrew gives B/.local, and from B/.config/catcrew gives
  // B.
  EXPECT_EQ(noHome.data.parent_path().parent_path(),
            noHome.config.parent_path().parent_path() / ".local");
  EXPECT_EQ(noHome.state.filename(), "catcrew");

  // A relative $HOME is as good as none.
  const Env relativeHome{{"HOME", "kit"}};
  const AppPaths relative = resolveAppPaths(std::nullopt, lookup(relativeHome));
  EXPECT_EQ(relative.data, noHome.data);
  EXPECT_EQ(relative.config, noHome.config);
}

}  // namespace
}  // namespace cc
