/*
 * Drives the loaded scene's AudioManager and reads the AudioSource behind each entry to check
 * fades, pitch, pausing, muting and the manager's lifetime. Sound effects and music sit in two
 * lists, audioFiles and musicFiles, and the fixture's source() finds an entry by name in one of
 * them. Play requests act on the next frame, so the pitch test steps a frame before reading the
 * result, while pauses show at once.
 */
#include "sound/audio_manager.h"

#include "../game/game_fixture.h"

namespace cc {
namespace {

class AudioManagerTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    load();
    frames(3);  // the level start plays truck and music
    audio = AudioManager::instance.get();
    ASSERT_NE(audio, nullptr);
  }
  // Null when the list has no entry of that name, which is how a test shows that a sound is not in
  // that list.
  AudioSource* source(const std::vector<AudioFile>& list, const std::string& name) {
    for (const AudioFile& f : list)
      if (f.audioName == name) return f.source.get();
    return nullptr;
  }
  AudioManager* audio = nullptr;
};

TEST_F(AudioManagerTest, EntriesAreNamedAfterTheirClipsAndOwnOneSourceEach) {
  AudioSource* music = source(audio->musicFiles, "music");
  ASSERT_NE(music, nullptr);
  EXPECT_TRUE(music->loop);
  EXPECT_TRUE(music->isPlaying());
  EXPECT_EQ(source(audio->audioFiles, "music"), nullptr);
  // GetComponent returns the first source on the object, so the front entry of audioFiles has to
  // get its source before any other entry.
  EXPECT_EQ(audio->gameObject().GetComponent<AudioSource>(), audio->audioFiles.front().source.get());
}

TEST_F(AudioManagerTest, FadeOutOfSilentMusicStopsAtOnceAndHoldsTheLockForItsDuration) {
  AudioSource* music = source(audio->musicFiles, "music");
  music->volume = 0;
  audio->FadeOut("music", 1.0f);
  EXPECT_FALSE(music->isPlaying());
  EXPECT_FLOAT_EQ(music->volume, 1.0f);
  // The flag outlasts the sound: with a 1 s duration it is still set at 0.9 s and clear at 1.1 s.
  EXPECT_TRUE(audio->fadeOut);
  seconds(0.9);
  EXPECT_TRUE(audio->fadeOut);
  seconds(0.2);
  EXPECT_FALSE(audio->fadeOut);
}

TEST_F(AudioManagerTest, FadeOutTakesAboutItsDurationWhateverTheStartVolume) {
  AudioSource* music = source(audio->musicFiles, "music");
  music->volume = 0.4f;
  audio->FadeOut("music", 2.0f);
  seconds(1.0);
  // Halfway through the 2 s, 0.4 has dropped to 0.2; by 2.1 s the music has stopped.
  EXPECT_NEAR(music->volume, 0.2f, 0.02f);
  seconds(1.1);
  EXPECT_FALSE(music->isPlaying());
  EXPECT_FLOAT_EQ(music->volume, 1.0f);  // full volume again, not the entry's own
}

TEST_F(AudioManagerTest, FadeInToZeroPlaysSilentlyAndGoesStraightToTheClosingWait) {
  audio->StopAllMusic();
  AudioSource* music = source(audio->musicFiles, "music");
  audio->FadeIn("music", 0.0f, 0.5f);
  EXPECT_TRUE(music->isPlaying());
  EXPECT_FLOAT_EQ(music->volume, 0.0f);
  // 0.45 s is still inside the 0.5 s wait, and the 0.55 s reached below is past it.
  seconds(0.45);
  EXPECT_TRUE(audio->fadeIn);
  seconds(0.1);
  EXPECT_FALSE(audio->fadeIn);
}

TEST_F(AudioManagerTest, ARandomPitchStaysForLaterPlainPlays) {
  rt.seed(7);
  AudioSource* cat = source(audio->audioFiles, "cat");
  audio->PlayRandomPitch("cat");
  EXPECT_FLOAT_EQ(cat->pitch, 1.0f);  // a request takes effect on the next frame
  frames(1);
  float pitch = cat->pitch;
  EXPECT_GE(pitch, 0.9f);
  EXPECT_LE(pitch, 1.1f);
  audio->Play("cat");
  frames(1);
  EXPECT_FLOAT_EQ(cat->pitch, pitch);
  EXPECT_TRUE(cat->isPlaying());
}

TEST_F(AudioManagerTest, PauseAndResumeTouchOnlyTheirOwnList) {
  AudioSource* music = source(audio->musicFiles, "music");
  AudioSource* truck = source(audio->audioFiles, "truck");
  ASSERT_TRUE(truck->isPlaying());
  audio->PauseAllSounds();
  EXPECT_FALSE(truck->isPlaying());
  EXPECT_TRUE(music->isPlaying());
  audio->PauseAllMusic();
  audio->UnPauseAllMusic();
  EXPECT_TRUE(music->isPlaying());
  EXPECT_FALSE(truck->isPlaying());
  audio->UnPauseAllSounds();
  EXPECT_TRUE(truck->isPlaying());
}

TEST_F(AudioManagerTest, RequestsEndWithTheManagersObject) {
  AudioSource* coin = source(audio->audioFiles, "coin2");
  Ref<AudioSource> coinRef = coin;
  audio->Play("coin2");
  Destroy(&audio->gameObject());
  // The request for coin2 is still pending when the object goes; these frames run past the point
  // where it would have played.
  frames(2);
  EXPECT_FALSE(coinRef);
  EXPECT_FALSE(AudioManager::instance);
}

TEST_F(AudioManagerTest, ASecondManagerDestroysItsOwnObject) {
  GameObject* other = GameObject::Create("SecondAudio");
  other->AddComponent<AudioManager>();
  frames(1);
  EXPECT_EQ(AudioManager::instance.get(), audio);
  EXPECT_EQ(rt.findObject("SecondAudio", true), nullptr);
}

TEST_F(AudioManagerTest, SwitchesAreFreshAfterAReloadButTheMasterVolumeIsNot) {
  audio->Mute();
  EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f);
  Ref<AudioManager> before = audio;
  load();
  EXPECT_FALSE(before);
  AudioManager* fresh = AudioManager::instance.get();
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(fresh->mute);
  EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f);
  // The new manager starts with mute off although the volume is 0, so it takes two toggles: on
  // keeps 0, off restores 1.
  fresh->Mute();
  fresh->Mute();
  EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f);
}

}  // namespace
}  // namespace cc
