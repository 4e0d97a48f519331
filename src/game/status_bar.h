#pragma once
// A progress bar with a "12/25" text and a localized level caption ("Level 3"). The scene wires
// its operations to whatever it measures (the level's house, see LevelProgress); nothing else in
// the game calls it, and it keeps its values only in its fields.

#include "platform/engine.h"

namespace cc {

class StatusBar : public Component {
  CC_COMPONENT(StatusBar)
 public:
  float currentValue = 0;       ///< the progress shown; never above `maxValue` after an Add
  float maxValue = 0;           ///< the value that fills the bar
  Ref<GameObject> barProgress;  ///< carries the Image whose fill amount (0 to 1) draws the bar
  Ref<GameObject> icon;         ///< punched a little on every Add
  Ref<Text> text;               ///< "currentValue/maxValue"
  Ref<Text> LevelText;          ///< the word for "Level" in the player's language, then the number

  /// Sets `maxValue` and rewrites the text.
  void SetMaxValue(int max);
  /// Sets the current value to `num` (it does not add): the bar's fill eases linearly over 0.2 s
  /// of scaled time from where it is to num / maxValue, the icon is punched, and the text shows
  /// num, or maxValue when num is above it. The fill never draws past full.
  void Add(float num);
  /// Empties the bar at once and sets `currentValue` to 0; the text keeps its old value.
  void Reset();
  /// `LevelText` = the translation of "Level", a space and `level` in decimal.
  void SetLevel(int level);

  /// How a value prints in the text: whole values without decimals (12), others as short as they
  /// read back exactly (12.5).
  static std::string FormatValue(float value);

  void Update() override;
  void Fields(FieldVisitor& f) override;

 private:
  void refreshText();
  Image* barImage() const;

  // The fill tween under way: from, to, and seconds of scaled time run so far.
  float fillFrom_ = 0, fillTo_ = 0;
  double fillElapsed_ = 0;
  bool filling_ = false;
};

}  // namespace cc
