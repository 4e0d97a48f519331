#pragma once
// The physics world's grid of bodies by place, for the trigger pass (physics_triggers.cpp): the
// neighbours of a moving box in a few contiguous reads instead of a walk through Bullet's tree.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace cc::detail {

/// A body's `cell` while it has no entry in the grid.
inline constexpr uint32_t kNoGridCell = ~uint32_t{0};
/// Side of the smallest cells, in metres; each size class doubles it.
inline constexpr double kGridSide = 0.04;

/// The cells one body's last look in a `Grid` read, and what they were chosen from; kept by the
/// body between its looks.
struct NearCells {
  uint32_t made = ~uint32_t{0};  // the grid's number of cells then
  uint32_t used = 0;             // its levels with entries then
  uint32_t whole = 0;            // the levels read whole, not looked up by place
  uint32_t reached = 0;          // the levels with their four in `reach`, in order
  std::vector<int64_t> reach;    // x0, x1, z0, z1 of each level looked up by place
  std::vector<uint32_t> cells;
};

/// Bodies by place: a hashed grid over x and z for each size class (cell sides 4 cm, 8 cm, ...).
/// A body sits in the one cell of its class that holds the low corner of its bounds, so bounds that
/// reach a box can lie only in that box's cells or one cell lower.
///
/// `Entry` is what the grid stores by value: world bounds `float lo[3], hi[3]` (metres) and
/// `Body* body`, its owner. `Body` keeps where its entry sits: `uint32_t cell` (kNoGridCell when
/// it has none) and `pos`, which only the grid writes. One entry per body.
template <class Entry, class Body>
class Grid {
 public:
  static constexpr int kLevels = 16;  // 4 cm to 1.3 km; bounds wider than that share one cell
  static constexpr double kSide = kGridSide;
  static constexpr double kInverse = 1 / kSide;
  // Per level: halving a power of two is exact, so these agree with kInverse / 2^level.
  static constexpr std::array<double, kLevels> kInverses = [] {
    std::array<double, kLevels> inverses{};
    for (int level = 0; level < kLevels; ++level) inverses[level] = kInverse / double(uint32_t{1} << level);
    return inverses;
  }();

  /// The body's entry. [Limit: the body has one]
  Entry& at(const Body& body) { return cells_[body.cell].entries[body.pos]; }

  /// Stores the body's entry, replacing the one it had; moves it to the cell its bounds now name.
  void put(Body& body, const Entry& entry) {
    const uint64_t key = keyOf(entry);
    if (body.cell != kNoGridCell && cells_[body.cell].key == key) {
      cells_[body.cell].entries[body.pos] = entry;
      return;
    }
    remove(body);
    const uint32_t index = cellFor(key);
    Cell& cell = cells_[index];
    body.cell = index;
    body.pos = static_cast<uint32_t>(cell.entries.size());
    cell.entries.push_back(entry);
    if (cell.entries.size() == 1) held_[index / 64] |= uint64_t{1} << (index % 64);
    if (++count_[levelOf(key)] == 1) used_ |= uint32_t{1} << levelOf(key);
  }

  /// Drops the body's entry; a body without one is ignored.
  void remove(Body& body) {
    if (body.cell == kNoGridCell) return;
    Cell& cell = cells_[body.cell];
    if (body.pos + 1 != cell.entries.size()) {
      cell.entries[body.pos] = cell.entries.back();
      cell.entries[body.pos].body->pos = body.pos;
    }
    cell.entries.pop_back();
    if (cell.entries.empty()) held_[body.cell / 64] &= ~(uint64_t{1} << (body.cell % 64));
    if (--count_[levelOf(cell.key)] == 0) used_ &= ~(uint32_t{1} << levelOf(cell.key));
    body.cell = kNoGridCell;
  }

  /// Calls `visit` with every entry, in no order.
  template <class Visit>
  void forEach(Visit&& visit) {
    for (Cell& cell : cells_)
      for (Entry& e : cell.entries) visit(e);
  }

  /// Calls `visit` with every entry whose bounds meet `entry`'s (touching counts, and so does an
  /// axis where either side is not a number), itself included when stored. `visit` must not
  /// change the grid.
  template <class Visit>
  void near(const Entry& entry, Visit&& visit) {
    NearCells scratch;
    near(entry, scratch, visit);
  }

  /// The same, in the same order, reading the cells that `last` kept from the previous look of the
  /// same body while they are still the ones to read: the same levels hold entries, the bounds
  /// reach the same cells and no cell made since lies among them (cells are never dropped, and are
  /// made in order, so the ones made since are the last of them). Otherwise the cells are looked
  /// up again and kept in `last`.
  template <class Visit>
  void near(const Entry& entry, NearCells& last, Visit&& visit) {
    // Per level looked up by place: the reach in cells, x0, x1, z0, z1.
    std::array<int64_t, 4 * kLevels> reach;
    size_t n = 0;
    for (uint32_t levels = used_ & ~(uint32_t{1} << kLevels); levels; levels &= levels - 1) {
      const int level = std::countr_zero(levels);
      if (levelCells_[level].size() <= kFewCells) continue;
      const double side = kSide * double(uint32_t{1} << level);
      // In double: a box at the low edge of the reach must not round out of it.
      reach[n++] = coord(double{entry.lo[0]} - side, level);
      reach[n++] = coord(entry.hi[0], level);
      reach[n++] = coord(double{entry.lo[2]} - side, level);
      reach[n++] = coord(entry.hi[2], level);
    }
    bool same = last.used == used_ && last.reach.size() == n;
    for (size_t i = 0; same && i < n; ++i) same = reach[i] == last.reach[i];
    if (same && last.made != cells_.size()) same = noneMadeWithin(last);
    if (!same) choose(reach, last);
    // Of the cells kept, those that hold entries now, told by one bit each without a read of the
    // cell: about half of those a cat walking in a built level reads are empty.
    holding_.resize(last.cells.size());
    size_t held = 0;
    for (const uint32_t c : last.cells) {
      holding_[held] = c;
      held += held_[c / 64] >> (c % 64) & 1;
    }
    const Lanes lo = loadLanes(entry.lo), hi = loadLanes(entry.hi);
    // Lane 3 holds what follows lo and hi in an entry: against these no comparison holds.
    const Lanes selfLo = Lanes{lo[0], lo[1], lo[2], -kInfinity}, selfHi = Lanes{hi[0], hi[1], hi[2], kInfinity};
    // The cells lie all over the grid: each is asked of the memory two cells ahead and its entries
    // one ahead. The entries whose bounds meet are gathered first, without a branch on each (two
    // in five meet: a branch on it was mostly guessed wrong), then visited.
    const std::span<const uint32_t> cells(holding_.data(), held);
    size_t found = 0;
    for (size_t k = 0; k < cells.size(); ++k) {
      if (k + 2 < cells.size()) __builtin_prefetch(&cells_[cells[k + 2]]);
      if (k + 1 < cells.size()) {
        const std::vector<Entry>& next = cells_[cells[k + 1]].entries;
        ahead(next.data(), next.size() * sizeof(Entry));
      }
      // Through plain pointers: a pointer stored in `found_` might otherwise be the cell's own.
      std::vector<Entry>& inCell = cells_[cells[k]].entries;
      const size_t count = inCell.size();
      Entry* entries = inCell.data();
      if (found_.size() < found + count) found_.resize(2 * (found + count));
      Entry** out = found_.data() + found;
      size_t met = 0;
      for (size_t i = 0; i < count; ++i) {
        out[met] = entries + i;
        met += meets(selfLo, selfHi, entries[i]) ? 1 : 0;
      }
      found += met;
    }
    Entry* const* list = found_.data();
    for (size_t i = 0; i < found; ++i) visit(*list[i]);
  }

 private:
  using Lanes = float __attribute__((vector_size(16)));
  using LaneBits = int32_t __attribute__((vector_size(16)));
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();
  static_assert(offsetof(Entry, hi) + sizeof(Lanes) <= sizeof(Entry));
  // Three floats and whatever follows them in the entry.
  static Lanes loadLanes(const float* at) {
    Lanes v;
    __builtin_memcpy(&v, at, sizeof v);
    return v;
  }
  // Whether an entry's bounds meet lo and hi (lane 3 of which parts nothing). A comparison with a
  // number that is not one is false: such an axis never parts the boxes.
  static bool meets(Lanes lo, Lanes hi, const Entry& e) {
    const LaneBits apart = (lo > loadLanes(e.hi)) | (hi < loadLanes(e.lo));
#if defined(__SSE__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(apart)) == 0;
#else
    return (apart[0] | apart[1] | apart[2] | apart[3]) == 0;
#endif
  }
  // Asks for the first kAheadBytes of `bytes` at `from`, a line at a time.
  static void ahead(const void* from, size_t bytes) {
    const char* at = static_cast<const char*>(from);
    const char* end = at + std::min(bytes, kAheadBytes);
    for (; at < end; at += kLine) __builtin_prefetch(at);
  }

  static constexpr uint32_t kNone = ~uint32_t{0};
  static constexpr size_t kFewCells = 4;
  static constexpr size_t kLine = 64;           // bytes of a cache line
  static constexpr size_t kAheadBytes = 2048;  // of a cell's entries asked for ahead
  static constexpr int64_t kReach = int64_t{1} << 27;  // cells each way of the origin
  static constexpr uint64_t kCoordMask = (uint64_t{1} << 28) - 1;  // of a coordinate in a key

  // std::popcount is a library call on processors the build does not assume to count bits, and a
  // thousand walking cats ask it for every cell made near them.
  static uint32_t bitCount(uint32_t x) {
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    return (x * 0x01010101u) >> 24;
  }

  // Whether the cells made since `last` was chosen leave its choice as it is, so that choosing
  // again would give the same cells in the same order: each lies in a level looked up by place
  // (whose choice a bigger level keeps: it is read whole only while it has fewer cells than the
  // reach covers) and outside the reach there. A cat walking onto new ground makes a cell every
  // few steps, which used to send every body's look to the cell table again, a thousand cats'.
  bool noneMadeWithin(NearCells& last) const {
    constexpr size_t kFewMade = 64;  // past that, choosing again costs about as much
    if (last.made > cells_.size() || cells_.size() - last.made > kFewMade) return false;
    for (size_t c = last.made; c < cells_.size(); ++c) {
      const uint64_t key = cells_[c].key;
      const int level = levelOf(key);
      if (level == kLevels || (last.whole >> level & 1) || !(last.used >> level & 1)) return false;
      // This level's place in the reach: one group of four for every level looked up before it.
      const size_t at = 4 * static_cast<size_t>(bitCount(last.reached & ((uint32_t{1} << level) - 1)));
      const int64_t x = static_cast<int64_t>(key >> 28 & kCoordMask) - kReach;
      const int64_t z = static_cast<int64_t>(key & kCoordMask) - kReach;
      if (x >= last.reach[at] && x <= last.reach[at + 1] && z >= last.reach[at + 2] && z <= last.reach[at + 3])
        return false;
    }
    last.made = static_cast<uint32_t>(cells_.size());
    return true;
  }

  // The cells that hold what may meet a box reaching `reach` (as near() works it out), level by
  // level from the smallest.
  void choose(const std::array<int64_t, 4 * kLevels>& reach, NearCells& last) const {
    last.made = static_cast<uint32_t>(cells_.size());
    last.used = used_;
    last.whole = 0;
    last.reached = 0;
    last.cells.clear();
    size_t n = 0;
    for (uint32_t levels = used_ & ~(uint32_t{1} << kLevels); levels; levels &= levels - 1) {
      const int level = std::countr_zero(levels);
      const std::vector<uint32_t>& all = levelCells_[level];
      // A level of a few cells (the ground, the walls) is cheaper to read whole than to look up.
      if (all.size() <= kFewCells) {
        last.cells.insert(last.cells.end(), all.begin(), all.end());
        last.whole |= uint32_t{1} << level;
        continue;
      }
      const int64_t x0 = reach[n], x1 = reach[n + 1], z0 = reach[n + 2], z1 = reach[n + 3];
      n += 4;
      last.reached |= uint32_t{1} << level;
      if ((x1 - x0 + 1) * (z1 - z0 + 1) > static_cast<int64_t>(all.size())) {
        last.cells.insert(last.cells.end(), all.begin(), all.end());
        last.whole |= uint32_t{1} << level;
        continue;
      }
      for (int64_t x = x0; x <= x1; ++x)
        for (int64_t z = z0; z <= z1; ++z)
          if (const uint32_t index = find(pack(level, x, z)); index != kNone) last.cells.push_back(index);
    }
    if (used_ >> kLevels & 1) last.cells.push_back(find(pack(kLevels, 0, 0)));
    last.reach.assign(reach.begin(), reach.begin() + static_cast<std::ptrdiff_t>(n));
  }

  struct Cell {
    uint64_t key;
    std::vector<Entry> entries;
  };

  // Monotonic in v, which is all that placing and looking need to agree. The floor of c, clamped
  // to the reach: c within it truncates exactly, and one less where that rounded up (std::floor
  // is a library call on processors without SSE4.1, and a thousand walking cats ask ten a step).
  static int64_t coord(double v, int level) {
    const double c = v * kInverses[static_cast<size_t>(level)];
    if (!(c > static_cast<double>(-kReach))) return -kReach;  // NaN too
    if (!(c < static_cast<double>(kReach - 1))) return kReach - 1;
    const auto whole = static_cast<int64_t>(c);
    return whole - (c < static_cast<double>(whole) ? 1 : 0);
  }
  static uint64_t pack(int level, int64_t x, int64_t z) {
    return uint64_t(level) << 56 | uint64_t(x + kReach) << 28 | uint64_t(z + kReach);
  }
  static int levelOf(uint64_t key) { return static_cast<int>(key >> 56); }
  static uint64_t keyOf(const Entry& e) {
    const double extent = std::max(double{e.hi[0]} - e.lo[0], double{e.hi[2]} - e.lo[2]);
    double side = kSide;
    for (int level = 0; level < kLevels; ++level, side *= 2)
      if (extent <= side) return pack(level, coord(e.lo[0], level), coord(e.lo[2], level));
    return pack(kLevels, 0, 0);
  }
  size_t slotOf(uint64_t key) const { return (key * 0x9E3779B97F4A7C15ull) >> (64 - bits_); }

  uint32_t find(uint64_t key) const {
    for (size_t s = slotOf(key);; s = (s + 1) & (table_.size() - 1)) {
      const Slot& slot = table_[s];
      if (slot.index == kNone || slot.key == key) return slot.index;
    }
  }

  uint32_t cellFor(uint64_t key) {
    if (const uint32_t index = find(key); index != kNone) return index;
    const auto index = static_cast<uint32_t>(cells_.size());
    cells_.push_back({key, {}});
    if (index % 64 == 0) held_.push_back(0);
    levelCells_[levelOf(key)].push_back(index);
    if (cells_.size() * 2 > table_.size()) {
      ++bits_;
      table_.assign(size_t{1} << bits_, Slot{});
      for (uint32_t i = 0; i < cells_.size(); ++i) {
        size_t s = slotOf(cells_[i].key);
        while (table_[s].index != kNone) s = (s + 1) & (table_.size() - 1);
        table_[s] = {cells_[i].key, i};
      }
    } else {
      size_t s = slotOf(key);
      while (table_[s].index != kNone) s = (s + 1) & (table_.size() - 1);
      table_[s] = {key, index};
    }
    return index;
  }

  // Cells are kept once made, empty or not: the places bodies go are few.
  std::vector<Cell> cells_;
  std::vector<uint32_t> levelCells_[kLevels + 1];
  int count_[kLevels + 1] = {};  // entries per level
  uint32_t used_ = 0;            // the levels with entries
  int bits_ = 6;
  // Open addressing over the cells, each slot with its cell's key, so that a look-up reads the
  // table alone: the cells a look chooses are read only while they hold entries.
  struct Slot {
    uint64_t key = 0;
    uint32_t index = kNone;
  };
  std::vector<Slot> table_ = std::vector<Slot>(size_t{1} << 6);
  std::vector<uint64_t> held_;     // a bit for each cell, set while it holds entries
  std::vector<uint32_t> holding_;  // scratch of a look: the cells kept that hold entries
  std::vector<Entry*> found_;      // scratch of a look: the entries to visit, in order
};

}  // namespace cc::detail
