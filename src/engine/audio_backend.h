#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/audio_clip.h"

namespace cc {

/// The sound output the engine's audio sources play through. A voice is one source: one clip,
/// its gain, pitch and loop flag, and any one-shots started on it. All calls come from the main
/// thread. A voice that is 0, destroyed or never created is ignored by every call (and reads as
/// not playing), so a stale handle can never reach another voice: ids are not reused.
class AudioBackend {
 public:
  /// Handle of one voice; 0 is never a valid voice.
  using Voice = uint32_t;

  virtual ~AudioBackend() = default;

  /// A new stopped voice with no clip, gain 1, pitch 1, not looping; 0 when the output has no
  /// room for another.
  virtual Voice createVoice() = 0;
  /// Stops the voice and its one-shots and frees it.
  virtual void destroyVoice(Voice) = 0;
  /// The clip the voice plays; stops the voice first. nullptr leaves it with nothing to play.
  /// The voice shares ownership of the clip until another one is set or the voice is destroyed.
  virtual void setClip(Voice, std::shared_ptr<const AudioClip>) = 0;
  /// Volume of the voice, 0 to 1; values outside are clamped, NaN is ignored.
  virtual void setGain(Voice, float gain) = 0;
  /// Playback rate (2 plays twice as fast, an octave up). [Limit: > 0] Other values are ignored.
  virtual void setPitch(Voice, float pitch) = 0;
  /// Whether the clip starts again from its beginning when it reaches its end.
  virtual void setLooping(Voice, bool) = 0;
  /// Plays the clip from its start, also when already playing or paused. Does nothing without a
  /// clip or with an empty one.
  virtual void play(Voice) = 0;
  /// Stops the voice and its one-shots; the next play starts from the beginning.
  virtual void stop(Voice) = 0;
  /// Holds a playing voice and its one-shots where they are; does nothing to a stopped voice.
  virtual void pause(Voice) = 0;
  /// Resumes a paused voice and its paused one-shots from where they were held; a stopped voice
  /// stays stopped.
  virtual void unpause(Voice) = 0;
  /// True while the voice's own clip plays; paused counts as not playing, one-shots do not count.
  virtual bool isPlaying(Voice) const = 0;
  /// Plays the clip once on top of whatever the voice plays, at the voice's gain times `gain`
  /// (0 to 1) and at its pitch; fire-and-forget, so overlapping one-shots are fine. When too many
  /// overlap, the one started longest ago makes room.
  virtual void playOneShot(Voice, std::shared_ptr<const AudioClip>, float gain) = 0;
  /// The listener volume over every voice, 0 to 1 (0 mutes, and voices go on playing silently).
  virtual void setMasterGain(float) = 0;
  /// The listener volume last set, 1 at start.
  virtual float masterGain() const = 0;
  /// Called once per frame with the frame's real duration in seconds [Limit: >= 0]; finished
  /// one-shots hand their resources back here.
  virtual void update(double realSeconds) = 0;
  /// "null", or the desktop output's name ("openal", backends/openal/).
  virtual const char* name() const = 0;
};

/// Plays nothing; keeps each voice's play position in simulated time, so isPlaying() ends when a
/// non-looping clip has run for its length divided by its pitch of update() time. Deterministic
/// for headless runs and tests.
std::unique_ptr<AudioBackend> makeNullAudioBackend();

}  // namespace cc
