/*
 * Keeps time for sounds without making any: each voice is stopped, playing or paused, and update()
 * moves the playing ones through their clips by the real seconds passed. A caller makes a voice,
 * gives it a clip and plays it, and isPlaying() turns false once a clip that does not loop has run
 * its length. Calls that name an unknown voice have no effect, since they look it up first.
 */
#include "engine/audio_backend.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace cc {
namespace {

class NullAudioBackend final : public AudioBackend {
 public:
  Voice createVoice() override {
    Voice voice = nextVoice_++;
    voices_[voice] = VoiceState{};
    return voice;
  }

  void destroyVoice(Voice voice) override { voices_.erase(voice); }

  void setClip(Voice voice, std::shared_ptr<const AudioClip> clip) override {
    if (VoiceState* state = find(voice)) {
      // Stopping before the swap keeps the rule update() rests on: a playing voice has a clip of
      // positive length. A null clip is accepted, and play() then does nothing.
      stopState(*state);
      state->clip = std::move(clip);
    }
  }

  // Volume changes nothing that can be heard or timed here.
  void setGain(Voice, float) override {}

  void setPitch(Voice voice, float pitch) override {
    VoiceState* state = find(voice);
    // A zero, negative or non-finite pitch is ignored and the last good one stays, so the position
    // only moves forward.
    if (state && pitch > 0.0f && std::isfinite(pitch)) state->pitch = pitch;
  }

  void setLooping(Voice voice, bool looping) override {
    if (VoiceState* state = find(voice)) state->looping = looping;
  }

  void play(Voice voice) override {
    VoiceState* state = find(voice);
    if (!state || !state->clip || state->clip->length() <= 0.0) return;
    state->mode = Mode::Playing;
    // Playing again restarts from the beginning, even for a paused voice; unpause() is what
    // resumes in place.
    state->position = 0.0;
  }

  void stop(Voice voice) override {
    if (VoiceState* state = find(voice)) stopState(*state);
  }

  void pause(Voice voice) override {
    VoiceState* state = find(voice);
    if (state && state->mode == Mode::Playing) state->mode = Mode::Paused;
  }

  void unpause(Voice voice) override {
    VoiceState* state = find(voice);
    if (state && state->mode == Mode::Paused) state->mode = Mode::Playing;
  }

  bool isPlaying(Voice voice) const override {
    auto it = voices_.find(voice);
    return it != voices_.end() && it->second.mode == Mode::Playing;
  }

  // A one-shot never changes isPlaying(), so there is nothing to keep time for.
  void playOneShot(Voice, std::shared_ptr<const AudioClip>, float) override {}

  void setMasterGain(float gain) override {
    // clamp would let NaN through, so it is turned away first.
    if (!std::isnan(gain)) masterGain_ = std::clamp(gain, 0.0f, 1.0f);
  }

  float masterGain() const override { return masterGain_; }

  void update(double realSeconds) override {
    // Written as a negated test so that NaN is refused along with zero and negative steps.
    if (!(realSeconds > 0.0)) return;
    for (auto& [voice, state] : voices_) {
      if (state.mode != Mode::Playing) continue;
      const double length = state.clip->length();
      state.position += realSeconds * state.pitch;
      if (state.position < length) continue;
      if (state.looping) {
        // Keeps the overshoot: a 2 s clip at 1.9 s that moves on 0.5 s continues from 0.4 s.
        state.position = std::fmod(state.position, length);
      } else {
        stopState(state);
      }
    }
  }

  const char* name() const override { return "null"; }

 private:
  enum class Mode { Stopped, Playing, Paused };

  struct VoiceState {
    std::shared_ptr<const AudioClip> clip;
    float pitch = 1.0f;
    bool looping = false;
    Mode mode = Mode::Stopped;
    /// Seconds into the clip at pitch 1.
    double position = 0.0;
  };

  VoiceState* find(Voice voice) {
    auto it = voices_.find(voice);
    return it == voices_.end() ? nullptr : &it->second;
  }

  static void stopState(VoiceState& state) {
    state.mode = Mode::Stopped;
    state.position = 0.0;
  }

  std::unordered_map<Voice, VoiceState> voices_;
  Voice nextVoice_ = 1;
  float masterGain_ = 1.0f;
};

}  // namespace

std::unique_ptr<AudioBackend> makeNullAudioBackend() {
  return std::make_unique<NullAudioBackend>();
}

}  // namespace cc
