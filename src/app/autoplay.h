#pragma once
// The player bot: on the title screen it presses play; in the game it presses the cheapest upgrade it can afford, takes the boost offers and taps
// the money cat while a rewarded video is ready, dismisses interstitials, taps a cat now and then,
// and at the win popup takes the tripled bonus when a video is ready or goes on. When the last
// world is done it opens the end popup from the map. While the loading canvas covers the screen
// it presses nothing, as a player could not. Benchmarks, soak runs and the window's demo mode
// play with it.

#include <cstdint>

#include "engine/handle.h"

namespace cc {

class GameManager;
class LocalAdsSdk;
class Runtime;

class Autoplay {
 public:
  /// Acts every `period` seconds of game time. [Limit: > 0]
  explicit Autoplay(float period = 0.5f) : period_(period) {}
  /// Looks at the scene once and acts; call once a frame (it keeps its own pace). With `ads`, an
  /// open interstitial is closed as a player would close it.
  void step(Runtime& runtime, LocalAdsSdk* ads = nullptr);

  uint64_t presses = 0;       ///< upgrade buttons and the title screen's play pressed
  uint64_t taps = 0;          ///< cats tapped
  uint64_t videosAsked = 0;   ///< offers taken and money cats tapped, the tripled bonus included
  uint64_t adsClosed = 0;     ///< interstitials dismissed
  /// Game seconds the bot lets pass after asking for a boost or money-cat video before it asks
  /// for the next one. 0 (headless): whenever one is ready. The window's demo waits, so a person
  /// watching sees the town between the test ads rather than one video after another. [>= 0]
  double videoGap = 0;

 private:
  bool takeOffers(Runtime& runtime, GameManager& gm);
  float period_;
  double next_ = 0;
  double nextVideo_ = 0;
  int round_ = 0;
  Ref<GameManager> decided_;  ///< the level whose win popup has been answered
  Ref<GameManager> teamTaken_;  ///< the level whose cat team has been asked for
};

}  // namespace cc
