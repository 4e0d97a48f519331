/*
 * Runs one behavioural contract against both audio backends, then checks the null backend's timing
 * and a few matters particular to OpenAL. Sounds are driven through voice handles: create a voice,
 * give it a clip, play it, and call update with the elapsed seconds. The null backend is timed
 * purely by those update calls, which makes its tests exact. OpenAL runs on OpenAL Soft's null
 * driver, so no sound hardware is needed, and its tests are skipped if no device opens. Warnings
 * are collected in a vector, which ordinary use must leave empty.
 */
#include "backends/openal/openal_audio_backend.h"
#include "engine/audio_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace cc {
namespace {

using ::testing::IsEmpty;

// Makes a clip of zero samples whose length follows from AudioClip's default sample rate, with any
// fraction of a sample cut off. Silence is enough because the tests look at voice states and not
// at sound.
std::shared_ptr<const AudioClip> silentClip(double seconds) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = "silence";
  clip->samples.assign(static_cast<size_t>(seconds * clip->sampleRate), 0);
  return clip;
}

std::unique_ptr<AudioBackend> openALOnNullDevice(std::vector<std::string>* warnings) {
  // Read when OpenAL Soft first starts up, so it has to be in place before the first device.
  setenv("ALSOFT_DRIVERS", "null", 1);
  // The callback keeps the raw pointer, so the vector has to outlive the backend.
  return makeOpenALAudioBackend([warnings](const std::string& text) { warnings->push_back(text); });
}

// ---- What every backend does -----------------------------------------------------------------

class AudioBackendContract : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "openal") {
      backend_ = openALOnNullDevice(&warnings_);
      // Skipping in SetUp leaves out the test body, but TearDown still runs and has to cope with a
      // null backend_.
      if (!backend_) GTEST_SKIP() << "no OpenAL device could be opened";
    } else {
      backend_ = makeNullAudioBackend();
    }
    ASSERT_EQ(backend_->name(), GetParam());
  }

  // Ordinary use must never trip an AL error: each one would be a sound the player misses.
  void TearDown() override {
    // The backend is destroyed before the warnings are checked, so that errors raised while
    // shutting down count too.
    backend_.reset();
    EXPECT_THAT(warnings_, IsEmpty());
  }

  /// Long enough that a real device cannot finish it during a test.
  std::shared_ptr<const AudioClip> longClip_ = silentClip(30.0);
  std::vector<std::string> warnings_;
  // Declared after warnings_ so that it is destroyed first; the OpenAL callback writes into that
  // vector.
  std::unique_ptr<AudioBackend> backend_;
};

enum class Op { Play, Stop, Pause, Unpause };

struct Step {
  Op op;
  bool playingAfter;
};

TEST_P(AudioBackendContract, PlayStopPauseAndUnpauseFollowTheVoiceState) {
  // One voice goes through all the steps, so each row starts from the state the row above left
  // behind. Moving or removing a row changes what the later ones test.
  const Step steps[] = {
      {Op::Pause, false},    // a stopped voice has nothing to hold...
      {Op::Unpause, false},  // ...and nothing to resume
      {Op::Play, true},
      {Op::Pause, false},
      {Op::Unpause, true},
      {Op::Play, true},      // again, while playing
      {Op::Stop, false},
      {Op::Unpause, false},  // a stopped voice stays stopped
      {Op::Play, true},
      {Op::Pause, false},
      {Op::Play, true},      // play also starts a paused voice
      {Op::Stop, false},
      {Op::Stop, false},
  };
  AudioBackend::Voice voice = backend_->createVoice();
  backend_->setClip(voice, longClip_);
  int index = 0;
  for (const Step& step : steps) {
    switch (step.op) {
      case Op::Play: backend_->play(voice); break;
      case Op::Stop: backend_->stop(voice); break;
      case Op::Pause: backend_->pause(voice); break;
      case Op::Unpause: backend_->unpause(voice); break;
    }
    // One frame passes before the state is read, so the answer also has to survive the backend's
    // regular update. All the steps together take far less than the clip's 30 s.
    backend_->update(1.0 / 60.0);
    EXPECT_EQ(backend_->isPlaying(voice), step.playingAfter) << "after step " << index;
    ++index;
  }
}

TEST_P(AudioBackendContract, AVoiceWithoutSoundToPlayStaysStopped) {
  AudioBackend::Voice voice = backend_->createVoice();
  // No clip has been set yet, so there is nothing to start.
  backend_->play(voice);
  EXPECT_FALSE(backend_->isPlaying(voice));

  backend_->setClip(voice, longClip_);
  backend_->play(voice);
  // Taking the clip away while it plays must stop the voice, and the play that follows must not
  // bring the old clip back.
  backend_->setClip(voice, nullptr);
  EXPECT_FALSE(backend_->isPlaying(voice));
  backend_->play(voice);
  EXPECT_FALSE(backend_->isPlaying(voice));
}

TEST_P(AudioBackendContract, ChangingTheClipStopsTheVoice) {
  AudioBackend::Voice voice = backend_->createVoice();
  backend_->setClip(voice, longClip_);
  backend_->play(voice);
  // The new clip does not take over the playing state: it stays silent until play is called again.
  backend_->setClip(voice, silentClip(20.0));
  EXPECT_FALSE(backend_->isPlaying(voice));
  backend_->play(voice);
  EXPECT_TRUE(backend_->isPlaying(voice));
}

TEST_P(AudioBackendContract, VoicesAreIndependentAndStaleHandlesReachNothing) {
  AudioBackend::Voice first = backend_->createVoice();
  AudioBackend::Voice second = backend_->createVoice();
  // Zero is never a valid handle, which is why it serves below as a stale one.
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  ASSERT_NE(first, second);
  backend_->setClip(first, longClip_);
  backend_->setClip(second, longClip_);
  backend_->play(first);
  backend_->play(second);
  backend_->stop(second);
  EXPECT_TRUE(backend_->isPlaying(first));

  backend_->destroyVoice(second);
  AudioBackend::Voice third = backend_->createVoice();
  EXPECT_NE(third, second) << "a destroyed voice's id must not come back";
  // Every operation is tried on a destroyed handle and on 0, and none may crash or raise a
  // warning. For the destroyed voice this includes destroying it a second time.
  for (AudioBackend::Voice stale : {second, AudioBackend::Voice{0}}) {
    backend_->setClip(stale, longClip_);
    backend_->setGain(stale, 0.5f);
    backend_->setPitch(stale, 2.0f);
    backend_->setLooping(stale, true);
    backend_->play(stale);
    backend_->playOneShot(stale, longClip_, 1.0f);
    backend_->pause(stale);
    backend_->unpause(stale);
    backend_->stop(stale);
    backend_->destroyVoice(stale);
    EXPECT_FALSE(backend_->isPlaying(stale));
  }
  // The live voices must be as they were: first still playing, third still idle.
  EXPECT_TRUE(backend_->isPlaying(first));
  EXPECT_FALSE(backend_->isPlaying(third));
}

TEST_P(AudioBackendContract, OneShotsOverlapWithoutTouchingTheVoiceState) {
  AudioBackend::Voice voice = backend_->createVoice();
  backend_->setClip(voice, longClip_);
  // More at once than any pool of one-shot sources holds: the oldest make room.
  for (int i = 0; i < 20; ++i) backend_->playOneShot(voice, silentClip(5.0), 0.8f);
  // One-shots are borrowed sounds and do not make the voice itself count as playing, even with
  // twenty started on it.
  EXPECT_FALSE(backend_->isPlaying(voice));

  backend_->play(voice);
  backend_->playOneShot(voice, longClip_, 1.0f);
  backend_->update(1.0 / 60.0);
  EXPECT_TRUE(backend_->isPlaying(voice));
  backend_->pause(voice);
  backend_->unpause(voice);
  EXPECT_TRUE(backend_->isPlaying(voice));
  backend_->stop(voice);
  backend_->update(1.0 / 60.0);
  // The voice reads as stopped although the 30 s one-shot started on it could not have run out by
  // now.
  EXPECT_FALSE(backend_->isPlaying(voice));
}

TEST_P(AudioBackendContract, SettingsOutsideTheirRangesAreClampedOrIgnored) {
  EXPECT_FLOAT_EQ(backend_->masterGain(), 1.0f);
  backend_->setMasterGain(0.25f);
  EXPECT_FLOAT_EQ(backend_->masterGain(), 0.25f);
  // NaN compares false with everything, so a simple range clamp can let it through. The contract
  // is to ignore it and keep 0.25, whereas 3 and -1 are clamped to 1 and 0.
  backend_->setMasterGain(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(backend_->masterGain(), 0.25f);
  backend_->setMasterGain(3.0f);
  EXPECT_FLOAT_EQ(backend_->masterGain(), 1.0f);
  backend_->setMasterGain(-1.0f);
  EXPECT_FLOAT_EQ(backend_->masterGain(), 0.0f);

  AudioBackend::Voice voice = backend_->createVoice();
  backend_->setClip(voice, longClip_);
  // Gain and pitch are not read back here. What is tested is that the voice still plays afterwards
  // and that TearDown finds no warnings, since OpenAL reports an error for a negative gain or a
  // pitch of zero.
  for (float gain : {-1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()}) {
    backend_->setGain(voice, gain);
  }
  for (float pitch : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
    backend_->setPitch(voice, pitch);
  }
  backend_->playOneShot(voice, longClip_, std::numeric_limits<float>::quiet_NaN());
  backend_->play(voice);
  // A step of zero or of negative time must leave the voice playing.
  backend_->update(0.0);
  backend_->update(-1.0);
  EXPECT_TRUE(backend_->isPlaying(voice));
}

TEST_P(AudioBackendContract, ShutsDownWhileSoundsAreStillPlaying) {
  for (int i = 0; i < 4; ++i) {
    AudioBackend::Voice voice = backend_->createVoice();
    backend_->setClip(voice, longClip_);
    backend_->setLooping(voice, true);
    backend_->play(voice);
    backend_->playOneShot(voice, silentClip(2.0), 1.0f);
  }
  // Closes the backend with looping voices and one-shots still active. The reset in TearDown then
  // does nothing, but its check for warnings still applies.
  backend_.reset();
}

// The parameter does three jobs: it selects the backend in SetUp, must equal the backend's own
// name(), and becomes the suffix of the test name, so it has to stay a valid identifier part.
INSTANTIATE_TEST_SUITE_P(Backends, AudioBackendContract, ::testing::Values("null", "openal"),
                         [](const auto& info) { return info.param; });

// ---- The null backend keeps time -------------------------------------------------------------

struct TimingCase {
  double clipSeconds;
  float pitch;
  double runSeconds;
  bool playingAfter;
};

// GoogleTest finds this by argument-dependent lookup, so it has to live in the same namespace as
// TimingCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const TimingCase& c, std::ostream* out) {
  *out << c.clipSeconds << " s clip at pitch " << c.pitch << ", " << c.runSeconds << " s run";
}

class NullBackendTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(NullBackendTiming, ANonLoopingClipEndsAfterItsLengthOverItsPitch) {
  const TimingCase& c = GetParam();
  auto backend = makeNullAudioBackend();
  AudioBackend::Voice voice = backend->createVoice();
  backend->setClip(voice, silentClip(c.clipSeconds));
  backend->setPitch(voice, c.pitch);
  backend->play(voice);
  // Frame by frame, as the game drives it.
  const double frame = 0.001;
  // The half-frame margin keeps rounding in the summed t from adding or losing a step: a run of
  // 0.49 s makes exactly 490 updates.
  for (double t = 0.0; t + frame / 2 < c.runSeconds; t += frame) backend->update(frame);
  EXPECT_EQ(backend->isPlaying(voice), c.playingAfter);
}

// A clip lasts its length divided by its pitch: 0.5 s at pitch 2 takes 0.25 s, and at pitch 0.5 it
// takes 1 s. Each pair of cases stops 10 ms before and 10 ms after that moment.
INSTANTIATE_TEST_SUITE_P(
    LengthsAndPitches, NullBackendTiming,
    ::testing::Values(TimingCase{0.5, 1.0f, 0.49, true}, TimingCase{0.5, 1.0f, 0.51, false},
                      TimingCase{0.5, 2.0f, 0.24, true}, TimingCase{0.5, 2.0f, 0.26, false},
                      TimingCase{0.5, 0.5f, 0.99, true}, TimingCase{0.5, 0.5f, 1.01, false}));

class NullBackend : public ::testing::Test {
 protected:
  // The default member initialisers run before this body, so backend_ already exists when the
  // voice is created.
  NullBackend() {
    voice_ = backend_->createVoice();
    backend_->setClip(voice_, silentClip(0.5));
  }

  std::unique_ptr<AudioBackend> backend_ = makeNullAudioBackend();
  AudioBackend::Voice voice_ = 0;
};

TEST_F(NullBackend, AHalfSecondClipAtPitchTwoStopsAfterAQuarterSecond) {
  backend_->setPitch(voice_, 2.0f);
  backend_->play(voice_);
  // 0.24 s at pitch 2 uses up 0.48 s of the 0.5 s clip; the next 0.02 s brings it to 0.52 and past
  // the end.
  backend_->update(0.24);
  EXPECT_TRUE(backend_->isPlaying(voice_));
  backend_->update(0.02);
  EXPECT_FALSE(backend_->isPlaying(voice_));
}

TEST_F(NullBackend, ALoopingClipNeverStopsUntilTheLoopIsSwitchedOff) {
  backend_->setLooping(voice_, true);
  backend_->play(voice_);
  // 6000 frames are 100 s, or two hundred times round the clip.
  for (int frame = 0; frame < 6000; ++frame) backend_->update(1.0 / 60.0);
  EXPECT_TRUE(backend_->isPlaying(voice_));
  // A single step many times longer than the clip must wrap round as well, and not end the loop.
  backend_->update(7.3);
  EXPECT_TRUE(backend_->isPlaying(voice_));

  backend_->setLooping(voice_, false);
  // Wherever in the clip the loop had got to, half a second is its whole length, so it has to
  // reach the end.
  backend_->update(0.5);
  EXPECT_FALSE(backend_->isPlaying(voice_));
}

TEST_F(NullBackend, PlayingAgainRestartsFromTheBeginning) {
  backend_->play(voice_);
  backend_->update(0.4);
  backend_->play(voice_);
  backend_->update(0.4);
  EXPECT_TRUE(backend_->isPlaying(voice_)) << "0.8 s in, but only 0.4 s since the restart";
  backend_->update(0.11);
  EXPECT_FALSE(backend_->isPlaying(voice_));
}

TEST_F(NullBackend, APausedClipHoldsItsPlace) {
  backend_->play(voice_);
  backend_->update(0.3);
  backend_->pause(voice_);
  backend_->update(10.0);
  backend_->unpause(voice_);
  // 0.3 s before the pause and 0.19 s after it make 0.49 s, just short of the end. The 10 s spent
  // paused must not count.
  backend_->update(0.19);
  EXPECT_TRUE(backend_->isPlaying(voice_));
  backend_->update(0.02);
  EXPECT_FALSE(backend_->isPlaying(voice_));
}

TEST_F(NullBackend, StoppingRewindsTheClip) {
  backend_->play(voice_);
  backend_->update(0.4);
  backend_->stop(voice_);
  backend_->play(voice_);
  // Had stop kept the position, 0.4 + 0.4 = 0.8 s would be past the end of the clip.
  backend_->update(0.4);
  EXPECT_TRUE(backend_->isPlaying(voice_));
}

TEST_F(NullBackend, AnInvalidPitchKeepsThePreviousOne) {
  backend_->setPitch(voice_, 2.0f);
  backend_->setPitch(voice_, 0.0f);
  backend_->setPitch(voice_, -1.0f);
  backend_->setPitch(voice_, std::numeric_limits<float>::quiet_NaN());
  backend_->play(voice_);
  // At pitch 2 the clip is over after 0.25 s. Falling back to normal pitch would make it last 0.5
  // s, so being stopped at 0.26 s shows that the 2 was kept.
  backend_->update(0.26);
  EXPECT_FALSE(backend_->isPlaying(voice_));
}

// ---- OpenAL ----------------------------------------------------------------------------------

// Each backend has its own context; a call on one must not land on the other's sources, whose
// ids may well be the same numbers.
TEST(OpenALBackend, TwoBackendsAtOnceKeepTheirOwnSources) {
  // Both backends report into this one vector, so it is declared before them and outlives them.
  std::vector<std::string> warnings;
  auto first = openALOnNullDevice(&warnings);
  if (!first) GTEST_SKIP() << "no OpenAL device could be opened";
  auto second = openALOnNullDevice(&warnings);
  if (!second) GTEST_SKIP() << "no second OpenAL device could be opened";
  auto clip = silentClip(30.0);

  AudioBackend::Voice a = first->createVoice();
  first->setClip(a, clip);
  first->play(a);
  AudioBackend::Voice b = second->createVoice();
  second->setClip(b, clip);
  second->play(b);
  second->stop(b);
  // Muting the second backend must not reach the first, whose master gain is checked to be still 1
  // below.
  second->setMasterGain(0.0f);

  EXPECT_TRUE(first->isPlaying(a));
  EXPECT_FALSE(second->isPlaying(b));
  EXPECT_FLOAT_EQ(first->masterGain(), 1.0f);
  // The roles are now swapped, with the first stopped and the second playing, so calls have to
  // find the right context in both directions.
  first->stop(a);
  second->play(b);
  EXPECT_FALSE(first->isPlaying(a));
  EXPECT_TRUE(second->isPlaying(b));

  second.reset();
  first->play(a);
  EXPECT_TRUE(first->isPlaying(a)) << "closing one backend must leave the other working";
  first.reset();
  EXPECT_THAT(warnings, IsEmpty());
}

TEST(OpenALBackend, AClipThatCannotBePlayedIsReportedAndSkipped) {
  std::vector<std::string> warnings;
  auto backend = openALOnNullDevice(&warnings);
  if (!backend) GTEST_SKIP() << "no OpenAL device could be opened";
  auto broken = std::make_shared<AudioClip>();
  broken->name = "broken";
  // The samples are there, so the rate of zero is the only thing wrong with this clip.
  broken->sampleRate = 0;
  broken->samples.assign(100, 0);

  AudioBackend::Voice voice = backend->createVoice();
  backend->setClip(voice, broken);
  backend->play(voice);
  EXPECT_FALSE(backend->isPlaying(voice));
  // setClip and play both meet the broken clip, yet exactly one warning is expected. The check is
  // fatal because the next line reads the first element.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], ::testing::HasSubstr("broken"));
}

}  // namespace
}  // namespace cc
