/*
 * Calls Singleton<T>::Instance() on two component types and checks which object comes back and
 * which log lines the call writes. A lookup takes the stored instance if it is still alive, else
 * searches the scene, else creates an object; once the quitting flag is set it returns null
 * instead. The stored instance and the flag are static per type and would leak from test to test,
 * so the fixture clears them on both sides of each test. Log lines are gathered by a listener and
 * drained with take().
 */
#include "shell/singleton.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "engine/runtime.h"
#include "shell/fps_counter.h"
#include "shell/quality_manager.h"

namespace cc {
namespace {

struct Line {
  LogLevel level;
  std::string text;
  // Lets EXPECT_EQ compare whole vectors of lines, so a missing, extra or reordered line fails.
  friend bool operator==(const Line&, const Line&) = default;
};

/// A runtime of its own and the log lines written during the test; each singleton type starts
/// unset and not quitting, as in a fresh process.
class SingletonTest : public ::testing::Test {
 protected:
  SingletonTest() {
    listener_ = log::addListener([this](LogLevel level, std::string_view text) { lines.push_back({level, std::string(text)}); });
    reset<FPSCounter>();
    reset<QualityManager>();
  }
  // The listener captures this, so it has to go before lines does. rt is destroyed only after this
  // body, so the constructor's own reset clears whatever that teardown leaves in the statics.
  ~SingletonTest() override {
    log::removeListener(listener_);
    reset<FPSCounter>();
    reset<QualityManager>();
  }
  template <class T>
  static void reset() {
    Singleton<T>::_instance = nullptr;
    Singleton<T>::applicationIsQuitting = false;
  }
  // Hands over the lines and leaves the list empty, so each check sees only what was logged since
  // the last one.
  std::vector<Line> take() { return std::exchange(lines, {}); }

  std::vector<Line> lines;
  Runtime rt;

 private:
  int listener_ = 0;
};

TEST_F(SingletonTest, MadeOnDemandWithItsNameAndInfoLineThenFoundAgainQuietly) {
  FPSCounter* counter = FPSCounter::Instance();
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->gameObject().name, "(singleton) FPSCounter");
  EXPECT_FALSE(counter->theText);
  EXPECT_EQ(take(), (std::vector<Line>{{LogLevel::Info,
                                        "[Singleton] An instance of FPSCounter is needed in the scene, so "
                                        "'(singleton) FPSCounter' was created."}}));
  EXPECT_EQ(FPSCounter::Instance(), counter);
  EXPECT_TRUE(take().empty());
  // Each type has its own instance: asking for the governor makes a second object.
  QualityManager* governor = QualityManager::Instance();
  ASSERT_NE(governor, nullptr);
  EXPECT_EQ(governor->gameObject().name, "(singleton) QualityManager");
  EXPECT_EQ(FPSCounter::Instance(), counter);
}

TEST_F(SingletonTest, TheSceneOneIsFoundAndADestroyedOneCountsAsUnset) {
  GameObject* object = GameObject::Create("FPSCounter");
  FPSCounter* placed = object->AddComponent<FPSCounter>();
  EXPECT_EQ(FPSCounter::Instance(), placed);
  EXPECT_TRUE(take().empty());
  Destroy(object);
  // Once the component is destroyed the stored instance reads as unset, so the next call searches,
  // finds nothing and creates one, with a single log line.
  rt.frame(1.0 / 60);
  FPSCounter* made = FPSCounter::Instance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->gameObject().name, "(singleton) FPSCounter");
  ASSERT_EQ(take().size(), 1u);
}

TEST_F(SingletonTest, ASecondComponentIsAnErrorAtEveryLookupThatFindsBothAndTheFirstIsUsed) {
  FPSCounter* first = GameObject::Create("A")->AddComponent<FPSCounter>();
  GameObject::Create("B")->AddComponent<FPSCounter>();
  const Line error{LogLevel::Error,
                   "[Singleton] Something went really wrong  - there should never be more than 1 singleton! "
                   "Reopening the scene might fix it."};
  EXPECT_EQ(FPSCounter::Instance(), first);
  EXPECT_EQ(take(), std::vector<Line>{error});
  // Once found, the instance is set: no lookup, no error.
  EXPECT_EQ(FPSCounter::Instance(), first);
  EXPECT_TRUE(take().empty());
  // Unsetting the instance by hand forces a second search, which meets both components again and
  // logs the error again.
  Singleton<FPSCounter>::_instance = nullptr;
  EXPECT_EQ(FPSCounter::Instance(), first);
  EXPECT_EQ(take(), std::vector<Line>{error});
}

TEST_F(SingletonTest, AnInactiveComponentIsNotFound) {
  GameObject* hidden = GameObject::Create("Hidden");
  hidden->AddComponent<QualityManager>();
  // The search passes over the inactive object, so a second governor is made beside it.
  hidden->SetActive(false);
  QualityManager* governor = QualityManager::Instance();
  ASSERT_NE(governor, nullptr);
  EXPECT_EQ(governor->gameObject().name, "(singleton) QualityManager");
}

TEST_F(SingletonTest, OnlyAnInstanceMarkedToSurviveLoadsSetsQuittingWhenDestroyed) {
  GameObject* plain = GameObject::Create("FPSCounter");
  plain->AddComponent<FPSCounter>();
  EXPECT_NE(FPSCounter::Instance(), nullptr);
  EXPECT_FALSE(FPSCounter::IsDontDestroyOnLoad());
  Destroy(plain);
  rt.frame(1.0 / 60);
  EXPECT_FALSE(FPSCounter::applicationIsQuitting);

  GameObject* kept = GameObject::Create("FPSCounter");
  kept->AddComponent<FPSCounter>();
  kept->hideFlags = kDontSaveInEditor | kDontSaveInBuild;  // two of the three marks are not enough
  EXPECT_NE(FPSCounter::Instance(), nullptr);
  EXPECT_FALSE(FPSCounter::IsDontDestroyOnLoad());
  // The marks are read at the time of the call: the same object now answers true with no
  // Instance() call in between.
  kept->hideFlags = kDontSave;
  EXPECT_TRUE(FPSCounter::IsDontDestroyOnLoad());
  Destroy(kept);
  rt.frame(1.0 / 60);
  EXPECT_TRUE(FPSCounter::applicationIsQuitting);
  EXPECT_FALSE(QualityManager::applicationIsQuitting);
  take();

  // With the flag set the call only warns; the search below confirms that no object was made.
  EXPECT_EQ(FPSCounter::Instance(), nullptr);
  EXPECT_EQ(take(), (std::vector<Line>{{LogLevel::Warning,
                                        "[Singleton] Instance 'FPSCounter' already destroyed on application quit. "
                                        "Won't create again - returning null."}}));
  EXPECT_EQ(FindObjectOfType<FPSCounter>(), nullptr);
}

}  // namespace
}  // namespace cc
