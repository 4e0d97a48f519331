#pragma once
// Every key the game keeps in the preferences store, in one table: its type, the default its
// readers name ("fresh", what a new install reads) and the range a value read back is held to.
//
// The store is outside data: another tool, an old build or a damaged disk may have written any
// number under a key. A value read through `read()` is clamped to its key's range, with one
// warning line naming the key, the stored value and the value used, so nothing downstream adds to
// a money figure near overflow, divides by a zero hire time or picks a cat look that is not there.
// Money and counters stay far below the 32-bit limit, so a few sums of them never wrap; the
// game's own sums saturate at the same limits (`SaturatingAdd`).

#include <climits>
#include <string>
#include <string_view>

namespace cc::keys {

/// Most money (and money-like figures: bonuses, prices) the game holds. [Limit: 10^9, half the
/// 32-bit range, so money plus any one price or bonus cannot wrap]
inline constexpr int kMaxMoney = 1'000'000'000;
/// Most an upgrade level or price counter reaches. [Limit: 10^6; a price of counter × 1.9 × 20
/// stays below kMaxMoney]
inline constexpr int kMaxCount = 1'000'000;
/// Most ordinary cats, and separately carriers, one level brings in: both at the most, with the
/// money cat, still fit the town's crowd of 128 walking agents. A hire beyond it is refused.
/// [Limit: 60]
inline constexpr int kMaxCats = 60;
/// Largest house; the game's own houses stop growing at 245 units. [Limit: 100,000 units]
inline constexpr int kMaxHouse = 100'000;
/// Furthest map piece index kept; the map has a few dozen pieces and says "IMGS OVER!" past them.
inline constexpr int kMaxWorldIndex = 10'000;
/// Cat looks there are (0 to 15).
inline constexpr int kCatLooks = 16;
/// Worlds of the game; "current_world" = kWorlds means the game is finished.
inline constexpr int kWorlds = 3;

/// An int key. `read()` gives the stored value held to [min, max], or `fresh` when absent.
struct IntKey {
  std::string_view name;
  int fresh;
  int min = INT_MIN;
  int max = INT_MAX;

  int read() const { return read(fresh); }
  /// With another default, for the readers that name one (the map reads "world_index" with 1).
  int read(int def) const;
  void write(int value) const;
};

/// A float key. Non-finite values read as `fresh`; others are held to [min, max].
struct FloatKey {
  std::string_view name;
  float fresh;
  float min;
  float max;

  float read() const;
  void write(float value) const;
};

/// A string key.
struct StringKey {
  std::string_view name;
  std::string_view fresh;

  std::string read() const;
  void write(std::string_view value) const;
};

/// a + b held to [0, max]: the game's money and counter sums, which must never wrap. Either
/// operand may be negative (a price paid).
constexpr int SaturatingAdd(int a, int b, int max = kMaxMoney) {
  long long sum = static_cast<long long>(a) + b;
  return sum < 0 ? 0 : sum > max ? max : static_cast<int>(sum);
}

/// a × k held to [0, max], for the tripled bonuses. [Limit: k >= 0]
constexpr int SaturatingMultiply(int a, int k, int max = kMaxMoney) {
  long long product = static_cast<long long>(a) * k;
  return product < 0 ? 0 : product > max ? max : static_cast<int>(product);
}

// ---- The table. Who writes and who reads each key is said where it is used.

/// Save layout version; absent or at most 3 wipes the store at start, then 4 is written.
inline constexpr IntKey version{"version", 0};

// The level record (`GameManager::Save` writes these 17, `Load` reads them and "currentcat").
inline constexpr IntKey money{"money", 0, 0, kMaxMoney};
inline constexpr IntKey levelbonus{"levelbonus", 20, 0, kMaxMoney};
inline constexpr IntKey moneycatbonus{"moneycatbonus", 40, 0, kMaxMoney};
/// Ordinary cats owned, counting a hire already paid for.
inline constexpr IntKey cats{"cats", 1, 0, kMaxCats};
/// Carriers owned, counting a hire already paid for.
inline constexpr IntKey cat3{"cat3", 0, 0, kMaxCats};
inline constexpr IntKey speed{"speed", 1, 1, kMaxCount};
/// Level of BT3 (`cat3lvl`).
inline constexpr IntKey timelvl{"timelvl", 1, 1, kMaxCount};
/// Seconds a hire takes. [Limit: 0 to 600 s]
inline constexpr FloatKey time{"time", 3.0f, 0.0f, 600.0f};
/// Speed of an ordinary cat; only upgrades change it, so nothing below the fresh 0.2 is real.
inline constexpr FloatKey catSpeed{"catSpeed", 0.2f, 0.2f, 50.0f};
inline constexpr IntKey cats_price{"cats_price", 5, 1, kMaxMoney};
inline constexpr IntKey speed_price{"speed_price", 10, 1, kMaxMoney};
/// Price of BT3 (`cat3_price`).
inline constexpr IntKey time_price{"time_price", 100, 1, kMaxMoney};
inline constexpr IntKey house_full{"house_full", 25, 1, kMaxHouse};
inline constexpr IntKey house_units{"house_units", 0, 0, kMaxHouse};
inline constexpr IntKey bt1count{"bt1count", 2, 0, kMaxCount};
inline constexpr IntKey bt2count{"bt2count", 2, 0, kMaxCount};
inline constexpr IntKey bt3count{"bt3count", 3, 0, kMaxCount};
inline constexpr IntKey currentcat{"currentcat", 0, 0, kCatLooks - 1};

// The level's end and the bonus owed across the reload.
/// 1 = a level bonus is owed at the start of the next level.
inline constexpr IntKey bonus_free{"bonus_free", 0, 0, 1};
/// 1 = triple the owed level bonus (a tripling video was watched).
inline constexpr IntKey x3{"x3", 0, 0, 1};
/// Index of the next map piece; absent until the first house is complete. The map reads it with
/// default 1, every other reader with 0.
inline constexpr IntKey world_index{"world_index", 0, 0, kMaxWorldIndex};
/// The world being built; kWorlds once the game is finished.
inline constexpr IntKey current_world{"current_world", 0, 0, kWorlds};
inline constexpr IntKey balloon_index{"balloon_index", 1, 0, kMaxWorldIndex + 1};
/// 1 = the map panel was opened by the player during play.
inline constexpr IntKey mapbutton{"mapbutton", 1, 0, 1};

// The shell and the online services.
/// 1 = the shell covers the screen with its loading canvas at creation (a cold start).
inline constexpr IntKey loading{"loading", 1, 0, 1};
/// Rendering quality level, 0 (lowest) to 5.
inline constexpr IntKey QualityIndex{"QualityIndex", 5, 0, 5};
/// Present once the player has rated; only its presence is read.
inline constexpr IntKey UserRated{"UserRated", 0};
/// Daily gift: "" never claimed, "Standby" claimed, else the server time of day of the claim.
inline constexpr StringKey timer{"_timer", ""};
/// Daily gift: the server date of the last claim.
inline constexpr IntKey date{"_date", 0};
/// Daily gift button: 1 available, 0 counting down; written only.
inline constexpr IntKey videobutton{"videobutton", 0, 0, 1};

}  // namespace cc::keys
