/*
 * Plays the town map through level ends, taps and pauses, and checks the stored counters, visible
 * objects, sounds, analytics and log lines that result. A test writes its counters to the store,
 * loads the scene, triggers a level end or a button, advances frames and then reads the outcome.
 * The counters go in before loading because the controller takes its state from them when it
 * starts. The fixture gathers trace records and log lines throughout; some helpers return only
 * what is new since their last call, others look at the whole test.
 */
#include "game/tolvane_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "../engine/engine_fixture.h"
#include "app/field_json.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/trace.h"
#include "engine/rect.h"
#include "game/game_manager.h"
#include "game/scroll_to_selected.h"
#include "platform/tween.h"
#include "scenes/layout.h"
#include "scenes/sound_bank.h"
#include "scenes/town_map.h"
#include "services/analytics_sink.h"
#include "services/prefs_store.h"
#include "shell/velmora_manager.h"
#include "sound/audio_manager.h"

namespace cc {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::Not;

// The map as the game scene holds it, with the level's state, the sound manager and the shell it
// talks to. It is registered as build index 1, so going on to the next level reloads it.
void buildMapScene() {
  GameManager* gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
  GameObject* canvas = GameObject::Create("Canvas");
  TownMap map = buildTownMap(canvas);
  gm->WorldsUI = map.worldsUI;
  gm->Tolvane = map.tolvane;
  gm->MapCloseButton = map.mapCloseButton;
  gm->UI_LevelBonus = map.levelBonus;
  gm->UI_levelbonusX3 = map.levelBonusX3;
  gm->NoThanksButton = map.noThanks;

  // Builds sound entries from bare names. The clips are made by name, and that name is what the
  // tests later look for in the trace.
  auto files = [](std::vector<std::string> names, bool looping) {
    std::vector<AudioFile> list;
    for (const std::string& name : names)
      list.push_back(AudioFile{.audioName = name, .audioClip = makeSoundClip(name), .volume = 1, .source = {},
                               .isLooping = looping});
    return list;
  };
  AudioManager* audio = GameObject::Create("AudioManager")->AddComponent<AudioManager>();
  audio->audioFiles = files({"truck", "freemoney", "openmap"}, false);
  audio->musicFiles = files({"music"}, true);

  GameObject* settingsButton = GameObject::Create("SettingsButton", canvas);
  GameObject::Create("VelmoraManager")->AddComponent<VelmoraManager>()->SettingsButton = settingsButton;
}

class TownMapTest : public EngineFixture {
 protected:
  void SetUp() override {
    // The sink is in place before the runtime gets the trace, so even the first load is recorded.
    // Each line is parsed as one JSON object.
    trace_.setSink([this](std::string_view line) { records_.push_back(json::parse(line)); });
    rt.setTrace(&trace_);
    listener_ = log::addListener([this](LogLevel level, std::string_view text) {
      logs_.push_back(std::string(log::levelName(level)) + ": " + std::string(text));
    });
    auto dir = makeFreshDirectory("catcrew-map");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    analytics_ = std::make_unique<AnalyticsSink>(dir_ / "analytics.jsonl");
    // The scene is registered as a builder, so every load creates fresh objects. Pointers taken
    // before a reload must not be used after it.
    rt.registerScene(1, "velmora", buildMapScene);
    store().setInt("version", 4);  // a current save, which the level's state keeps
  }
  void TearDown() override {
    // The sink goes first because its file lies in the directory removed below, and a file still
    // open cannot be deleted on every platform.
    analytics_.reset();
    log::removeListener(listener_);
    std::filesystem::remove_all(dir_);
  }

  /// Loads the map scene and runs its first frames, in which the level start's sounds play.
  void load() {
    // Loading only builds the scene; the components start in the frames that follow. Tests that
    // must change an object before it starts call rt.loadNow themselves.
    ASSERT_TRUE(rt.loadNow(1));
    frames(2);
  }
  // Adding 0.5 rounds to the nearest frame instead of down, so a product that falls a hair below a
  // whole number does not lose a frame: 0.95 s is 57 frames.
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
  PrefsBackend& store() { return *rt.prefs(); }

  // Looks the controller up on each call, so it stays right after the next level has reloaded the
  // scene.
  TolvaneController& map() { return *object("Tolvane")->GetComponent<TolvaneController>(); }
  /// The name of the picture the balloon shows; "" for none.
  std::string balloonPicture() {
    // Depends on the order of children: the picture is the first child of the balloon's second
    // child.
    const SpriteHandle& sprite =
        object("CatBallon")->transform.GetChild(1)->transform.GetChild(0)->GetComponent<Image>()->sprite;
    return sprite ? sprite->name : "";
  }
  /// Pictures named as given; "" for a step without one.
  static std::vector<SpriteHandle> sprites(std::initializer_list<const char*> names) {
    std::vector<SpriteHandle> list;
    for (const char* name : names) {
      if (!*name) {
        list.push_back(nullptr);
        continue;
      }
      auto sprite = std::make_shared<Sprite>();
      sprite->name = name;
      list.push_back(sprite);
    }
    return list;
  }
  // The search includes inactive objects, since most tests ask about hidden ones. A failed lookup
  // is reported by name with EXPECT, because ASSERT cannot be used in a function that returns a
  // value.
  GameObject* object(const char* name) {
    GameObject* o = rt.findObject(name, true);
    EXPECT_NE(o, nullptr) << name;
    return o;
  }
  // Asks about the whole chain of parents: an object that is switched on inside a hidden panel
  // does not count as shown. Where the panel itself is closed, tests use activeSelf instead.
  bool shown(const char* name) { return object(name)->activeInHierarchy(); }
  // True means that the button took the press, not that anything came of it; several tests press a
  // button that must have no effect.
  bool press(const char* name) { return object(name)->GetComponent<Button>()->Press(); }
  // World entry k. Its child 0 is the ribbon of a finished world and its child 2 the lock.
  GameObject* entry(int k) { return map().content->transform.GetChild(k); }
  // The dissolve of a piece: 0 is fully visible, 1 fully hidden.
  float fade(int piece) { return map().imgs[static_cast<size_t>(piece)]->material->GetFloat("_FadeAmount"); }
  AudioSource* music() { return AudioManager::instance->musicFiles.front().source.get(); }

  /// The level end as the house-completion routine hands it over: the panel shows, centred on the
  /// current world, without its close control, and the map records the won level.
  void levelEnd() {
    // The order matters. The panel must be active before centring, because the scroll component
    // finds its scroll view when the panel first shows. Centring comes before LevelUp, which may
    // advance the current world, so the view starts on the world just played.
    store().setInt("mapbutton", 0);
    object("WorldsUI")->SetActive(true);
    map().CenterScrollToWorld();
    object("MapCloseButton")->SetActive(false);
    map().LevelUp();
  }

  /// The names of the sounds played since the last look.
  std::vector<std::string> played() {
    std::vector<std::string> names;
    for (size_t i = seen_; i < records_.size(); ++i)
      if (records_[i]["kind"] == "sound" && records_[i]["op"] == "play") names.push_back(records_[i]["name"]);
    // Moving the mark to the end means a bare call to played() discards everything heard so far.
    seen_ = records_.size();
    return names;
  }
  /// Every value the user property was set to, in order.
  std::vector<std::string> userProperty(const char* name) {
    std::vector<std::string> values;
    // Reads with a default, so an analytics record without this key is passed over instead of
    // throwing.
    for (const json& r : records_)
      if (r["kind"] == "analytics" && r.value("user_property", "") == name) values.push_back(r["value"]);
    return values;
  }
  int sceneLoads() {
    int n = 0;
    // Adds each comparison as 0 or 1. The test's own first load is included, so 1 means that no
    // further level was loaded.
    for (const json& r : records_) n += r["kind"] == "scene" && r["op"] == "load";
    return n;
  }
  /// Log lines since the last look, as "level: text".
  std::vector<std::string> logged() { return std::exchange(logs_, {}); }

  /// Whether the content has come to rest with world entry k at the centre of the window.
  void expectCentredOn(int k) {
    RectTransform* mask = object("ScrollView")->GetComponent<ScrollToSelected>()->_MaskTransform.get();
    EXPECT_NEAR(entry(k)->transform.position().x, mask->position().x, 1e-3f) << "entry " << k;
  }

 private:
  Trace trace_;
  std::vector<json> records_;
  size_t seen_ = 0;
  std::vector<std::string> logs_;
  int listener_ = 0;
  std::filesystem::path dir_;
  std::unique_ptr<AnalyticsSink> analytics_;
};

// ---- Start of the map -------------------------------------------------------------------------

TEST_F(TownMapTest, ANewInstallShowsOnlyTheFirstWorldsBaseAndItsOpenEntry) {
  load();
  EXPECT_EQ(map().current_world, 0);
  // `index` names the next piece to reveal, and the pieces below it are visible. At 1 only piece
  // 0, the base, shows.
  EXPECT_EQ(map().index, 1);
  EXPECT_EQ(map().balloon_index, 1);
  // The default of -1 tells a stored 0 from a key that was never written.
  EXPECT_EQ(store().getInt("mapbutton", -1), 0);
  EXPECT_FLOAT_EQ(fade(0), 0.0f);
  for (size_t i = 1; i < map().imgs.size(); ++i) EXPECT_FLOAT_EQ(fade(static_cast<int>(i)), 1.0f) << i;
  for (int k = 0; k <= 3; ++k) {
    EXPECT_FALSE(entry(k)->transform.GetChild(0)->activeSelf()) << "ribbon of " << k;
    EXPECT_EQ(entry(k)->transform.GetChild(2)->activeSelf(), k > 0) << "lock of " << k;
  }
  EXPECT_FALSE(shown("WorldsUI"));
  EXPECT_TRUE(shown("PauseGame"));
  EXPECT_TRUE(shown("Tolvane")) << "the controller's routines need an active object";
}

TEST_F(TownMapTest, AStoredWorldIndexShowsEveryEarlierPieceAtOnceWithAMaterialOfItsOwn) {
  store().setInt("world_index", 5);
  // Loads without running a frame, so the materials can be shared before the controller starts and
  // gives each piece its own.
  ASSERT_TRUE(rt.loadNow(1));
  // Two pieces sharing one material: showing the first must leave the second as it was.
  TolvaneController& m = map();
  m.imgs[5]->material = m.imgs[4]->material;
  frames(1);
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(fade(i), 0.0f) << i;
  EXPECT_FLOAT_EQ(fade(5), 1.0f);
  EXPECT_NE(m.imgs[4]->material, m.imgs[5]->material);
  EXPECT_EQ(m.index, 5);
}

TEST_F(TownMapTest, StoredProgressSetsRibbonsAndTheCurrentWorldsLock) {
  // Pieces come six to a world, base first and full picture last: 0 to 5, 6 to 11 and 12 to 17.
  // World 2 with index 13 therefore means that its base, piece 12, is already due.
  store().setInt("current_world", 2);
  store().setInt("world_index", 13);
  load();
  EXPECT_TRUE(entry(0)->transform.GetChild(0)->activeSelf());
  EXPECT_TRUE(entry(1)->transform.GetChild(0)->activeSelf());
  EXPECT_FALSE(entry(2)->transform.GetChild(0)->activeSelf());
  EXPECT_FALSE(entry(2)->transform.GetChild(2)->activeSelf());
  EXPECT_TRUE(entry(3)->transform.GetChild(2)->activeSelf());
  EXPECT_FLOAT_EQ(fade(12), 0.0f) << "world 2's base, skipped when its first level was won, shows now";
}

TEST_F(TownMapTest, DamagedCountersFallBackToTheNearestValidOnes) {
  store().setInt("current_world", 9);
  store().setInt("world_index", -4);
  load();
  EXPECT_EQ(map().current_world, 3);
  EXPECT_EQ(map().index, 0);
  // With the index at 0 no piece is below it, so even the first base stays hidden.
  EXPECT_FLOAT_EQ(fade(0), 1.0f);
  EXPECT_THAT(logged(), Contains("warning: current_world 9 is out of range; using 3"));
}

// ---- Level end --------------------------------------------------------------------------------

TEST_F(TownMapTest, TheFirstWonLevelRevealsPieceOneAndShowsTheWinPopupAfterSixAndAHalfSeconds) {
  load();
  // Discards the sounds of the level start.
  played();
  levelEnd();
  EXPECT_EQ(store().getInt("world_index", 0), 2);
  EXPECT_EQ(store().getInt("balloon_index", 0), 2);
  // The key is written only when a world is completed; after a plain piece it stays absent.
  EXPECT_FALSE(store().hasKey("current_world"));
  EXPECT_EQ(userProperty("current_level"), std::vector<std::string>{"0"});
  EXPECT_FALSE(shown("SettingsButton"));
  EXPECT_FALSE(map().worldup);
  expectCentredOn(0);

  // The balloon's step 2 is set, so it shows with step 1's picture.
  EXPECT_TRUE(shown("CatBallon"));
  EXPECT_EQ(balloonPicture(),
            "balloon_hello");

  seconds(0.95);
  EXPECT_FLOAT_EQ(fade(1), 1.0f) << "the reveal waits a second";
  // Now 1.7 s in: the reveal began at 1 s and lasts 1.5 s, so it is caught about halfway.
  seconds(0.75);
  EXPECT_LT(fade(1), 0.9f);
  EXPECT_GT(fade(1), 0.1f);
  seconds(1.0);
  EXPECT_LT(fade(1), 0.05f) << "eased most of the way within the reveal's 1.5 s";
  EXPECT_FLOAT_EQ(map().startValue, 1.0f) << "the finished reveal hands on a fresh start value";
  EXPECT_FLOAT_EQ(fade(2), 1.0f);

  // Brings the total to 6.4 s, just short of the popup. The next step ends at 6.55 s, so the two
  // checks enclose the 6.5 s mark.
  seconds(6.4 - 2.7);
  EXPECT_FALSE(shown("WinPopUp"));
  EXPECT_THAT(played(), Not(Contains("freemoney")));
  seconds(0.15);
  EXPECT_TRUE(shown("WinPopUp"));
  frames(1);
  EXPECT_THAT(played(), Contains("freemoney"));
  EXPECT_FALSE(shown("NoThanksButton"));
}

TEST_F(TownMapTest, RevealingTheFirstWorldsFullPictureMovesTheMapOnToTheSecondWorld) {
  // Index 5 is the first world's full picture, its last piece, so this level end completes the
  // world.
  store().setInt("world_index", 5);
  load();
  levelEnd();
  EXPECT_EQ(store().getInt("current_world", 0), 1) << "stored before any routine runs";
  EXPECT_EQ(map().current_world, 1);
  EXPECT_TRUE(entry(0)->transform.GetChild(0)->activeSelf());
  EXPECT_FALSE(entry(1)->transform.GetChild(2)->activeSelf());
  EXPECT_EQ(userProperty("current_level"), std::vector<std::string>{"1"});
  EXPECT_TRUE(map().worldup);
  EXPECT_EQ(store().getInt("world_index", 0), 6);
  // The counter has already moved on, but the view still rests on the finished world; the map
  // travels there later.
  expectCentredOn(0);

  seconds(2.95);
  expectCentredOn(0);
  EXPECT_THAT(logged(), Not(Contains("info: Current World: 1")));
  // The checks at 2.95 s and 3.05 s enclose the start of the move, three seconds after the level
  // end.
  seconds(0.1);
  EXPECT_THAT(logged(), Contains("info: Current World: 1"));
  seconds(0.5);
  const float x = entry(1)->transform.position().x;
  // Entry 1 starts one spacing to the right of the centre and travels to 0, so a value between the
  // two means that it is under way.
  EXPECT_GT(x, 0.0f);
  EXPECT_LT(x, layout::kMapEntrySpacing) << "the map is on its way to entry 1";
  seconds(0.6);
  expectCentredOn(1);

  // The total is now 7.6 s and then 7.75 s: a world change delays the popup by more than a second
  // compared with a plain level end.
  seconds(7.6 - 4.15);
  EXPECT_FALSE(shown("WinPopUp"));
  seconds(0.15);
  EXPECT_TRUE(shown("WinPopUp"));
  frames(1);
  EXPECT_THAT(played(), Contains("freemoney"));
}

TEST_F(TownMapTest, TheFirstLevelOfTheSecondWorldSkipsItsBase) {
  store().setInt("current_world", 1);
  store().setInt("world_index", 6);
  load();
  levelEnd();
  // From 6 to 8 in one level: piece 6, the base, is passed over, piece 7 is revealed, and 8 is
  // next.
  EXPECT_EQ(store().getInt("world_index", 0), 8);
  EXPECT_EQ(map().current_world, 1);
  expectCentredOn(1);
  seconds(1.5);
  EXPECT_FLOAT_EQ(fade(6), 1.0f) << "the base is not animated";
  EXPECT_LT(fade(7), 1.0f);

  store().setInt("mapbutton", 0);
  // The skipped base appears only now, because a fresh start shows each piece below the stored
  // index.
  ASSERT_TRUE(rt.loadNow(1));
  frames(1);
  EXPECT_FLOAT_EQ(fade(6), 0.0f);
  EXPECT_FLOAT_EQ(fade(7), 0.0f);
  EXPECT_FLOAT_EQ(fade(8), 1.0f);
}

TEST_F(TownMapTest, CompletingTheLastWorldFinishesTheGameWithoutAWinPopup) {
  store().setInt("current_world", 2);
  store().setInt("world_index", 17);
  load();
  levelEnd();
  EXPECT_EQ(store().getInt("current_world", 0), 3);
  EXPECT_TRUE(entry(2)->transform.GetChild(0)->activeSelf());
  EXPECT_FALSE(entry(3)->transform.GetChild(2)->activeSelf());
  EXPECT_EQ(userProperty("current_level"), std::vector<std::string>{"3"});
  played();
  // Ten seconds is longer than either popup delay, so its absence is not just a matter of looking
  // too early.
  seconds(10);
  expectCentredOn(3);
  EXPECT_FALSE(shown("WinPopUp"));
  EXPECT_THAT(played(), Not(Contains("freemoney")));

  EXPECT_TRUE(press("WorldButton3"));
  EXPECT_TRUE(shown("EndPopUp"));
  EXPECT_EQ(sceneLoads(), 1);
}

TEST_F(TownMapTest, WithNoPieceLeftALevelUpOnlyLogs) {
  // Index 18 is one past the last of the 18 pieces, so there is nothing left to reveal.
  store().setInt("current_world", 3);
  store().setInt("world_index", 18);
  store().setInt("balloon_index", 16);
  load();
  const size_t routines = rt.routineCount();
  logged();
  levelEnd();
  EXPECT_THAT(logged(), Contains("info: IMGS OVER!"));
  // No routine was started, so nothing can turn up later, as the ten seconds below confirm.
  EXPECT_EQ(rt.routineCount(), routines);
  EXPECT_EQ(store().getInt("world_index", 0), 18);
  EXPECT_EQ(store().getInt("balloon_index", 0), 16);
  EXPECT_EQ(map().current_world, 3);
  EXPECT_TRUE(userProperty("current_level").empty());
  seconds(10);
  EXPECT_FALSE(shown("WinPopUp"));
  EXPECT_FALSE(shown("EndPopUp"));
  EXPECT_TRUE(press("WorldButton3"));
  EXPECT_FALSE(shown("EndPopUp")) << "the game was not finished in this scene";
}

// The level's end commits what LevelUp will store before LevelUp runs, so the two must agree.
struct LevelStep {
  // Counters as stored before a level end. `what` becomes part of the test's name, so it may hold
  // only letters and digits and must be unique.
  const char* what;
  int current_world;
  int world_index;
};

class NextStepTest : public TownMapTest, public ::testing::WithParamInterface<LevelStep> {};

TEST_P(NextStepTest, PredictsWhatTheLevelUpStores) {
  store().setInt("current_world", GetParam().current_world);
  store().setInt("world_index", GetParam().world_index);
  store().setInt("balloon_index", 4);
  load();
  // Asked before levelEnd(), since LevelUp changes the counters that the prediction is based on.
  const std::optional<TolvaneController::Step> step = map().NextStep();
  levelEnd();
  // An empty step stands for "no piece left", and then the level-up must leave the stored index
  // alone.
  if (!step) {
    EXPECT_THAT(logged(), Contains("info: IMGS OVER!"));
    EXPECT_EQ(store().getInt("world_index", 0), GetParam().world_index);
    return;
  }
  EXPECT_EQ(step->current_world, store().getInt("current_world", 0));
  EXPECT_EQ(step->index, store().getInt("world_index", 0));
  EXPECT_EQ(step->balloon_index, store().getInt("balloon_index", 0));
}

INSTANTIATE_TEST_SUITE_P(TownMap, NextStepTest,
                         ::testing::Values(LevelStep{"PlainPiece", 0, 1}, LevelStep{"WorldDone", 0, 5},
                                           LevelStep{"BaseSkipped", 1, 6}, LevelStep{"GameDone", 2, 17},
                                           LevelStep{"NoPieceLeft", 3, 18}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(TownMapTest, AtAPlainLevelEndTheCurrentWorldLeadsOnOnlyOnceTheWinPopupShows) {
  store().setInt("world_index", 2);
  load();
  levelEnd();
  seconds(3);
  EXPECT_TRUE(press("WorldButton0"));
  seconds(1);
  EXPECT_EQ(sceneLoads(), 1) << "a tap before the popup does nothing";
  EXPECT_TRUE(shown("WorldsUI"));

  // Together 3 + 1 + 2.6 = 6.6 s since the level end, just past the popup's 6.5 s.
  seconds(2.6);
  ASSERT_TRUE(shown("WinPopUp"));
  EXPECT_TRUE(press("WorldButton0"));
  seconds(0.55);
  EXPECT_EQ(sceneLoads(), 1);
  seconds(0.1);
  EXPECT_EQ(sceneLoads(), 2) << "the next level, after the 0.6 s fade";
  EXPECT_EQ(store().getInt("loading", 1), 0);
  // Read from the reloaded scene's controller: index 2 was revealed, so the new level starts with
  // 3 as the next piece.
  EXPECT_EQ(map().index, 3);
}

TEST_F(TownMapTest, DuringAWorldChangeTheCurrentWorldDoesNothing) {
  store().setInt("world_index", 5);
  load();
  levelEnd();
  seconds(8);
  ASSERT_TRUE(shown("WinPopUp"));
  EXPECT_TRUE(press("WorldButton1"));
  seconds(1);
  // The popup is up and world 1 is current, yet a tap on it neither loads a level nor opens the
  // end popup. After a plain level end the same tap would lead on.
  EXPECT_EQ(sceneLoads(), 1);
  EXPECT_FALSE(shown("EndPopUp"));
}

// The step stored before the level end, whether the balloon must then show, and the picture it
// must hold, with "" for none.
struct BalloonCase {
  const char* what;
  int storedIndex;
  bool shown;
  const char* sprite;
};

// Lets GoogleTest name a failing row by its description instead of dumping the struct's bytes.
void PrintTo(const BalloonCase& c, std::ostream* os) { *os << c.what; }

class Balloon : public TownMapTest, public ::testing::WithParamInterface<BalloonCase> {};

TEST_P(Balloon, ShowsThePictureBeforeTheNewStepWhenTheNewStepIsSet) {
  const BalloonCase& c = GetParam();
  store().setInt("balloon_index", c.storedIndex);
  load();
  // Replaces the scene's pictures after the load with a list whose valid positions are 0 to 4.
  // Stored step 1 moves to 2, which is set, so the balloon shows with the picture before it,
  // "one". Stored step 3 moves to 4, also set, but position 3 is empty: the balloon shows without
  // a picture.
  map().balloon_imgs = sprites({"", "one", "two", "", "four"});
  levelEnd();
  // The counter advances even when the new step lies past the end of the list.
  EXPECT_EQ(store().getInt("balloon_index", 0), c.storedIndex + 1);
  EXPECT_EQ(shown("CatBallon"), c.shown);
  EXPECT_EQ(balloonPicture(),
            c.sprite);
  EXPECT_EQ(store().getInt("world_index", 0), 2) << "the rest of the level-up is unaffected";
  seconds(6.6);
  EXPECT_TRUE(shown("WinPopUp"));
}

// The tests are named by position because the descriptions contain spaces and commas, which test
// names may not.
INSTANTIATE_TEST_SUITE_P(TownMap, Balloon,
                         ::testing::Values(BalloonCase{"step 2 set", 1, true, "one"},
                                           BalloonCase{"step 3 empty", 2, false, ""},
                                           BalloonCase{"step 4 set, after an empty one", 3, true, ""},
                                           BalloonCase{"step 5 past the end", 4, false, ""},
                                           BalloonCase{"far past the end", 40, false, ""}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(TownMapTest, AnEmptyBalloonStepKeepsTheBalloonAsItWas) {
  load();
  map().balloon_imgs = sprites({"", "one", "two", ""});
  levelEnd();
  ASSERT_TRUE(shown("CatBallon"));
  // The first level-up moved to step 2 and showed "one". This one moves to step 3, which is empty,
  // and must neither hide the balloon nor change its picture.
  map().LevelUp();
  EXPECT_TRUE(shown("CatBallon"));
  EXPECT_EQ(balloonPicture(), "one");
}

// ---- Taps on world entries --------------------------------------------------------------------

TEST_F(TownMapTest, ALockedWorldShakesItsLockAndAFinishedOneIsRefused) {
  store().setInt("current_world", 1);
  store().setInt("world_index", 7);
  load();
  object("WorldsUI")->SetActive(true);
  logged();
  AuthoredTween* shake = entry(2)->transform.GetChild(2)->GetComponent<AuthoredTween>();
  // The resting position is noted before the shake, so the test can tell that the lock returns to
  // it.
  const float rest = entry(2)->transform.GetChild(2)->transform.localPosition.x;

  EXPECT_TRUE(press("WorldButton2"));
  EXPECT_EQ(logged(), std::vector<std::string>{"warning: WORLD LOCKED"});
  EXPECT_TRUE(shake->playing());
  seconds(0.2);
  // Past 0.3 before the second tap, so the drop to 0 afterwards can only come from a restart.
  EXPECT_GT(shake->progress(), 0.3f);
  EXPECT_TRUE(press("WorldButton2"));
  EXPECT_FLOAT_EQ(shake->progress(), 0.0f) << "a second tap starts the shake again";
  EXPECT_EQ(logged(), std::vector<std::string>{"warning: WORLD LOCKED"});
  seconds(0.6);
  EXPECT_FALSE(shake->playing());
  EXPECT_FLOAT_EQ(entry(2)->transform.GetChild(2)->transform.localPosition.x, rest);

  EXPECT_TRUE(press("WorldButton0"));
  EXPECT_EQ(logged(), std::vector<std::string>{"warning: WORLD DONE"});
  EXPECT_TRUE(shown("WorldsUI"));
  // A refused tap must leave everything alone: the map stays open, time runs on and no level is
  // loaded.
  EXPECT_EQ(store().getInt("mapbutton", -1), 0);
  EXPECT_EQ(rt.timeScale(), 1.0f);
  EXPECT_EQ(sceneLoads(), 1);
}

// ---- The map opened mid-level -----------------------------------------------------------------

TEST_F(TownMapTest, TheMapButtonPausesTheGameHalfASecondLaterAndTheCurrentWorldResumesIt) {
  load();
  ASSERT_TRUE(music()->isPlaying());
  played();
  EXPECT_TRUE(press("PauseGame"));
  EXPECT_TRUE(shown("WorldsUI"));
  EXPECT_EQ(store().getInt("mapbutton", 0), 1);
  EXPECT_FALSE(shown("SettingsButton"));
  expectCentredOn(0);
  frames(1);
  EXPECT_EQ(played(), std::vector<std::string>{"openmap"});
  // One frame and 0.4 s after the press the game still runs; the next 0.1 s crosses the half
  // second, and time and music stop.
  seconds(0.4);
  EXPECT_EQ(rt.timeScale(), 1.0f);
  EXPECT_TRUE(music()->isPlaying());
  seconds(0.1);
  EXPECT_EQ(rt.timeScale(), 0.0f);
  EXPECT_FALSE(music()->isPlaying());
  const double frozen = rt.time();
  // Frames keep running during the pause, but the scaled clock may not advance at all.
  seconds(2);
  EXPECT_EQ(rt.time(), frozen);

  EXPECT_TRUE(press("WorldButton0"));
  EXPECT_FALSE(shown("WorldsUI"));
  EXPECT_EQ(rt.timeScale(), 1.0f);
  EXPECT_TRUE(music()->isPlaying());
  EXPECT_TRUE(shown("SettingsButton"));
  EXPECT_EQ(store().getInt("mapbutton", -1), 0);
}

TEST_F(TownMapTest, TheCloseControlResumesTheGameAndCallsOffAPauseStillWaiting) {
  load();
  EXPECT_TRUE(press("PauseGame"));
  // Closes the map at 0.2 s, while the pause is still waiting for its half second.
  seconds(0.2);
  EXPECT_TRUE(press("MapCloseButton"));
  EXPECT_FALSE(shown("WorldsUI"));
  // Runs well past the moment at which the pause would have struck, had it not been called off.
  seconds(1);
  EXPECT_EQ(rt.timeScale(), 1.0f);
  EXPECT_TRUE(music()->isPlaying());
  EXPECT_TRUE(shown("SettingsButton"));
  EXPECT_EQ(store().getInt("mapbutton", -1), 0);
}

// ---- Centring and dumps -----------------------------------------------------------------------

TEST_F(TownMapTest, CentringTweensWithTheDefaultEasingOnTheUnlockedAxisOnly) {
  load();
  object("WorldsUI")->SetActive(true);
  ScrollToSelected* scroll = object("ScrollView")->GetComponent<ScrollToSelected>();
  RectTransform* mask = scroll->_MaskTransform.get();
  GameObject* content = object("Content");
  // A window whose pivot is its lower-left corner: the centre is half its size from its position.
  mask->pivot = {0, 0};
  const glm::vec3 m = mask->position();
  const glm::vec2 c = mask->rect().center();
  const glm::vec3 start = content->transform.position();
  auto entryRect = [&](int k) { return entry(k)->GetComponent<RectTransform>(); };

  scroll->_AnimTime = 1;
  scroll->CenterOnItem(entryRect(2));
  // Entry k sits k spacings to the right of the content's own position, so centring entry 2 puts
  // the content two spacings left of the window's centre.
  const float goal = m.x + c.x - 2 * layout::kMapEntrySpacing;
  seconds(0.5);
  // OutQuad at half time gives 1 - 0.5 × 0.5 = 0.75 of the way.
  EXPECT_NEAR(content->transform.position().x, start.x + (goal - start.x) * 0.75f, 1.0f) << "OutQuad halfway";
  EXPECT_EQ(content->transform.position().y, start.y) << "y is locked";
  seconds(0.55);
  EXPECT_FLOAT_EQ(content->transform.position().x, goal);
  EXPECT_NEAR(entry(2)->transform.position().x, m.x + c.x, 1e-3f);

  // A new centring replaces the one under way; with y unlocked and a snap it lands at once.
  scroll->CenterOnItem(entryRect(0));
  // Leaves this one-second tween unfinished at 0.3 s, so the snap that follows has something to
  // replace.
  seconds(0.3);
  scroll->_Snap = true;
  scroll->_LockY = false;
  scroll->CenterOnItem(entryRect(1));
  EXPECT_NEAR(entry(1)->transform.position().x, m.x + c.x, 1e-3f);
  EXPECT_NEAR(entry(1)->transform.position().y, m.y + c.y, 1e-3f);
  // Longer than the 0.7 s that the replaced tween had left, so it would show if it were still
  // alive.
  seconds(1);
  EXPECT_NEAR(entry(1)->transform.position().x, m.x + c.x, 1e-3f) << "the replaced tween does not come back";

  scroll->_LockX = true;
  const glm::vec3 before = content->transform.position();
  scroll->CenterOnItem(entryRect(3));
  EXPECT_EQ(content->transform.position().x, before.x);
  logged();
  // A missing item is reported with a single log line and must not crash.
  scroll->CenterOnItem(nullptr);
  EXPECT_EQ(logged().size(), 1u);
}

TEST_F(TownMapTest, DumpsShowTheCountersAndEveryPiecesFade) {
  store().setInt("world_index", 3);
  load();
  json fields = componentFields(map());
  EXPECT_EQ(fields["index"], 3);
  EXPECT_EQ(fields["current_world"], 0);
  EXPECT_EQ(fields["balloon_index"], 1);
  EXPECT_EQ(fields["worldup"], false);
  EXPECT_EQ(fields["content"], "Content");
  EXPECT_EQ(fields["imgs"].size(), 18u);
  EXPECT_EQ(fields["imgs"][0], "Piece_w0_base");
  EXPECT_EQ(fields["imgs"][17], "Piece_w2_full");
  // Keys for piece materials join the list position, the object's name and the property. With
  // index 3, piece 2 is the last visible one and piece 3 the first hidden one.
  EXPECT_EQ(fields["imgs[2].Piece_w0_2._FadeAmount"], 0);
  EXPECT_EQ(fields["imgs[3].Piece_w0_3._FadeAmount"], 1);
  EXPECT_EQ(fields["balloon_imgs[1]"], "balloon_hello");

  // The scroll component finds its scroll view when the panel first shows.
  object("WorldsUI")->SetActive(true);
  json scroll = componentFields(*object("ScrollView")->GetComponent<ScrollToSelected>());
  EXPECT_EQ(scroll["_MaskTransform"], "ScrollView");
  EXPECT_EQ(scroll["mScrollRect"], "ScrollView");
  EXPECT_EQ(scroll["mContent"], "Content");
  EXPECT_EQ(scroll["_LockY"], true);
  // Compared with the double 0.15, so the dump may not hand out a widened single-precision value
  // such as 0.15000000596.
  EXPECT_EQ(scroll["_AnimTime"], 0.15);
}

}  // namespace
}  // namespace cc
