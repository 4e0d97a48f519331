/*
 * Gives each listed sound its own audio source at creation, then serves requests by name through
 * coroutines that find the entry, wait a frame and act on its source. Fades are coroutines too,
 * changing a source's volume frame by frame; one flag per direction lets a manager run one
 * fade-out and one fade-in at a time. The mute and vibrate flags mirror the platform's master
 * volume and haptics switch: Awake reconciles the two sides, and the toggles change both together.
 */
#include "sound/audio_manager.h"

#include "platform/haptics.h"

namespace cc {

Ref<AudioManager> AudioManager::instance;

void AudioManager::Awake() {
  ClaimInstance(instance);  // a duplicate still builds its sources; it is gone by the end of the frame

  auto makeSources = [&](std::vector<AudioFile>& list, const char* group) {
    for (AudioFile& file : list) {
      AudioSource* s = gameObject().AddComponent<AudioSource>();
      file.source = s;
      // Requests must therefore use the clip's name. An entry without a clip keeps its authored
      // name and can still be found.
      if (file.audioClip)
        file.audioName = file.audioClip->name;
      else
        Debug::LogWarning("Sound entry " + file.audioName + " has no clip");
      s->clip = file.audioClip;
      s->volume = file.volume;
      s->loop = file.isLooping;
      s->group = group;
    }
  };
  // Effects come first, so on an object that had no source before, the clip overload of Play lands
  // on the first effect's source.
  makeSources(audioFiles, "effects");
  makeSources(musicFiles, "music");

  // The master volume and the haptics switch outlive the scene, this manager does not: a new
  // level takes the switches as the player left them, so the settings panel shows what the game
  // really does and the first press changes it. A scene that starts muted or without vibration
  // still does, and says so to the platform.
  mute = mute || AudioListener::volume() == 0;
  vibrate = vibrate && Haptics::hapticsActive();
  // A player who muted earlier arrives with volume 0, so mute is already true and nothing is
  // written. A scene that starts muted at volume 1 sets it to 0 here.
  if (mute && AudioListener::volume() != 0) AudioListener::SetVolume(0);
  if (!vibrate && Haptics::hapticsActive()) Haptics::SetHapticsActive(false);
}

// Searches in list order, so the first of two equal names wins. The pointer leads into the vector
// and is good until the list is resized.
AudioFile* AudioManager::Find(std::vector<AudioFile>& list, const std::string& name) {
  for (AudioFile& file : list)
    if (file.audioName == name) return &file;
  // Every request by name reports a name that is not in its list the same way.
  Debug::LogError("Sound name " + name + " not found!");
  return nullptr;
}

void AudioManager::Play(const std::string& name) { StartCoroutine(PlayRoutine(&audioFiles, name, Action::Play)); }

void AudioManager::Play(std::shared_ptr<const AudioClip> clip) {
  // Acts within the call, without the one-frame wait of the requests by name.
  if (AudioSource* first = gameObject().GetComponent<AudioSource>()) first->PlayOneShot(std::move(clip));
}

void AudioManager::PlayRandomPitch(const std::string& name) {
  StartCoroutine(PlayRoutine(&audioFiles, name, Action::PlayRandomPitch));
}

void AudioManager::PlayMusic(const std::string& name) { StartCoroutine(PlayRoutine(&musicFiles, name, Action::Play)); }

void AudioManager::StopMusic(const std::string& name) { StartCoroutine(PlayRoutine(&musicFiles, name, Action::Stop)); }

// The name is taken by value because the coroutine outlives the caller's string.
Routine AudioManager::PlayRoutine(std::vector<AudioFile>* list, std::string name, Action action) {
  AudioFile* file = Find(*list, name);
  if (!file) {
    co_await WaitFrame{};
    co_return;
  }
  // Holding the reference across the wait, rather than the entry pointer, lets the check after it
  // notice a source destroyed in that frame.
  Ref<AudioSource> source = file->source;
  co_await WaitFrame{};
  if (!source) co_return;
  switch (action) {
    case Action::Play: source->Play(); break;
    case Action::Stop: source->Stop(); break;
    case Action::PlayRandomPitch:
      source->pitch = Random::Range(0.9f, 1.1f);
      source->Play();
      break;
  }
}

// Applies the operation at once. A Play by name made just before StopAllSounds is still waiting
// for its frame, so it starts after the stop.
static void forEachSource(std::vector<AudioFile>& list, void (AudioSource::*op)()) {
  for (AudioFile& file : list)
    if (AudioSource* s = file.source.get()) (s->*op)();
}

void AudioManager::StopAllMusic() { forEachSource(musicFiles, &AudioSource::Stop); }
void AudioManager::StopAllSounds() { forEachSource(audioFiles, &AudioSource::Stop); }
void AudioManager::PauseAllMusic() { forEachSource(musicFiles, &AudioSource::Pause); }
void AudioManager::PauseAllSounds() { forEachSource(audioFiles, &AudioSource::Pause); }
void AudioManager::UnPauseAllMusic() { forEachSource(musicFiles, &AudioSource::UnPause); }
void AudioManager::UnPauseAllSounds() { forEachSource(audioFiles, &AudioSource::UnPause); }

void AudioManager::FadeOut(const std::string& name, float duration) {
  // Runs on the shared instance, which must exist, so the fade flags are the same ones whichever
  // object was called.
  instance->StartCoroutine(instance->IFadeOut(name, duration));
}

void AudioManager::FadeIn(const std::string& name, float targetVolume, float duration) {
  instance->StartCoroutine(instance->IFadeIn(name, targetVolume, duration));
}

Routine AudioManager::IFadeOut(std::string fname, float duration) {
  AudioFile* file = Find(musicFiles, fname);
  if (!file) {
    co_await WaitFrame{};
    co_return;
  }
  // One fade-out at a time: the newcomer is stopped without fading, and the running fade goes on.
  if (fadeOut) {
    Debug::Log("Could not handle two fade outs at once : " + fname + " , " + fadeOutUsedString +
               "! Stopped the music " + fname);
    StopMusic(fname);
    co_return;
  }
  Ref<AudioSource> source = file->source;
  // Leaving before the flag is raised matters: a flag set here would block later fades.
  if (!source) co_return;
  fadeOut = true;
  float startVolume = source->volume;
  fadeOutUsedString = fname;
  source->Report("fade_out");
  while (source && source->volume > 0) {
    // Steps scale with the starting volume, so a quiet track also takes the full duration. From
    // 0.8 over 2 seconds, a 0.5 second frame removes 0.2, reaching silence in four.
    source->volume -= startVolume * Time::deltaTime() / duration;
    co_await WaitFrame{};
  }
  if (source) {
    source->Stop();
    // Raised after the stop so it is not heard. Left at 0, the next PlayMusic of this track would
    // be silent.
    source->volume = 1.0f;
  }
  // The flag stays up for a second duration after silence: a 2 second fade refuses others for
  // about 4 seconds.
  co_await WaitSeconds{duration};
  fadeOut = false;
}

Routine AudioManager::IFadeIn(std::string dname, float targetVolume, float duration) {
  AudioFile* file = Find(musicFiles, dname);
  if (!file) {
    co_await WaitFrame{};
    co_return;
  }
  if (fadeIn) {
    Debug::Log("Could not handle two fade ins at once: " + dname + " , " + fadeInUsedString +
               "! Played the music " + dname);
    // The newcomer replaces the track that is fading in and plays at its source's present volume.
    // The earlier coroutine keeps running and lowers the flag when it ends.
    StopMusic(fadeInUsedString);
    PlayMusic(dname);
    co_return;
  }
  Ref<AudioSource> source = file->source;
  if (!source) co_return;
  fadeIn = true;
  fadeInUsedString = dname;
  source->volume = 0;
  source->Play();
  source->Report("fade_in");
  while (source && source->volume < targetVolume) {
    // The rate ignores the target: over 2 seconds, a target of 0.5 is reached after about 1. The
    // last step can land slightly above the target.
    source->volume += Time::deltaTime() / duration;
    co_await WaitFrame{};
  }
  co_await WaitSeconds{duration};
  fadeIn = false;
}

void AudioManager::Mute() {
  mute = !mute;
  // Switching sound back on sets full volume, not an earlier level. The 0 written for mute is what
  // the next Awake reads as muted.
  AudioListener::SetVolume(mute ? 0.0f : 1.0f);
}

void AudioManager::Vibration() {
  vibrate = !vibrate;
  Haptics::SetHapticsActive(vibrate);
}

void AudioManager::Fields(FieldVisitor& f) {
  f("fadeOut", fadeOut);
  f("fadeIn", fadeIn);
  f("fadeInUsedString", fadeInUsedString);
  f("fadeOutUsedString", fadeOutUsedString);
  f("mute", mute);
  f("vibrate", vibrate);
}

void PlayEffect(const std::string& name) {
  if (AudioManager* audio = AudioManager::instance.get()) audio->Play(name);
}

}  // namespace cc
