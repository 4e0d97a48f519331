#pragma once
// What a watched rewarded video pays. The number travels from the offer that asked for the video,
// through the shell and the ad manager, to the reward paid when the SDK says the video was
// watched; it is also sent to analytics as "item", so the numbers never change.

namespace cc {

enum class RewardItem : int {
  TripledBonus = 0,   ///< the win popup's and the continue panel's offer; paid at the next level
  DoubleProfit = 1,   ///< 30 s in which every delivery pays 5 more
  MoneyCatBonus = 2,  ///< the tapped money cat's bonus
  CatTeam = 3,        ///< ten extra fast cats
  DoubleSpeed = 4,    ///< 20 s in which every listed cat walks at speed 1
};

/// The number of an item, as the SDK's callers and the analytics event carry it.
constexpr int toInt(RewardItem item) { return static_cast<int>(item); }

}  // namespace cc
