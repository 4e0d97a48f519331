// catcrew: the game in a window, headless, as a scenario runner, or as its own benchmark.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/bench.h"
#include "app/desktop.h"
#include "app/game_app.h"
#include "app/render_bench.h"
#include "app/scenario.h"
#include "backends/openal/openal_audio_backend.h"
#include "core/log.h"
#include "core/paths.h"
#include "version.h"

namespace {

constexpr const char* kUsageHint = "Try 'catcrew --help' for more information.\n";
// Window sides --size accepts, in pixels: smaller shows nothing useful, larger no display has.
constexpr int kMinSide = 64, kMaxSide = 8192;

/// Trace lines to a file given by --trace, one JSON object a line.
struct TraceFile {
  std::ofstream out;
  std::function<void(std::string_view)> sink() {
    return [this](std::string_view line) { out << line << '\n'; };
  }
};

int runHeadless(cc::GameApp& app, double seconds, int fps) {
  app.boot();
  auto frames = static_cast<int64_t>(std::llround(seconds * fps));
  for (int64_t i = 0; i < frames && !app.runtime().quitRequested; ++i) app.runtime().frame(1.0 / fps);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Cat Crew: worker cats carry cubes into a house; build a town across three worlds.", "catcrew"};
  cli.fallthrough();
  cli.set_version_flag("--version", std::string("catcrew (Cat Crew) ") + CATCREW_VERSION);
  cli.footer("With no subcommand the game opens in a window.\nSaves live in $XDG_DATA_HOME/catcrew, "
             "settings in $XDG_CONFIG_HOME/catcrew/settings.toml,\nlogs in $XDG_STATE_HOME/catcrew.");

  cc::AppOptions options;
  std::string dataDir, configFile, traceFile, screenshot;
  bool headless = false;
  double seconds = 10, after = 1;
  int fps = 60;
  cli.add_option("--data", dataDir, "Keep saves and the analytics log in DIR instead of the XDG data directory");
  cli.add_option("--config", configFile, "Read settings from FILE after the user's settings");
  cli.add_option("--set", options.assignments, "Set one setting, KEY=VALUE (repeatable)")->type_name("KEY=VALUE");
  cli.add_option("--seed", options.seed, "Seed of the run's random generator");
  cli.add_option("--trace", traceFile, "Write the trace to FILE, one JSON record a line");
  cli.add_flag("--headless", headless, "Run without a window at a fixed frame rate");
  cli.add_flag("--autoplay", options.autoplay, "Let the player bot play");
  cli.add_option("--seconds", seconds, "With --headless: how long to run, in game seconds")->check(CLI::NonNegativeNumber);
  cli.add_option("--fps", fps, "With --headless: frames per second")->check(CLI::Range(1, 1000));
  cli.add_option("--screenshot", screenshot, "Save what the window shows to FILE (PNG), then exit");
  cli.add_option("--after", after, "With --screenshot: seconds to wait first")->check(CLI::NonNegativeNumber);
  std::string size;
  cli.add_option("--size", size, "Open the window WIDTHxHEIGHT pixels (64 to 8192 each)")->type_name("WxH");

  CLI::App* script = cli.add_subcommand("script", "Run a scenario file headless and print its trace");
  std::string scenarioFile, expectFile;
  script->add_option("FILE", scenarioFile, "The scenario")->required();
  script->add_option("--expect", expectFile, "Check the trace against the records in this file");

  CLI::App* bench = cli.add_subcommand("bench", "Measure the engine and print the figures as JSON");
  cc::BenchOptions benchOptions;
  bench->add_flag("--quick", benchOptions.quick, "Fewer repetitions");
  bench->add_option("--only", benchOptions.only, "Measure only these figures (their JSON keys)");
  bench->add_option("--soak", benchOptions.soakHours,
                    "Play this many game hours with the bot and sample resident memory each hour")
      ->check(CLI::Range(0.0, 1000.0));
  bool render = false, renderChild = false;
  bench->add_flag("--render", render, "Measure the window's frames instead (needs a display, e.g. xvfb-run)");
  bench->add_flag("--render-child", renderChild, "One thread count of --render (used by --render itself)")
      ->group("");

  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << cli.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << cli.version() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "catcrew: " << e.what() << "\n" << kUsageHint;
    return 2;
  }

  if (!size.empty()) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(size.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < kMinSide ||
        h < kMinSide || w > kMaxSide || h > kMaxSide) {
      std::cerr << "catcrew: --size " << size << " is not WIDTHxHEIGHT with each side " << kMinSide << " to " << kMaxSide
                << "\n" << kUsageHint;
      return 2;
    }
    options.assignments.push_back("window.width=" + std::to_string(w));
    options.assignments.push_back("window.height=" + std::to_string(h));
  }
  if (!dataDir.empty()) options.dataDir = dataDir;
  if (!configFile.empty()) options.configFile = configFile;

  if (*bench && renderChild) return cc::runRenderBenchChild(benchOptions.quick);
  if (*bench && render) return cc::runRenderBench(benchOptions.quick);
  if (*bench) return cc::runBench(benchOptions);

  if (*script) {
    std::vector<std::string> trace;
    bool checking = !expectFile.empty();
    TraceFile file;
    if (!traceFile.empty()) file.out.open(traceFile);
    cc::ScenarioOptions scenario{options, [&](std::string_view line) {
                                   std::fwrite(line.data(), 1, line.size(), stdout);
                                   std::fputc('\n', stdout);
                                   if (file.out.is_open()) file.out << line << '\n';
                                   if (checking) trace.emplace_back(line);
                                 }};
    // A scenario starts from an empty store unless --data names one.
    std::filesystem::path fresh;
    if (!options.dataDir) {
      std::optional<std::filesystem::path> dir = cc::makeFreshDirectory("catcrew");
      if (!dir) {
        std::perror("catcrew: cannot make a data directory");
        return 2;
      }
      fresh = *dir;
      scenario.app.dataDir = fresh;
    }
    int status = cc::runScenario(scenarioFile, scenario);
    std::fflush(stdout);
    if (!fresh.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(fresh, ec);
    }
    if (!checking) return status;
    std::vector<std::string> problems = cc::checkExpectations(expectFile, trace, status);
    for (const std::string& p : problems) std::cerr << "catcrew: " << p << "\n";
    return problems.empty() ? 0 : 1;
  }

  options.window = !headless;
  options.openAudio = [] { return cc::makeOpenALAudioBackend([](const std::string& w) { cc::log::warning(w); }); };
  cc::GameApp app;
  TraceFile file;
  if (!traceFile.empty()) {
    file.out.open(traceFile);
    if (!file.out) {
      std::cerr << "catcrew: cannot write " << traceFile << "\n";
      return 2;
    }
    app.trace().setSink(file.sink());
  }
  std::string error;
  if (!app.init(options, &error)) {
    std::cerr << "catcrew: " << error << "\n";
    return 2;
  }
  if (headless) return runHeadless(app, seconds, fps);
  app.boot();
  // The window's attract mode: the bot plays from the town itself.
  if (options.autoplay) app.runtime().loadNow(1);
  cc::DesktopOptions desktop;
  if (!screenshot.empty()) desktop.screenshot = screenshot;
  desktop.screenshotAfter = after;
  return cc::runDesktop(app, desktop);
}
