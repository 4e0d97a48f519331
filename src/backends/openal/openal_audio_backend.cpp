/*
 * Plays clips through OpenAL by giving each voice its own source for its main clip and letting
 * one-shots share a small pool of sources. Both kinds take their sample data from one cache that
 * uploads a clip on first use. AL calls act on whichever context is current, so the public methods
 * that touch AL make this one current first. Regular update() calls hand finished one-shot sources
 * back and delete the buffers of clips held by nobody but the cache. Failures are logged and the
 * game goes on; a missing device or context gives a null backend instead.
 */
#include "backends/openal/openal_audio_backend.h"

#include <AL/al.h>   // Required for: sources, buffers, the listener
#include <AL/alc.h>  // Required for: the output device and its context

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace cc {
namespace {

/// One-shots that may sound at once; more take over the one started longest ago.
constexpr size_t kOneShotSources = 8;
/// A broken driver could fail every call of every frame; after this many lines the log stays quiet.
constexpr int kWarningLimit = 20;

// Clamping does not remove a NaN, so callers reject it before they get here.
float clampGain(float gain) { return std::clamp(gain, 0.0f, 1.0f); }

// Takes ownership of the device and the context it is given; the destructor closes both.
class OpenALAudioBackend final : public AudioBackend {
 public:
  OpenALAudioBackend(ALCdevice* device, ALCcontext* context,
                     std::function<void(const std::string&)> logWarning)
      : device_(device), context_(context), logWarning_(std::move(logWarning)) {}

  ~OpenALAudioBackend() override {
    bind();
    // Sources go before buffers, because AL refuses to delete a buffer that is still attached to a
    // source.
    for (auto& [voice, state] : voices_) alDeleteSources(1, &state.source);
    for (OneShot& shot : oneShots_) alDeleteSources(1, &shot.source);
    for (auto& [clip, buffer] : buffers_) alDeleteBuffers(1, &buffer.id);
    check("releasing sources and buffers");
    // A context has to stop being current before it is destroyed, and a device closes only once
    // its contexts are gone.
    if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
  }

  // Returns 0 when AL has no source to give. Ids count up from 1, so 0 can stand for "no voice".
  Voice createVoice() override {
    bind();
    ALuint source = newSource();
    if (source == 0) return 0;
    Voice voice = nextVoice_++;
    voices_[voice] = VoiceState{.source = source};
    return voice;
  }

  void destroyVoice(Voice voice) override {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    bind();
    stopOneShotsOf(voice);
    alDeleteSources(1, &it->second.source);
    check("deleting a source");
    voices_.erase(it);
  }

  void setClip(Voice voice, std::shared_ptr<const AudioClip> clip) override {
    VoiceState* state = find(voice);
    if (!state) return;
    bind();
    // A buffer cannot change under a playing or paused source.
    alSourceStop(state->source);
    // Buffer 0 detaches whatever was attached, so a null or unusable clip leaves the voice silent.
    ALuint buffer = clip ? bufferFor(clip) : 0;
    alSourcei(state->source, AL_BUFFER, static_cast<ALint>(buffer));
    // The clip is kept only along with a real buffer, which lets play() test the clip alone. The
    // old clip is let go after its buffer has been replaced.
    state->clip = buffer != 0 ? std::move(clip) : nullptr;
    check("setting a clip");
  }

  void setGain(Voice voice, float gain) override {
    VoiceState* state = find(voice);
    if (!state || std::isnan(gain)) return;
    bind();
    state->gain = clampGain(gain);
    alSourcef(state->source, AL_GAIN, state->gain);
    check("setting a gain");
  }

  void setPitch(Voice voice, float pitch) override {
    VoiceState* state = find(voice);
    // Written as !(pitch > 0) so that NaN, which fails every comparison, is refused along with
    // zero and negative values.
    if (!state || !(pitch > 0.0f) || !std::isfinite(pitch)) return;
    bind();
    state->pitch = pitch;
    alSourcef(state->source, AL_PITCH, pitch);
    check("setting a pitch");
  }

  // Applies to the voice's own source only; one-shot sources are never set to loop.
  void setLooping(Voice voice, bool looping) override {
    VoiceState* state = find(voice);
    if (!state) return;
    bind();
    alSourcei(state->source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    check("setting looping");
  }

  void play(Voice voice) override {
    VoiceState* state = find(voice);
    if (!state || !state->clip) return;
    bind();
    // Playing a paused source would resume it; rewinding first makes every play start over.
    alSourceRewind(state->source);
    alSourcePlay(state->source);
    check("playing a source");
  }

  // Also cuts the voice's one-shots and returns their sources to the pool, so a later unpause()
  // cannot bring them back.
  void stop(Voice voice) override {
    VoiceState* state = find(voice);
    if (!state) return;
    bind();
    alSourceStop(state->source);
    stopOneShotsOf(voice);
    check("stopping a source");
  }

  void pause(Voice voice) override {
    VoiceState* state = find(voice);
    if (!state) return;
    bind();
    if (sourceState(state->source) == AL_PLAYING) alSourcePause(state->source);
    for (OneShot& shot : oneShots_) {
      if (shot.owner == voice && sourceState(shot.source) == AL_PLAYING) alSourcePause(shot.source);
    }
    check("pausing a source");
  }

  void unpause(Voice voice) override {
    VoiceState* state = find(voice);
    if (!state) return;
    bind();
    // Only a paused source is started, since alSourcePlay would make a stopped one play again from
    // the beginning.
    if (sourceState(state->source) == AL_PAUSED) alSourcePlay(state->source);
    for (OneShot& shot : oneShots_) {
      if (shot.owner == voice && sourceState(shot.source) == AL_PAUSED) alSourcePlay(shot.source);
    }
    check("resuming a source");
  }

  // Reports the voice's main clip alone: one-shots do not count, and a paused voice gives false.
  bool isPlaying(Voice voice) const override {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return false;
    bind();
    return sourceState(it->second.source) == AL_PLAYING;
  }

  void playOneShot(Voice voice, std::shared_ptr<const AudioClip> clip, float gain) override {
    VoiceState* state = find(voice);
    if (!state || !clip || std::isnan(gain)) return;
    bind();
    // The buffer comes before the source, so an unusable clip cannot cut off a one-shot that is
    // still sounding.
    ALuint buffer = bufferFor(clip);
    if (buffer == 0) return;
    OneShot* shot = freeOneShot();
    if (!shot) return;
    alSourcei(shot->source, AL_BUFFER, static_cast<ALint>(buffer));
    // Gain and pitch are copied at the start: a voice at 0.5 with a one-shot at 0.4 plays at 0.2,
    // and a later setGain() or setPitch() does not reach it.
    alSourcef(shot->source, AL_GAIN, state->gain * clampGain(gain));
    alSourcef(shot->source, AL_PITCH, state->pitch);
    alSourcePlay(shot->source);
    if (!check("playing a one-shot")) return;
    shot->owner = voice;
    shot->clip = std::move(clip);
    shot->startedAt = ++oneShotsStarted_;
  }

  void setMasterGain(float gain) override {
    if (std::isnan(gain)) return;
    bind();
    masterGain_ = clampGain(gain);
    // The listener's gain scales every source in the context, so sounds already playing follow
    // without being touched.
    alListenerf(AL_GAIN, masterGain_);
    check("setting the master gain");
  }

  float masterGain() const override { return masterGain_; }

  // OpenAL keeps its own clock, so the frame time is not needed; the frame is the point where
  // finished one-shots give their sources back and clips nobody holds any more are released.
  void update(double) override {
    bind();
    for (OneShot& shot : oneShots_) {
      // A paused one-shot is not AL_STOPPED, so it keeps its source and clip until it is resumed,
      // stopped or displaced.
      if (shot.clip && sourceState(shot.source) == AL_STOPPED) release(shot);
    }
    for (auto it = buffers_.begin(); it != buffers_.end();) {
      // A count of 1 is the cache's own reference. A one-shot whose caller dropped the clip has 2
      // while it sounds; the loop above brings that to 1, and the buffer goes in the same update.
      if (it->second.clip.use_count() == 1) {
        alDeleteBuffers(1, &it->second.id);
        it = buffers_.erase(it);
      } else {
        ++it;
      }
    }
    check("reclaiming finished sounds");
  }

  const char* name() const override { return "openal"; }

 private:
  struct VoiceState {
    ALuint source = 0;
    /// Held while the source's buffer is attached, which keeps the buffer in the cache.
    std::shared_ptr<const AudioClip> clip = nullptr;
    // Gain and pitch are remembered here because playOneShot() applies them to a different source.
    float gain = 1.0f;
    float pitch = 1.0f;
  };

  // A pool slot whose source is reused until the destructor deletes it; a null clip marks the slot
  // as free.
  struct OneShot {
    ALuint source = 0;
    Voice owner = 0;
    /// Set while the source is busy with a one-shot of this clip.
    std::shared_ptr<const AudioClip> clip = nullptr;
    uint64_t startedAt = 0;
  };

  struct Buffer {
    ALuint id = 0;
    /// Held so that the clip's address, the cache key, cannot be reused by another clip.
    std::shared_ptr<const AudioClip> clip = nullptr;
  };

  // Another backend (a test, a restarted output) may have made its own context current.
  void bind() const {
    if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
  }

  // AL keeps the first error until it is read, and reading clears it. One check therefore covers
  // all calls since the last one, and an error from a method that does not check shows up under
  // the next label.
  bool check(const char* what) const {
    ALenum error = alGetError();
    if (error == AL_NO_ERROR) return true;
    warn(std::string("audio: ") + what + " failed: " + describe(error));
    return false;
  }

  void warn(const std::string& text) const {
    if (warningsLeft_ <= 0 || !logWarning_) return;
    --warningsLeft_;
    // The last permitted line, the twentieth, carries the notice that the log goes quiet.
    logWarning_(warningsLeft_ > 0 ? text : text + " (further audio warnings are not logged)");
  }

  static std::string describe(ALenum error) {
    const ALchar* text = alGetString(error);
    return text ? text : "error " + std::to_string(error);
  }

  ALuint newSource() {
    ALuint source = 0;
    alGenSources(1, &source);
    if (!check("creating a source")) return 0;
    // Sounds are not placed in space: every source plays at the listener, undimmed by distance.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    check("setting up a source");
    return source;
  }

  static ALint sourceState(ALuint source) {
    // Preset to stopped, so a query that fails and writes nothing reads as a finished source.
    ALint value = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &value);
    return value;
  }

  VoiceState* find(Voice voice) {
    auto it = voices_.find(voice);
    return it == voices_.end() ? nullptr : &it->second;
  }

  // Returns the clip's cached buffer, or uploads it; 0 means it cannot be played. Failures are not
  // cached, so a bad clip is tried, and warned about, on each use.
  ALuint bufferFor(const std::shared_ptr<const AudioClip>& clip) {
    auto it = buffers_.find(clip.get());
    if (it != buffers_.end()) return it->second.id;
    // Two bytes a sample: 44100 samples make 88200 bytes. AL takes the size as a signed int, hence
    // the INT_MAX limit below.
    const size_t bytes = clip->samples.size() * sizeof(int16_t);
    if (clip->samples.empty() || clip->sampleRate <= 0 || bytes > static_cast<size_t>(INT_MAX)) {
      warn("audio: clip \"" + clip->name + "\" cannot be played (empty or unusable)");
      return 0;
    }
    ALuint id = 0;
    alGenBuffers(1, &id);
    if (!check("creating a buffer")) return 0;
    alBufferData(id, AL_FORMAT_MONO16, clip->samples.data(), static_cast<ALsizei>(bytes),
                 clip->sampleRate);
    if (!check("filling a buffer")) {
      alDeleteBuffers(1, &id);
      return 0;
    }
    buffers_[clip.get()] = Buffer{.id = id, .clip = clip};
    return id;
  }

  // Prefers a free or finished slot, then a new source while the pool is below its limit, and last
  // the oldest one-shot, even a paused one.
  OneShot* freeOneShot() {
    for (OneShot& shot : oneShots_) {
      if (!shot.clip) return &shot;
      ALint state = sourceState(shot.source);
      if (state == AL_STOPPED || state == AL_INITIAL) {
        release(shot);
        return &shot;
      }
    }
    if (oneShots_.size() < kOneShotSources) {
      if (ALuint source = newSource()) {
        oneShots_.push_back(OneShot{.source = source});
        return &oneShots_.back();
      }
    }
    // Reached with an empty pool only when the first source could not be created; with other slots
    // present, a failed creation falls through to taking the oldest.
    if (oneShots_.empty()) return nullptr;
    // With eight sounding, numbered 1 to 8, the ninth takes the slot of 1 and becomes 9, so the
    // next in line is 2.
    OneShot& oldest = *std::min_element(
        oneShots_.begin(), oneShots_.end(),
        [](const OneShot& a, const OneShot& b) { return a.startedAt < b.startedAt; });
    release(oldest);
    return &oldest;
  }

  // Stops first because AL rejects a buffer change on a playing or paused source; detaching then
  // leaves the buffer free to be deleted.
  void release(OneShot& shot) {
    alSourceStop(shot.source);
    alSourcei(shot.source, AL_BUFFER, 0);
    shot.owner = 0;
    shot.clip.reset();
  }

  void stopOneShotsOf(Voice voice) {
    for (OneShot& shot : oneShots_) {
      if (shot.owner == voice) release(shot);
    }
  }

  ALCdevice* device_;
  ALCcontext* context_;
  std::function<void(const std::string&)> logWarning_;
  mutable int warningsLeft_ = kWarningLimit;
  std::unordered_map<Voice, VoiceState> voices_;
  std::vector<OneShot> oneShots_;
  std::unordered_map<const AudioClip*, Buffer> buffers_;
  Voice nextVoice_ = 1;
  uint64_t oneShotsStarted_ = 0;
  float masterGain_ = 1.0f;
};

}  // namespace

std::unique_ptr<AudioBackend> makeOpenALAudioBackend(
    std::function<void(const std::string&)> logWarning) {
  // Holds logWarning by reference, so it must not be used after the move into the backend at the
  // end.
  auto warn = [&logWarning](const std::string& text) {
    if (logWarning) logWarning(text);
  };
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    warn("audio: no sound device could be opened; playing without sound");
    return nullptr;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context || alcMakeContextCurrent(context) == ALC_FALSE) {
    warn("audio: the sound device gave no usable context; playing without sound");
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return nullptr;
  }
  // Clears any error left from before, so the backend's first check reports only its own calls.
  alGetError();
  return std::make_unique<OpenALAudioBackend>(device, context, std::move(logWarning));
}

}  // namespace cc
