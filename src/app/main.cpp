// catcrew: the game in a window, headless, as a scenario runner, or as its own benchmark.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <tuple>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/bench.h"
#include "app/desktop.h"
#include "app/game_app.h"
#include "app/save_commands.h"
#include "app/numbers.h"
#include "app/quality_bench.h"
#include "app/render_bench.h"
#include "app/scenario.h"
#include "backends/openal/openal_audio_backend.h"
#include "core/log.h"
#include "core/paths.h"
#include "version.h"

namespace {

// It ends in its own newline, so a caller prints it last and adds no line break after it.
constexpr const char* kUsageHint = "Try 'catcrew --help' for more information.\n";
// Window sides --size accepts, in pixels: smaller shows nothing useful, larger no display has.
constexpr int kMinSide = 64, kMaxSide = 8192;

// A raw string: its line breaks, spacing and quotes reach the help text as they stand, so what
// lines up here lines up on screen. The commands, keys, ranges and exit statuses in it are plain
// text that nothing ties to the code, so a change to either has to be repeated in the other.
constexpr const char* kFooter = R"(Scenario commands (catcrew script FILE), one a line, # starts a comment:
  seed N | fps N | config KEY VALUE | boot | load INDEX|NAME (0 or start, 1 or velmora)
  run SECONDS | frames N | until TARGET.FIELD OP VALUE SECONDS (OP: == != < <= > >=)
  call TYPE.OPERATION [ARGS] | press NAME | tap NAME | tap tag:TAG K | show NAME | hide NAME
  pointer down|move|up X Y | key NAME | type NAME "text"
  prefs set KEY int|float|string VALUE | prefs delete KEY | prefs clear
  net online|offline | ads fill banner|interstitial|rewarded on|off | ads latency S
  ads autocomplete on|off | ads earn | ads close | autoplay on|off | pause | resume
  dump prefs|TYPE|NAME|tag:TAG|tags|engine|QualitySettings | quit | kill

Keys in the window:
  1 / 2 / 3       the speed, cat and carrier upgrades
  Space, Enter    go on at the win popup
  M               the map
  Escape          close the top panel, or open the settings
  P               pause and resume
  Ctrl+M          mute
  F3              the debug panel
  F11             full screen
  Ctrl+Q          quit

Exit status:
  0  the run ended normally (a scenario's checks passed, the screenshot was saved)
  1  a scenario's until or --expect check failed; no window could be opened; no screenshot;
     save reset answered no; a benchmark could not run
  2  bad input: an option or number out of range or empty, a settings file or value that does
     not fit, a --data that is a file, a scenario file that cannot be read or a line that names
     nothing, an unwritable --trace, a save command that cannot be done

Saves live in $XDG_DATA_HOME/catcrew, settings in $XDG_CONFIG_HOME/catcrew/settings.toml,
the choices made in the game's settings panel (window size, full screen, quality) beside it in
options.toml, logs in $XDG_STATE_HOME/catcrew. stderr shows errors only; --verbose shows every log line.)";

// Returns the status for bad input, so a check in main can print its message and leave in a single
// `return refuse(...)`.
int refuse(const std::string& message) {
  std::cerr << "catcrew: " << message << "\n" << kUsageHint;
  return 2;
}

/// CLI11's words for an option with too few or too many values ("--seconds: 1 required S
/// missing", "--seed: At Most 1 required but received 2") in plain ones.
std::string plainMismatch(const std::string& text) {
  // For "--seconds: 1 required S missing" the colon splits off "--seconds", and the " missing"
  // found after it gives "--seconds needs a value". A message with no colon, or one that does not
  // start with "--" (a positional argument's), comes back unchanged.
  const size_t colon = text.find(": ");
  if (colon == std::string::npos || text.rfind("--", 0) != 0) return text;
  const std::string name = text.substr(0, colon);
  // Both searches start at the colon, so words in the option's own name cannot match.
  if (text.find(" missing", colon) != std::string::npos) return name + " needs a value";
  if (text.find("At Most", colon) != std::string::npos) return name + " is given more than once";
  return text;
}

/// A number option given as text, read strictly once the command line has parsed; an empty text
/// is refused like any other that is not a number, and only an option not given keeps its default.
bool readNumber(const CLI::App& app, const std::string& text, const char* name, double min, double max,
                double* out, std::string* error) {
  // `app` must be the one the option was declared on: --soak belongs to bench, so main passes
  // *bench for it and cli for the others.
  if (app.count(name) == 0) return true;
  std::optional<double> value = cc::parseNumberIn(text, min, max);
  if (!value) {
    *error = cc::numberRangeMessage(name, min, max);
    return false;
  }
  *out = *value;
  // This is reached only with a value in range. On an absent option or a failure *out is left
  // alone, which is what keeps the default the caller put there.
  return true;
}

// `fps` must not be 0, since each frame's end time is divided by it; main lets through 1 to 1000.
// With 0 seconds the start scene is loaded and no frame runs.
int runHeadless(cc::GameApp& app, double seconds, int fps) {
  app.boot();
  // Rounded to the nearest whole frame: 2.5 s at 60 is 150 frames, 0.99 s is 59.4 and so 59, 0.005
  // s is 0.3 and so none. The count is 64 bits wide because 10^7 s at 1000 frames a second makes
  // 10^10, too many for 32.
  auto frames = static_cast<int64_t>(std::llround(seconds * fps));
  // Frame i ends at exactly i / fps: no rounding piles up over a long run.
  for (int64_t i = 1; i <= frames && !app.runtime().quitRequested; ++i)
    app.runtime().frame(static_cast<double>(i) / fps - app.runtime().realTime());
  // A run cut short by a quit request counts as a normal end too. The flag is tested between
  // frames, so the frame that raised it is finished first.
  return 0;
}

/// A seed nobody chose: every window game differs, and the log says how to replay it.
uint64_t clockSeed() {
  const auto now = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  std::random_device device;
  // The device's bits go into the upper half and leave the clock's fast-changing low bits as they
  // are. The cast comes before the shift because shifting a 32-bit value by 32 is undefined.
  return now ^ (static_cast<uint64_t>(device()) << 32);
}

}  // namespace

// Works in three stages: declare the options and parse them, check each value and gather them in
// `options`, then hand over to one mode. Bench, save and script each return from their own branch;
// only the headless and window runs reach the GameApp built at the end. Refusals come before a
// mode starts, so bad input ends with status 2 and no game played.
int main(int argc, char** argv) {
  CLI::App cli{"Cat Crew: worker cats carry cubes into a house; build a town across three worlds.", "catcrew"};
  // Lets an option of the main command follow a subcommand, as in `catcrew script FILE --seed 5`.
  // Subcommands take this setting over when they are created, so it has to come before the
  // add_subcommand calls.
  cli.fallthrough();
  cli.set_version_flag("--version", std::string("catcrew (Cat Crew) ") + CATCREW_VERSION);
  cli.footer(kFooter);

  cc::AppOptions options;
  // The numbers are kept as text so that the strict readers below judge them, and so that an empty
  // value can be told from an option not given.
  std::string dataDir, configFile, traceFile, screenshot, seedText, secondsText, afterText, fpsText;
  bool headless = false;
  cli.add_option("--data", dataDir, "Keep saves and the analytics log in DIR instead of the XDG data directory")
      ->type_name("DIR");
  cli.add_option("--config", configFile, "Read settings from FILE after the user's settings")->type_name("FILE");
  cli.add_option("--set", options.assignments, "Set one setting, KEY=VALUE (repeatable)")->type_name("KEY=VALUE");
  cli.add_option("--seed", seedText,
                 "Seed of the run's random generator, 0 to 2^64-1 (a window run takes one from the clock "
                 "and logs it; headless runs and scenarios use 1)")
      ->type_name("N");
  cli.add_option("--trace", traceFile, "Write the trace to FILE, one JSON record a line")->type_name("FILE");
  cli.add_flag("--headless", headless, "Run without a window at a fixed frame rate");
  cli.add_flag("--autoplay", options.autoplay, "Let the player bot play, from the title screen on");
  cli.add_flag("--verbose", options.verbose, "Show every log line on stderr, not only errors");
  cli.add_option("--seconds", secondsText, "With --headless: how long to run, in game seconds (0 to 10^7; 10)")
      ->type_name("S");
  cli.add_option("--fps", fpsText, "With --headless: frames per second (1 to 1000; 60)")->type_name("N");
  cli.add_option("--screenshot", screenshot, "Save what the window shows to FILE (PNG), then exit")->type_name("FILE");
  cli.add_option("--after", afterText, "With --screenshot: seconds to wait first (0 to 10^7; 1)")->type_name("S");
  std::string size;
  cli.add_option("--size", size, "Open the window WIDTHxHEIGHT pixels (64 to 8192 each)")->type_name("WxH");

  CLI::App* script = cli.add_subcommand("script", "Run a scenario file headless and print its trace");
  std::string scenarioFile, expectFile;
  script->add_option("FILE", scenarioFile, "The scenario")->required();
  script->add_option("--expect", expectFile, "Check the trace against the records in this file")->type_name("FILE");

  CLI::App* bench = cli.add_subcommand("bench", "Measure the engine and a whole game played by the bot");
  cc::BenchOptions benchOptions;
  std::string soakText;
  bench->add_flag("--quick", benchOptions.quick, "Fewer repetitions");
  bench->add_flag("--table", benchOptions.table, "Print a readable table instead of the JSON");
  bench->add_option("--json", benchOptions.jsonFile, "Also write the figures to FILE as JSON")->type_name("FILE");
  bench->add_option("--only", benchOptions.only, "Measure only these figures (their JSON keys)")->type_name("NAME");
  bench->add_option("--soak", soakText,
                    "Play this many game hours with the bot and sample resident memory each hour (0 to 1000)")
      ->type_name("H");

  // Built before the parse, because main asks it afterwards whether a save command was chosen.
  cc::SaveCommands save(cli);

  bool render = false, quality = false;
  std::string renderChild;
  bench->add_flag("--quality", quality,
                  "Measure each quality level's frame time and the governor's settling in the window (needs a display)");
  bench->add_flag("--render", render,
                  "Measure the window's frames instead (needs a display, e.g. xvfb-run); --only picks configurations "
                  "by words of their names (q5, heavy_level, 540x960, lp2)");
  // The empty group keeps this option out of the help.
  bench->add_option("--render-child", renderChild, "One configuration of --render (used by --render itself)")
      ->group("");

  try {
    // Help and version requests arrive as exceptions that share the ParseError base with real
    // mistakes, so their handlers must stand before the general one; otherwise `--help` would be
    // refused with status 2. ArgumentMismatch comes before it for the same reason, to get its
    // plainer wording.
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << cli.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << cli.version() << "\n";
    return 0;
  } catch (const CLI::ArgumentMismatch& e) {
    return refuse(plainMismatch(e.what()));
  } catch (const CLI::ParseError& e) {
    return refuse(e.what());
  }

  // An empty value (a shell variable left unset) is not the option left out: it is refused, never
  // quietly replaced by the default.
  const std::vector<std::tuple<const CLI::App*, const char*, const std::string*>> texts = {
      {&cli, "--data", &dataDir},           {&cli, "--config", &configFile},  {&cli, "--trace", &traceFile},
      {&cli, "--screenshot", &screenshot},  {&cli, "--size", &size},          {script, "FILE", &scenarioFile},
      {script, "--expect", &expectFile},    {bench, "--json", &benchOptions.jsonFile}};
  for (const auto& [app, name, text] : texts)
    if (app->count(name) > 0 && text->empty()) return refuse(std::string(name) + " needs a value, not an empty text");
  // --only can hold several names, so it is checked name by name and not in the table above, which
  // points at single strings.
  for (const std::string& name : benchOptions.only)
    if (name.empty()) return refuse("--only needs a figure's name, not an empty text");

  // The defaults the help text names; an option not given leaves its value here untouched.
  double seconds = 10, after = 1, fpsValue = 60;
  std::string error;
  // The chain stops at the first failure, so `error` holds the message for the first bad option.
  if (!readNumber(cli, secondsText, "--seconds", 0, cc::kMaxSeconds, &seconds, &error) ||
      !readNumber(cli, afterText, "--after", 0, cc::kMaxSeconds, &after, &error) ||
      !readNumber(*bench, soakText, "--soak", 0, 1000, &benchOptions.soakHours, &error))
    return refuse(error);
  if (cli.count("--fps") > 0) {
    std::optional<int64_t> fps = cc::parseWholeIn(fpsText, 1, 1000);
    if (!fps) return refuse(cc::wholeRangeMessage("--fps", 1, 1000));
    fpsValue = static_cast<double>(*fps);
  }
  // A save command leaves this true as well, but it returns further down before a window could
  // open.
  const bool window = !headless && !*script && !*bench;
  const bool seeded = cli.count("--seed") > 0;
  // A given seed wins in every mode, and a window run without one draws from the clock. Otherwise
  // the 1 set in AppOptions stays, so headless runs and scenarios repeat.
  if (seeded) {
    std::optional<uint64_t> seed = cc::parseSeed(seedText);
    if (!seed) return refuse(cc::seedMessage("--seed"));
    options.seed = *seed;
  } else if (window) {
    options.seed = clockSeed();
  }

  if (cli.count("--size") > 0) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    // Exactly three conversions must succeed; the fourth only catches trailing text. "1280x720"
    // gives 3 and passes, "1280x720p" gives 4 and "1280x" gives 2, and both are refused.
    if (std::sscanf(size.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < kMinSide ||
        h < kMinSide || w > kMaxSide || h > kMaxSide) {
      std::cerr << "catcrew: --size " << size << " is not WIDTHxHEIGHT with each side " << kMinSide << " to " << kMaxSide
                << "\n" << kUsageHint;
      return 2;
    }
    // Added behind the --set assignments, which init applies in order, so --size wins over a
    // `--set window.width=...` on the same command line.
    options.assignments.push_back("window.width=" + std::to_string(w));
    options.assignments.push_back("window.height=" + std::to_string(h));
  }
  if (!dataDir.empty()) {
    // The saves and logs go in there: a file of that name, or a folder that cannot be made, stops
    // the run here rather than playing a game that is never saved.
    std::error_code ec;
    if (std::filesystem::exists(dataDir, ec) && !std::filesystem::is_directory(dataDir, ec))
      return refuse("--data " + dataDir + " is not a folder");
    // create_directories also returns false when the folder is already there, so is_directory is
    // asked first and a false here means failure. Save commands skip this step, so no folder is
    // made for them at this point.
    if (!save.chosen() && !std::filesystem::is_directory(dataDir, ec) &&
        !std::filesystem::create_directories(dataDir, ec))
      return refuse("cannot make the data folder " + dataDir + ": " + ec.message());
    options.dataDir = dataDir;
  }
  if (!configFile.empty()) options.configFile = configFile;

  // The trace file is opened before anything runs, in every mode, so a bad path stops at once.
  std::ofstream traceOut;
  if (!traceFile.empty()) {
    // Opening empties a file that already exists.
    traceOut.open(traceFile);
    if (!traceOut) return refuse("cannot write the trace to " + traceFile);
  }

  // The order decides when several flags are given: --render-child before --render, that before
  // --quality, and the engine's own figures when none of them is set.
  if (*bench && !renderChild.empty()) return cc::runRenderBenchChild(renderChild, benchOptions.quick);
  if (*bench && render) return cc::runRenderBench(benchOptions);
  if (*bench && quality) return cc::runQualityBench(benchOptions.quick);
  if (*bench) return cc::runBench(benchOptions);
  if (save.chosen()) return save.run(options.dataDir);

  if (*script) {
    // Installed before the scenario starts. SIGTERM's default action would end the process on the
    // spot and leave the temporary data folder behind.
    cc::GameApp::quitOnTermination();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(scenarioFile, ec))
      return refuse("cannot read scenario " + scenarioFile +
                    (std::filesystem::is_directory(scenarioFile, ec) ? ": it is a directory" : ": no such file"));
    std::vector<std::string> trace;
    bool checking = !expectFile.empty();
    // The line is a view, so it is written by its length and `trace` keeps its own copy for the
    // check after the run.
    cc::ScenarioOptions scenario{options, [&](std::string_view line) {
                                   std::fwrite(line.data(), 1, line.size(), stdout);
                                   std::fputc('\n', stdout);
                                   if (traceOut.is_open()) traceOut << line << '\n';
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
      // A non-empty `fresh` marks a folder made here. Only such a folder is deleted after the run;
      // one named by --data stays.
      fresh = *dir;
      scenario.app.dataDir = fresh;
    }
    int status = cc::runScenario(scenarioFile, scenario);
    // Flushed so that the whole trace is out before the problems appear on stderr.
    std::fflush(stdout);
    if (!fresh.empty()) std::filesystem::remove_all(fresh, ec);
    if (!checking) return status;
    // With --expect the scenario's status is passed to the check instead of being returned, and
    // the exit status depends on the list of problems alone.
    std::vector<std::string> problems = cc::checkExpectations(expectFile, trace, status);
    for (const std::string& p : problems) std::cerr << "catcrew: " << p << "\n";
    return problems.empty() ? 0 : 1;
  }

  options.window = window;
  // A screenshot is a tool's run: it neither follows nor changes the player's window.
  options.rememberPlayerOptions = window && screenshot.empty();
  options.openAudio = [] { return cc::makeOpenALAudioBackend([](const std::string& w) { cc::log::warning(w); }); };
  // Declared after `traceOut`, so it is destroyed first: its destructor can still pause the game
  // and emit records through the sink, which holds a reference to that stream.
  cc::GameApp app;
  // Set before init, so that records made during set-up reach the file too.
  if (traceOut.is_open())
    app.trace().setSink([&traceOut](std::string_view line) { traceOut << line << '\n'; });
  if (!app.init(options, &error)) {
    std::cerr << "catcrew: " << error << "\n";
    return 2;
  }
  // Logged after init, which is where the log's outputs are configured.
  if (window && !seeded)
    cc::log::info("Random seed " + std::to_string(options.seed) + " (replay with --seed " +
                  std::to_string(options.seed) + ")");
  if (headless) {
    // The handler only sets a flag; the input hook that init registered turns it into a quit
    // request at the next frame.
    cc::GameApp::quitOnTermination();
    return runHeadless(app, seconds, static_cast<int>(fpsValue));
  }
  // Only a window run gets here, since runHeadless boots the game itself.
  app.boot();
  cc::DesktopOptions desktop;
  if (!screenshot.empty()) desktop.screenshot = screenshot;
  desktop.screenshotAfter = after;
  // `app` outlives this call, so the steps its destructor takes on quitting run after the desktop
  // loop has returned.
  return cc::runDesktop(app, desktop);
}
