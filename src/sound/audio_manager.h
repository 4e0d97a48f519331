#pragma once
// The one place where the game plays sound: named effects and music, fades, pause of everything,
// and the sound and vibration switches of the settings panel. Every request by name takes effect
// on the frame after the call.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace cc {

/// One named sound of the effects or the music list, set up in the scene.
struct AudioFile {
  std::string audioName;  ///< replaced at creation by the clip's own name
  std::shared_ptr<const AudioClip> audioClip;
  float volume = 1.0f;    ///< 0 to 1, given to the source at creation
  Ref<AudioSource> source;
  bool isLooping = false;
};

class AudioManager : public Component {
  CC_COMPONENT(AudioManager)
 public:
  static Ref<AudioManager> instance;

  std::vector<AudioFile> audioFiles;  ///< effects
  std::vector<AudioFile> musicFiles;
  bool fadeOut = false;
  bool fadeIn = false;
  std::string fadeInUsedString;
  std::string fadeOutUsedString;
  /// Sound is off. At creation it also takes the master volume: 0 reads as muted.
  bool mute = false;
  /// Vibration is on. At creation it also takes the haptics switch: off reads as off.
  bool vibrate = true;

  void Awake() override;
  void Fields(FieldVisitor& f) override;

  /// Plays the effect one frame later.
  void Play(const std::string& name);
  /// Plays the clip once, overlapping, on the first audio source of this object.
  void Play(std::shared_ptr<const AudioClip> clip);
  /// One frame later gives the effect a random pitch in [0.9, 1.1] (which it keeps) and plays it.
  void PlayRandomPitch(const std::string& name);
  void PlayMusic(const std::string& name);
  void StopMusic(const std::string& name);
  void StopAllMusic();
  void StopAllSounds();
  void PauseAllMusic();
  void PauseAllSounds();
  void UnPauseAllMusic();
  void UnPauseAllSounds();
  /// Fades the music to silence over `duration` seconds of game time, then stops it.
  void FadeOut(const std::string& name, float duration);
  /// Plays the music from silence and raises it toward `targetVolume`.
  void FadeIn(const std::string& name, float targetVolume, float duration);
  /// The sound switch: toggles `mute` and sets the master volume.
  void Mute();
  /// The vibration switch: toggles `vibrate` and sets the haptics switch.
  void Vibration();

 private:
  enum class Action { Play, Stop, PlayRandomPitch };
  /// The first entry of that name, or null after the "not found" error line.
  static AudioFile* Find(std::vector<AudioFile>& list, const std::string& name);
  Routine PlayRoutine(std::vector<AudioFile>* list, std::string name, Action action);
  Routine IFadeOut(std::string fname, float duration);
  Routine IFadeIn(std::string dname, float targetVolume, float duration);
};

/// Plays an effect on the level's sound manager, one frame later; nothing when the scene has none.
void PlayEffect(const std::string& name);

}  // namespace cc
