/*
 * Drives one backend voice per audio source. Awake creates the voice, push() carries changed
 * fields to it each frame, and the playback calls act on it and trace what they did. Without a
 * voice, playback calls do nothing.
 */
#include "engine/audio.h"

#include <algorithm>

#include "core/trace.h"
#include "engine/audio_backend.h"
#include "engine/fields.h"
#include "engine/runtime.h"

namespace cc {

void AudioSource::Awake() {
  AudioBackend& out = *Runtime::current().audio();
  voice_ = out.createVoice();
  push();
}

void AudioSource::OnDestroy() {
  // Teardown tolerates a missing output, unlike the other methods; zeroing the handle turns later
  // calls into no-ops.
  if (voice_ && Runtime::current().audio()) Runtime::current().audio()->destroyVoice(voice_);
  voice_ = 0;
}

// Sends only what differs from the last value sent. Those start at -1, outside the valid ranges,
// so the first push sends gain, pitch and loop flag.
void AudioSource::push() {
  if (!voice_) return;
  AudioBackend& out = *Runtime::current().audio();
  if (volume != sentVolume_) out.setGain(voice_, sentVolume_ = std::clamp(volume, 0.0f, 1.0f));
  if (pitch != sentPitch_) out.setPitch(voice_, sentPitch_ = std::max(pitch, 0.01f));
  if (int l = loop ? 1 : 0; l != sentLoop_) out.setLooping(voice_, (sentLoop_ = l) == 1);
}

void AudioSource::Update() { push(); }

void AudioSource::Report(std::string_view op) const {
  if (group.empty() || !TraceRecord::active()) return;
  TraceRecord("sound").add("op", op).add("name", clip ? clip->name : std::string()).add("list", group).emit();
}

void AudioSource::Play() {
  if (!voice_ || !clip) return;
  AudioBackend& out = *Runtime::current().audio();
  out.setClip(voice_, clip);
  // Setting the clip has stopped the voice; pushing before play makes fields changed this frame
  // apply from the first sample, not from the next Update.
  push();
  out.play(voice_);
  paused_ = false;
  Report("play");
}

void AudioSource::Stop() {
  if (!voice_) return;
  // Read before stopping, as the voice reports not playing afterwards. The paused flag is needed
  // too, since a paused voice also reads as not playing, so stopping an idle source leaves no
  // record.
  bool affected = isPlaying() || paused_;
  Runtime::current().audio()->stop(voice_);
  paused_ = false;
  if (affected) Report("stop");
}

void AudioSource::Pause() {
  // Only a playing voice is marked paused, so UnPause() ignores a source that was stopped or had
  // finished.
  if (!voice_ || !isPlaying()) return;
  Runtime::current().audio()->pause(voice_);
  paused_ = true;
  Report("pause");
}

void AudioSource::UnPause() {
  if (!voice_ || !paused_) return;
  Runtime::current().audio()->unpause(voice_);
  paused_ = false;
  Report("unpause");
}

bool AudioSource::isPlaying() const { return voice_ && Runtime::current().audio()->isPlaying(voice_); }

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> shot, float volumeScale) {
  if (!voice_ || !shot) return;
  Runtime::current().audio()->playOneShot(voice_, std::move(shot), std::clamp(volume * volumeScale, 0.0f, 1.0f));
}

void AudioSource::Fields(FieldVisitor& f) {
  std::string clipName = clip ? clip->name : std::string();
  f("clip", clipName);
  f("volume", volume);
  f("pitch", pitch);
  f("loop", loop);
  bool playing = isPlaying();
  f("isPlaying", playing);
}

float AudioListener::volume() { return Runtime::current().audio()->masterGain(); }

void AudioListener::SetVolume(float volume) {
  // Clamped first so that the record shows the gain applied: 1.5 is set and traced as 1.
  volume = std::clamp(volume, 0.0f, 1.0f);
  Runtime::current().audio()->setMasterGain(volume);
  TraceRecord("volume").add("master", volume).emit();
}

}  // namespace cc
