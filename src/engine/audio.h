#pragma once
// Audio sources and the master volume. A source plays one clip at a time through the run's audio
// output (OpenAL in the window, a silent clock-keeping stand-in headless); its public fields are
// pushed to the output every frame, so a fade is just a change of `volume`.

#include <memory>
#include <string>

#include "engine/audio_clip.h"
#include "engine/scene.h"

namespace cc {

class AudioSource : public Component {
  CC_COMPONENT(AudioSource)
 public:
  std::shared_ptr<const AudioClip> clip;
  float volume = 1.0f;  ///< 0 to 1
  float pitch = 1.0f;   ///< playback rate; [Limit: > 0]
  bool loop = false;
  /// The mixer group the trace names for this source ("effects", "music"); empty: not traced.
  std::string group;

  /// Plays `clip` from the start, also when it is already playing.
  void Play();
  void Stop();
  /// Pauses a playing source; UnPause resumes only a paused one.
  void Pause();
  void UnPause();
  /// Paused counts as not playing.
  bool isPlaying() const;
  /// Plays another clip once over whatever this source plays, without changing it.
  void PlayOneShot(std::shared_ptr<const AudioClip> shot, float volumeScale = 1.0f);
  /// Writes a `sound` record for this source (`op` as the trace names it).
  void Report(std::string_view op) const;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void Fields(FieldVisitor& f) override;

 private:
  void push();
  uint32_t voice_ = 0;
  bool paused_ = false;
  float sentVolume_ = -1, sentPitch_ = -1;
  int sentLoop_ = -1;
};

/// The master volume: a global setting that outlives every scene.
struct AudioListener {
  static float volume();
  /// [Limit: 0 to 1]
  static void SetVolume(float volume);
};

}  // namespace cc
