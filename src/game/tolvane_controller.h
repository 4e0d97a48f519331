#pragma once
// The town map: three worlds, each a picture of map pieces that won levels reveal one by one.
// The controller owns the world and level counters (kept in the preferences store), the fade-in
// of a revealed piece, the ribbons and locks of the world entries, the balloon, the win popup's
// timing at level end, and the pause of the game while the player looks at the map mid-level.
//
// Two ways onto the map:
//   level end   GameManager shows the panel, calls CenterScrollToWorld() and LevelUp(); the win
//               popup follows 6.5 s later, or 7.7 s later when the level completes a world (the
//               map moves on to the next world at 3 s).
//   map button  the scene shows the panel and calls PauseGame(); half a second later sounds,
//               music and game time stop, until the current world's entry or the close control
//               calls ContinueGame().

#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace cc {

class RectTransform;

/// Sits on the `Tolvane` object, which must stay active for its routines to run: keep it outside
/// the map panel that is hidden between levels.
class TolvaneController : public Component {
  CC_COMPONENT(TolvaneController)
 public:
  /// Worlds of the game; `current_world` reaches this value once the last one is complete.
  static constexpr int kWorlds = 3;

  /// The scroll view's content; its parent carries the ScrollToSelected. Child k is the entry of
  /// world k, and child kWorlds the entry of the finished game. In an entry, child 0 is the ribbon
  /// and child 2 the lock with its shake (an AuthoredTween).
  Ref<GameObject> content;
  Ref<GameObject> WinPopUp;  ///< the level-won popup
  Ref<GameObject> WorldsUI;  ///< the map panel
  Ref<GameObject> EndPopUp;  ///< offered when the last world has been completed
  /// The balloon; its child 1 has a child 0 with the balloon's picture (an Image).
  Ref<GameObject> CatBallon;
  /// Every map piece of every world in reveal order, each world from a piece named "...base..."
  /// to one named "...full...". Each has its own material with "_FadeAmount" (1 hidden, 0 shown).
  std::vector<Ref<Image>> imgs;
  /// A balloon sprite per balloon step; an empty name shows no balloon at that step.
  std::vector<SpriteHandle> balloon_imgs;
  int current_world = 0;    ///< 0 to kWorlds; stored as "current_world"
  int index = 1;            ///< the next piece of `imgs` to reveal; stored as "world_index"
  int balloon_index = 1;    ///< advanced once per won level; stored as "balloon_index"
  float startValue = 1.0f;  ///< fade amount of the reveal under way, shared by every reveal
  float targetValue = 0.0f; ///< fade amount a reveal moves toward
  float duration = 1.5f;    ///< seconds of scaled time a reveal lasts
  bool worldup = false;     ///< the level end on screen completed a world

  void Start() override;
  void Fields(FieldVisitor& f) override;

  /// Shows the ribbon of every completed world and hides the current world's lock.
  void SetRibbons();
  /// After 1 s, eases `img`'s "_FadeAmount" from `startValue` toward `endValue` a step a frame for
  /// `duration` seconds, giving the piece a new material each frame; then `startValue` = 1.
  Routine ShowFX(Ref<Image> img, float endValue, float duration);
  /// Jumps the map to the current world's entry; later centrings take 1 s.
  void CenterScrollToWorld();
  /// The counters one won level leaves behind, as `LevelUp` stores them.
  struct Step {
    int current_world;
    int index;
    int balloon_index;
  };
  /// What the next `LevelUp` will store, worked out without doing it, so that the level's end can
  /// commit it together with the finished house. Empty when no piece is left to reveal.
  std::optional<Step> NextStep() const;
  /// Records one won level: reveals the next piece or completes a world, saves the counters and
  /// starts the level-end presentation. With no piece left, logs "IMGS OVER!" and does nothing.
  void LevelUp();
  /// The plain level end: the win popup and "freemoney" after 6.5 s.
  Routine LevelUpRoutine();
  /// The world-completing level end: the map moves on to the new world after 3 s, and the win
  /// popup follows 4.7 s later unless the game is finished.
  Routine WorldUpRoutine();
  /// The entry of `world` was tapped: a locked world shakes its lock, a finished one is refused, the
  /// current one closes a map opened by the map button, starts the next level once the win popup
  /// shows, or opens the end popup when the game has just been finished.
  void WorldButton(int world);
  /// The player opened the map with the map button: pauses the game (see Pause).
  void PauseGame();
  /// Pauses every effect and plays "openmap"; after 0.5 s of game time pauses the music and sets
  /// the time scale to 0.
  Routine Pause();
  /// Resumes the game: time scale 1, music, effects and the settings button. A pause still
  /// waiting out its half second is called off, so the closed map never leaves the game frozen.
  void ContinueGame();

 private:
  GameObject* entry(int world) const;
  RectTransform* entryRect(int world) const;
  Ref<Image> piece(int i) const;
  void showSettingsButton(bool show);

  RoutineRef pause_;
};

}  // namespace cc
