#include "app/bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/game_app.h"
#include "engine/navigation.h"
#include "engine/runtime.h"
#include "engine/physics.h"
#include "game/cat_controller.h"
#include "game/game_manager.h"
#include "services/local_ads_sdk.h"
#include "scenes/scenes.h"

namespace cc {

namespace {

using Clock = std::chrono::steady_clock;

double nsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

class IdleComponent : public Component {
  CC_COMPONENT(IdleComponent)
};

/// Does nothing every frame: the cost of the per-frame call itself.
class TickingComponent : public Component {
  CC_COMPONENT(TickingComponent)
 public:
  void Update() override {}
};

class FrameWaiter : public Component {
  CC_COMPONENT(FrameWaiter)
 public:
  int count = 1;
  void Start() override {
    for (int i = 0; i < count; ++i) StartCoroutine(Loop());
  }
  Routine Loop() {
    for (;;) co_await WaitFrame{};
  }
};

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(samples.size() - 1));
  return samples[i];
}

nlohmann::ordered_json routineResumes(int frames) {
  Runtime rt;
  constexpr int kRoutines = 100000;
  GameObject::Create("Waiters")->AddComponent<FrameWaiter>()->count = kRoutines;
  rt.frame(1.0 / 60);  // Start: every routine runs to its first wait
  rt.frame(1.0 / 60);
  auto start = Clock::now();
  for (int i = 0; i < frames; ++i) rt.frame(1.0 / 60);
  double perResume = nsSince(start) / frames / kRoutines;
  return {{"routines", kRoutines}, {"ns_per_resume", perResume}};
}

template <class C>
nlohmann::ordered_json componentFrames(int frames) {
  Runtime rt;
  constexpr int kComponents = 10000;
  for (int i = 0; i < kComponents; ++i) GameObject::Create("Idle")->AddComponent<C>();
  rt.frame(1.0 / 60);
  rt.frame(1.0 / 60);
  auto start = Clock::now();
  for (int i = 0; i < frames; ++i) rt.frame(1.0 / 60);
  return {{"components", kComponents}, {"ms_per_frame", nsSince(start) / frames / 1e6}};
}

std::filesystem::path freshDir() {
  return makeFreshDirectory("catcrew-bench").value_or(std::filesystem::temp_directory_path());
}

nlohmann::ordered_json saves(int rounds) {
  std::filesystem::path dir = freshDir();
  nlohmann::ordered_json out;
  {
    auto store = PrefsStore::open(dir / "prefs.sqlite", [](const std::string& e) { std::fprintf(stderr, "%s\n", e.c_str()); });
    Runtime rt;
    rt.setPrefs(store.get());
    GameManager* gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
    std::vector<double> batched, separate;
    for (int i = 0; i < rounds; ++i) {
      gm->money = i;
      auto start = Clock::now();
      gm->Save();
      batched.push_back(nsSince(start) / 1e3);
    }
    for (int i = 0; i < rounds; ++i) {
      auto start = Clock::now();
      for (int k = 0; k < 17; ++k) store->setInt("key" + std::to_string(k), i);
      separate.push_back(nsSince(start) / 1e3);
    }
    double p50 = percentile(batched, 0.5), p99 = percentile(batched, 0.99);
    double sp50 = percentile(separate, 0.5), sp99 = percentile(separate, 0.99);
    out = {{"synchronous", store->synchronousMode()},
           {"rounds", rounds},
           {"save_p50_us", p50},
           {"save_p99_us", p99},
           {"separate_p50_us", sp50},
           {"separate_p99_us", sp99},
           {"speedup_p50", sp50 / p50}};
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return out;
}

/// Starts a headless app on the data folder `dir`; the error text, or empty when it started.
std::string startApp(GameApp& app, const std::filesystem::path& dir, bool autoplay) {
  AppOptions options;
  options.dataDir = dir;
  options.autoplay = autoplay;
  std::string error;
  if (app.init(options, &error)) return {};
  return error.empty() ? "the app did not start" : error;
}

nlohmann::ordered_json coldStart(int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    std::filesystem::path dir = freshDir();
    auto start = Clock::now();
    {
      GameApp app;
      if (std::string error = startApp(app, dir, false); !error.empty()) return {{"error", error}};
      app.boot();
      app.runtime().loadNow(kGameSceneIndex);
      app.runtime().frame(1.0 / 60);
      ms.push_back(nsSince(start) / 1e6);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  return {{"runs", runs}, {"median_ms", percentile(ms, 0.5)}, {"max_ms", percentile(ms, 1.0)}};
}

/// Plays frames at 60 fps with the physics steps (contact calls included) and the navigation step
/// timed apart, and the crowd's own update within the navigation step.
struct SplitFrames {
  explicit SplitFrames(Runtime& runtime)
      : rt(runtime), physics(runtime.system<PhysicsWorld>()), navigation(runtime.system<NavigationWorld>()) {
    navigation.setTiming(true);
  }
  void frame() {
    const uint64_t before = static_cast<uint64_t>(rt.time() / Runtime::kFixedStep + 1e-6);
    rt.frame(1.0 / 60);
    const uint64_t after = static_cast<uint64_t>(rt.time() / Runtime::kFixedStep + 1e-6);
    if (after > before) physicsMs += physics.stats().lastStepMs * static_cast<double>(after - before);
    steps += after - before;
    navigationMs += navigation.stats().lastStepMs;
    crowdMs += navigation.stats().lastUpdateMs;
    agentFrames += static_cast<uint64_t>(navigation.stats().agents);
  }

  Runtime& rt;
  PhysicsWorld& physics;
  NavigationWorld& navigation;
  double physicsMs = 0, navigationMs = 0, crowdMs = 0;
  uint64_t steps = 0, agentFrames = 0;
};

/// A fresh install played by the bot at 60 fps until the first house is complete: game seconds per
/// wall second, the level load left out. With `videos` every rewarded video is filled and the bot
/// takes the boosts (ten more cats, double speed); without, the level is upgrades alone. The level
/// is played a second time with the physics steps and the navigation step timed apart (their clock
/// reads left out of the first figure): microseconds a frame, the crowd's own update within the
/// navigation step, and the agents walking in a mean frame.
nlohmann::ordered_json levelSpeed(bool videos) {
  nlohmann::ordered_json out;
  for (const bool timed : {false, true}) {
    std::filesystem::path dir = freshDir();
    {
      GameApp app;
      if (std::string error = startApp(app, dir, true); !error.empty()) return {{"error", error}};
      app.prefs().setInt("version", 4);
      app.prefs().setInt("loading", 0);
      app.ads().setFill(LocalAdsSdk::Format::Rewarded, videos);
      Runtime& rt = app.runtime();
      rt.loadNow(kGameSceneIndex);
      rt.frame(1.0 / 60);  // the first frame builds the walkable mesh
      std::optional<SplitFrames> split;
      if (timed) split.emplace(rt);
      auto start = Clock::now();
      int frames = 0;
      while (GameManager::Instance && !GameManager::Instance->housecompleted && frames < 60 * 900) {
        if (split)
          split->frame();
        else
          rt.frame(1.0 / 60);
        ++frames;
      }
      const double wall = nsSince(start) / 1e9, game = frames / 60.0;
      if (!split) {
        out = {{"game_seconds", game}, {"wall_seconds", wall}, {"game_seconds_per_wall_second", game / wall},
               {"us_per_frame", wall * 1e6 / frames}};
      } else {
        const double perFrame = 1e3 / std::max(frames, 1);
        out["timed_us_per_frame"] = wall * 1e6 / frames;
        out["physics_us_per_frame"] = split->physicsMs * perFrame;
        out["navigation_us_per_frame"] = split->navigationMs * perFrame;
        out["crowd_update_us_per_frame"] = split->crowdMs * perFrame;
        out["rest_us_per_frame"] = (wall * 1e3 - split->physicsMs - split->navigationMs) * perFrame;
        out["mean_agents"] = static_cast<double>(split->agentFrames) / std::max(frames, 1);
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  return out;
}

/// 1,000 cats working a field of 10,000 resting cubes: milliseconds per frame, split.
nlohmann::ordered_json stressScene(int frames) {
  std::filesystem::path dir = freshDir();
  nlohmann::ordered_json out;
  {
    GameApp app;
    if (std::string error = startApp(app, dir, false); !error.empty()) return {{"error", error}};
    Runtime& rt = app.runtime();
    app.prefs().setInt("version", 4);
    app.prefs().setInt("loading", 0);
    app.prefs().setInt("house_full", 100000);
    rt.loadNow(kGameSceneIndex);
    rt.frame(1.0 / 60);
    NavMeshBuildSettings crowd;
    crowd.maxAgents = 1100;
    rt.system<NavigationWorld>().Build(crowd);
    GameManager* gm = GameManager::Instance.get();
    // Cubes at rest, as the pile leaves them: kinematic trigger volumes on the ground.
    for (int i = 0; i < 10000; ++i) {
      glm::vec3 at{-0.9f + 0.018f * static_cast<float>(i % 100), 0.015f, -1.0f + 0.012f * static_cast<float>(i / 100)};
      GameObject* cube = Instantiate(gm->cube, at, glm::quat(1, 0, 0, 0));
      cube->GetComponent<Rigidbody>()->isKinematic = true;
      cube->GetComponent<BoxCollider>()->isTrigger = true;
    }
    for (int i = 0; i < 1000; ++i) gm->AddCat(0);
    for (int i = 0; i < 120; ++i) rt.frame(1.0 / 60);  // every cat has chosen a cube and walks

    SplitFrames split(rt);
    double totalMs = 0;
    for (int i = 0; i < frames; ++i) {
      auto start = Clock::now();
      split.frame();
      totalMs += nsSince(start) / 1e6;
    }
    const double physicsMs = split.physicsMs, navMs = split.navigationMs, crowdMs = split.crowdMs;
    const uint64_t steps = split.steps;
    int agents = split.navigation.stats().agents;
    out = {{"cats", agents},
           {"cubes", 10000},
           {"frames", frames},
           {"ms_per_frame", totalMs / frames},
           {"physics_ms_per_frame", physicsMs / frames},
           {"navigation_ms_per_frame", navMs / frames},
           {"components_ms_per_frame", (totalMs - physicsMs - navMs) / frames},
           {"crowd_us_per_agent", agents ? crowdMs * 1000 / frames / agents : 0.0},
           {"physics_steps", steps}};
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return out;
}

/// A fresh install played by the bot through the third world's completion (the end popup), every
/// video filled and watched, at 60 fps. Runs in a child process so that the peak resident memory
/// is this run's alone. The physics steps (contact calls included) and the navigation step (the
/// crowd's update within it) are timed apart, so the rest is the components, routines and loads.
nlohmann::ordered_json wholeGame() {
  int out[2];
  if (pipe(out) != 0) return {{"error", "pipe failed"}};
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return {{"error", "fork failed"}};
  if (child == 0) {
    close(out[0]);
    std::filesystem::path dir = freshDir();
    nlohmann::ordered_json result;
    {
      GameApp app;
      if (std::string error = startApp(app, dir, true); !error.empty()) {
        result = {{"error", error}};
      } else {
        uint64_t rewards = 0, levels = 0;
        app.trace().setSink([&](std::string_view line) {
          if (line.find("\"kind\":\"analytics\",\"event\":\"ad_item_unlocked\"") != std::string_view::npos) ++rewards;
          if (line.find("\"kind\":\"scene\",\"op\":\"load\"") != std::string_view::npos) ++levels;
        });
        Runtime& rt = app.runtime();
        rt.loadNow(kGameSceneIndex);
        auto start = Clock::now();
        uint64_t frames = 0, deliveries = 0;
        int units = 0;
        const GameManager* level = nullptr;
        constexpr uint64_t kFrameCap = 60ull * 3600 * 24;  // a game day: a run that never ends
        bool ended = false;
        SplitFrames split(rt);
        for (; frames < kFrameCap && !ended; ++frames) {
          split.frame();
          if (const GameManager* gm = GameManager::Instance.get()) {
            if (gm != level) level = gm, units = gm->house_units;
            if (gm->house_units > units) deliveries += static_cast<uint64_t>(gm->house_units - units);
            units = gm->house_units;
          }
          if ((frames & 63) == 0) {
            GameObject* end = rt.findObject("EndPopUp", false);
            ended = end != nullptr;
          }
        }
        double wall = nsSince(start) / 1e9, game = static_cast<double>(frames) / 60;
        result = {{"finished", ended},
                  {"wall_seconds", wall},
                  {"game_seconds", game},
                  {"game_seconds_per_wall_second", game / wall},
                  {"levels", levels},
                  {"deliveries", deliveries},
                  {"rewards_paid", rewards},
                  {"physics_seconds", split.physicsMs / 1e3},
                  {"navigation_seconds", split.navigationMs / 1e3},
                  {"crowd_update_seconds", split.crowdMs / 1e3},
                  {"mean_agents",
                   static_cast<double>(split.agentFrames) / static_cast<double>(std::max<uint64_t>(frames, 1))},
                  {"navmesh_polygons", split.navigation.stats().polygons}};
        app.trace().setSink({});
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::string text = result.dump();
    ssize_t written = write(out[1], text.data(), text.size());
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  nlohmann::ordered_json result = nlohmann::ordered_json::parse(text, nullptr, false);
  if (result.is_discarded()) return {{"error", "the run died"}, {"status", status}};
  result["peak_resident_mb"] = static_cast<double>(usage.ru_maxrss) / 1024;
  return result;
}

/// One line a figure, grouped under each measurement's name.
void printTable(const nlohmann::ordered_json& figures) {
  for (const auto& [name, group] : figures.items()) {
    std::printf("%s\n", name.c_str());
    if (!group.is_object()) {
      std::printf("  %s\n", group.dump().c_str());
      continue;
    }
    for (const auto& [key, value] : group.items()) {
      if (value.is_number_float())
        std::printf("  %-34s %14.3f\n", key.c_str(), value.get<double>());
      else
        std::printf("  %-34s %14s\n", key.c_str(), value.dump().c_str());
    }
  }
}

/// Resident memory of this process, in megabytes.
double residentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

/// How close the crowd lets cats come: a whole game played by the bot with every video filled (the
/// team of ten on every level), and at every frame the smallest distance over the ground between two agents'
/// centres, in units of the larger radius (2 is touching; below 1 they visibly walk through each
/// other). The team of ten is placed on one spot and spreads out in its first 0.2 s, which is the
/// scene's doing, not the crowd's: an agent counts from a quarter second after it joined. Every cat
/// heads for the same point at the house's door, where they meet whatever the crowd does, so the
/// figures are given twice: all pairs, and pairs of which both still walk (more than two radii
/// from their destination, and moving).
/// Untimed: looking at every pair costs more than the crowd.
nlohmann::ordered_json crowdSpacing() {
  std::filesystem::path dir = freshDir();
  nlohmann::ordered_json out;
  {
    GameApp app;
    if (std::string error = startApp(app, dir, true); !error.empty()) return {{"error", error}};
    Runtime& rt = app.runtime();
    rt.loadNow(kGameSceneIndex);
    std::vector<double> minima;
    struct Seen {
      glm::vec2 at;
      float radius;
      bool walking;
    };
    std::vector<Seen> agents;
    // The frame each agent was first seen; rebuilt every frame, so a new agent in a freed slot of
    // memory counts as new.
    std::unordered_map<const NavMeshAgent*, int> joined, present;
    constexpr int kSpreading = 15;                        // frames
    int frames = 0, through = 0, walkingThrough = 0;
    double least = 1e9, leastWalking = 1e9;
    for (bool ended = false; !ended && frames < 60 * 3600; ++frames) {
      rt.frame(1.0 / 60);
      if ((frames & 63) == 0) ended = rt.findObject("EndPopUp", false) != nullptr;
      agents.clear();
      rt.forEachComponent([&](Component& c) {
        if (auto* agent = dynamic_cast<NavMeshAgent*>(&c); agent && agent->isActiveAndEnabled()) {
          auto seen = joined.find(agent);
          const int since = present.emplace(agent, seen == joined.end() ? frames : seen->second).first->second;
          if (frames - since < kSpreading) return;
          const glm::vec3 p = agent->transform().position();
          const bool walking = agent->remainingDistance() > 2 * agent->radius && glm::length(agent->velocity()) > 0;
          agents.push_back({glm::vec2(p.x, p.z), agent->radius, walking});
        }
      });
      joined.swap(present);
      present.clear();
      double frameMin = 1e9, walkingMin = 1e9;
      for (size_t i = 0; i < agents.size(); ++i)
        for (size_t j = i + 1; j < agents.size(); ++j) {
          const double d = glm::distance(agents[i].at, agents[j].at) / std::max(agents[i].radius, agents[j].radius);
          frameMin = std::min(frameMin, d);
          if (agents[i].walking && agents[j].walking) walkingMin = std::min(walkingMin, d);
        }
      if (frameMin >= 1e9) continue;
      minima.push_back(frameMin);
      least = std::min(least, frameMin);
      leastWalking = std::min(leastWalking, walkingMin);
      if (frameMin < 1.0) ++through;
      if (walkingMin < 1.0) ++walkingThrough;
    }
    if (minima.empty()) return {{"error", "no two agents walked"}};
    out = {{"frames", frames},
           {"min_distance_radii", least},
           {"p1_frame_min_radii", percentile(minima, 0.01)},
           {"median_frame_min_radii", percentile(minima, 0.5)},
           {"frames_closer_than_one_radius", through},
           {"walking_min_distance_radii", leastWalking},
           {"walking_frames_closer_than_one_radius", walkingThrough}};
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return out;
}

/// The bot plays whole games back to back for `hours` of game time at 60 fps, every video filled;
/// after each end popup the save is cleared and the game scene loaded again, as a fresh install.
/// Resident memory is sampled at the end of every game hour.
nlohmann::ordered_json soak(double hours) {
  std::filesystem::path dir = freshDir();
  nlohmann::ordered_json out;
  {
    GameApp app;
    if (std::string error = startApp(app, dir, true); !error.empty()) return {{"error", error}};
    Runtime& rt = app.runtime();
    rt.loadNow(kGameSceneIndex);
    constexpr uint64_t kHour = 60ull * 3600;
    const auto total = static_cast<uint64_t>(hours * static_cast<double>(kHour));
    std::vector<double> samples;
    uint64_t games = 0;
    auto start = Clock::now();
    for (uint64_t frame = 1; frame <= total; ++frame) {
      rt.frame(1.0 / 60);
      if ((frame & 63) == 0 && rt.findObject("EndPopUp", false)) {
        ++games;
        app.prefs().deleteAll();
        rt.loadNow(kGameSceneIndex);
      }
      if (frame % kHour == 0) samples.push_back(residentMb());
    }
    double worst = 0;
    for (size_t i = 1; i < samples.size(); ++i)
      worst = std::max(worst, (samples[i] - samples[0]) / static_cast<double>(i));
    out = {{"game_hours", hours},
           {"wall_seconds", nsSince(start) / 1e9},
           {"games_finished", games},
           {"resident_mb_each_hour", samples},
           {"growth_mb_per_hour_after_the_first", worst}};
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return out;
}

}  // namespace

int runBench(const BenchOptions& options) {
  const bool quick = options.quick;
  // In the order they run. The whole game goes first, while this process is small: the child's
  // peak memory starts from what it inherits.
  using Figure = std::pair<const char*, std::function<nlohmann::ordered_json()>>;
  const std::vector<Figure> all = {
      {"whole_game_with_autoplay", [] { return wholeGame(); }},
      {"routine_resume", [&] { return routineResumes(quick ? 20 : 200); }},
      {"idle_components", [&] { return componentFrames<IdleComponent>(quick ? 100 : 1000); }},
      {"components_with_empty_update", [&] { return componentFrames<TickingComponent>(quick ? 100 : 1000); }},
      {"save_17_keys", [&] { return saves(quick ? 100 : 1000); }},
      {"cold_start_to_game_scene", [&] { return coldStart(quick ? 3 : 10); }},
      {"first_level_with_autoplay", [] { return levelSpeed(true); }},
      {"first_level_with_autoplay_no_videos", [] { return levelSpeed(false); }},
      {"crowd_spacing_whole_game", [] { return crowdSpacing(); }},
      {"stress_1000_cats_10000_cubes", [&] { return stressScene(quick ? 60 : 300); }},
  };
  // A misspelt name would otherwise measure nothing and print an empty result.
  for (const std::string& name : options.only) {
    if (std::none_of(all.begin(), all.end(), [&](const Figure& f) { return name == f.first; })) {
      std::string names;
      for (const Figure& f : all) names += std::string(names.empty() ? "" : ", ") + f.first;
      std::fprintf(stderr, "catcrew: bench --only: no figure \"%s\"; the figures are %s\n", name.c_str(), names.c_str());
      return 2;
    }
  }
  std::FILE* json = nullptr;
  if (!options.jsonFile.empty() && !(json = std::fopen(options.jsonFile.c_str(), "w"))) {
    std::fprintf(stderr, "catcrew: cannot write %s\n", options.jsonFile.c_str());
    return 2;
  }
  nlohmann::ordered_json figures;
  auto show = [&] {
    if (options.table)
      printTable(figures);
    else
      std::printf("%s\n", figures.dump(2).c_str());
    if (json) {
      std::fprintf(json, "%s\n", figures.dump(2).c_str());
      std::fclose(json);
    }
  };
  if (options.soakHours > 0) {
    figures["soak"] = soak(options.soakHours);
    show();
    return figures["soak"].contains("error") ? 1 : 0;
  }
  for (const auto& [name, figure] : all)
    if (options.only.empty() || std::find(options.only.begin(), options.only.end(), name) != options.only.end())
      figures[name] = figure();
  show();
  return 0;
}

}  // namespace cc
