#pragma once
// Tweens: values that change over scaled game time.
//
// - `Tweens::PunchScale` shakes an object's scale around its value at the tween's first frame and
//   ends exactly back on it.
// - `Tweens::MoveTo` slides an object's world position from where it stands to a target.
// - `AuthoredTween` is a tween set up in the scene on an object (a fade, a press bounce): played
//   forward from the start with `DORestart`, or backward toward its start with `DOPlayBackwards`.
// Tweens live on their object: destroying or hiding the object ends them.

#include <functional>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene.h"

namespace cc {

enum class Ease { Linear, InQuad, OutQuad, InOutSine, OutBack };
/// `t` from 0 to 1 through the easing curve.
float ApplyEase(Ease ease, float t);

struct Tweens {
  /// Punches the local scale by `punch`: `vibrato` swings over `duration` seconds, dying away;
  /// `elasticity` (0 to 1) is how far each swing goes back past the start. A punch that replaces
  /// one still running swings around (and ends on) that one's starting scale.
  static void PunchScale(GameObject& target, glm::vec3 punch, float duration, int vibrato, float elasticity);
  /// Moves the world position from where the object stands at this call to `world` over `duration`
  /// seconds of scaled time, through `ease`, ending exactly on `world`. A move replaces the one
  /// still running on the object, starting from where that one has got to. A duration of 0 or
  /// less places the object at once.
  static void MoveTo(GameObject& target, glm::vec3 world, float duration, Ease ease = Ease::OutQuad);
  /// Ends every tween running on the object, leaving values where they are.
  static void Kill(GameObject& target);
};

/// Runs the code-started tweens of one object. Added on demand by `Tweens`.
class TweenRunner : public Component {
  CC_COMPONENT(TweenRunner)
 public:
  struct Punch {
    glm::vec3 punch;
    float duration, elapsed = 0;
    int vibrato;
    float elasticity;
    bool started = false;
    glm::vec3 base{1.0f};
  };
  struct Move {
    glm::vec3 from, to;  ///< world positions
    float duration;
    Ease ease;
    double elapsed = 0;  // seconds; a float sum of frame times would drift off the duration
  };
  std::vector<Punch> punches;
  std::optional<Move> move;
  void Update() override;
};

/// A tween authored on a scene object: `apply` gets the eased value between `from` and `to`.
class AuthoredTween : public Component {
  CC_COMPONENT(AuthoredTween)
 public:
  float from = 0.0f;
  float to = 1.0f;
  float duration = 0.5f;  ///< seconds of scaled time; [Limit: > 0]
  Ease ease = Ease::Linear;
  bool autoPlay = true;   ///< plays forward from the start when the object first runs
  std::function<void(float)> apply;

  /// Back to the start and forward to the end.
  void DORestart();
  /// From where it stands back toward the start.
  void DOPlayBackwards();
  /// From where it stands on toward the end.
  void DOPlayForward();
  /// 0 at the start, 1 at the end.
  float progress() const { return static_cast<float>(elapsed_ / duration); }
  bool playing() const { return direction_ != 0; }

  void Start() override;
  void Update() override;
  void Fields(FieldVisitor& f) override;

 private:
  void set();
  double elapsed_ = 0;  // seconds; a float sum of frame times would drift off the duration
  int direction_ = 0;  // +1 forward, -1 backward, 0 still
};

}  // namespace cc
