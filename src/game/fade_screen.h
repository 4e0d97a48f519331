#pragma once
// A full-screen overlay image that eases its alpha toward a target every frame: opaque to hide a
// scene change, clear to show the scene. It sits on the overlay's object beside its Image.

#include "platform/engine.h"

namespace cc {

class FadeScreen : public Component {
  CC_COMPONENT(FadeScreen)
 public:
  float FadeRate = 4;      ///< share of the remaining way covered per second (scene set-up) [Limit: >= 0]
  Ref<Image> image;        ///< the overlay, found on the first frame; unset leaves the component inert
  float targetAlpha = 0;   ///< 0 clear to 1 opaque; taken from the image on the first frame

  /// Finds the image on this object and takes its alpha as the target; without one logs
  /// "Error: No image on NAME" and does nothing from then on.
  void Start() override;
  /// Eases the image's alpha toward the target by clamp(FadeRate × frame time, 0, 1) of the way
  /// (scaled time), until it is within 0.0001 of it.
  void Update() override;
  void Fields(FieldVisitor& f) override;

  /// Toward clear.
  void FadeOut();
  /// Toward opaque.
  void FadeIn();
  /// Darkens the screen, then clears it again: starts FadeStart.
  void StartFade();
  /// Target opaque, then after 0.8 s of scaled time target clear.
  Routine FadeStart();

 private:
  bool started_ = false;  // the first frame has looked for the image
};

}  // namespace cc
