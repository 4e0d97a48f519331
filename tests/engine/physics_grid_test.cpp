#include "engine/physics_grid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <set>
#include <vector>

namespace cc {
namespace {

struct GridBody {
  uint32_t cell = detail::kNoGridCell, pos = 0;
  int id = 0;
};

struct GridEntry {
  float lo[3], hi[3];
  GridBody* body;
};

using BodyGrid = detail::Grid<GridEntry, GridBody>;

GridEntry box(GridBody& body, std::array<float, 3> lo, std::array<float, 3> hi) {
  return {{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, &body};
}

bool meet(const GridEntry& a, const GridEntry& b) {
  for (int i = 0; i < 3; ++i)
    if (a.hi[i] < b.lo[i] || b.hi[i] < a.lo[i]) return false;
  return true;
}

std::set<int> near(BodyGrid& grid, const GridEntry& entry) {
  std::set<int> ids;
  grid.near(entry, [&](GridEntry& e) { ids.insert(e.body->id); });
  return ids;
}

// The trigger pass trusts near() to miss nothing (a pair it leaves out never gets its enter call)
// and to hand out nothing else (it tests no bounds of its own). Boxes from a cube's size to past
// the grid's largest class, around and far from the origin.
TEST(PhysicsGrid, NearFindsExactlyTheEntriesWhoseBoundsMeet) {
  std::mt19937 rng(7);
  // Dense enough that a small box's neighbours are looked up cell by cell, not read as a level.
  std::uniform_real_distribution<float> place(-1.5f, 1.5f);
  const float sizes[] = {0.01f, 0.03f, 0.03f, 0.04f, 0.05f, 0.1f, 0.3f, 2.0f, 4000.0f};
  std::uniform_int_distribution<size_t> pick(0, std::size(sizes) - 1);
  std::deque<GridBody> bodies;
  std::vector<GridEntry> entries;
  BodyGrid grid;
  for (int i = 0; i < 1500; ++i) {
    GridBody& body = bodies.emplace_back();
    body.id = i;
    const float x = place(rng), y = place(rng), z = place(rng);
    const float w = sizes[pick(rng)], d = sizes[pick(rng)];
    entries.push_back(box(body, {x, y, z}, {x + w, y + 0.1f, z + d}));
    grid.put(body, entries.back());
  }
  for (const GridEntry& query : entries) {
    std::set<int> meeting;
    for (const GridEntry& other : entries)
      if (meet(query, other)) meeting.insert(other.body->id);
    EXPECT_EQ(near(grid, query), meeting) << "around " << query.body->id;
  }
}

// Touching counts, and bounds that are not numbers part nothing on their axis: the trigger pass
// leaves such a pair to the box test, as it always did.
TEST(PhysicsGrid, NearCountsTouchingAndAxesThatAreNotNumbers) {
  BodyGrid grid;
  std::array<GridBody, 4> bodies{};
  for (int i = 0; i < 4; ++i) bodies[i].id = i;
  const float nan = std::nanf("");
  grid.put(bodies[0], box(bodies[0], {0, 0, 0}, {0.02f, 0.02f, 0.02f}));
  grid.put(bodies[1], box(bodies[1], {0.02f, 0, 0}, {0.04f, 0.02f, 0.02f}));     // touches on x
  grid.put(bodies[2], box(bodies[2], {0, nan, 0}, {0.02f, nan, 0.02f}));          // y unknown
  grid.put(bodies[3], box(bodies[3], {0.0201f, 0, 0}, {0.04f, 0.02f, 0.02f}));  // just apart
  EXPECT_EQ(near(grid, grid.at(bodies[0])), (std::set<int>{0, 1, 2}));
  EXPECT_EQ(near(grid, grid.at(bodies[3])), (std::set<int>{1, 3}));
}

// near() never hands out an entry that was removed or one at the place it left.
TEST(PhysicsGrid, PutMovesAnEntryAndRemoveDropsIt) {
  BodyGrid grid;
  std::array<GridBody, 12> bodies{};
  for (int i = 0; i < 12; ++i) {
    bodies[i].id = i;
    const float x = 0.5f * i;  // twelve cells of the smallest class, in a row
    grid.put(bodies[i], box(bodies[i], {x, 0, 0}, {x + 0.02f, 0.02f, 0.02f}));
  }
  const GridEntry start = box(bodies[0], {0, 0, 0}, {0.02f, 0.02f, 0.02f});
  EXPECT_TRUE(near(grid, start).count(0));
  EXPECT_FALSE(near(grid, start).count(11));

  // Moved next to the first: found there, its entry replaced.
  grid.put(bodies[11], box(bodies[11], {0.01f, 0, 0}, {0.03f, 0.02f, 0.02f}));
  EXPECT_TRUE(near(grid, start).count(11));
  EXPECT_FLOAT_EQ(grid.at(bodies[11]).lo[0], 0.01f);

  // Removing the first of a shared cell moves the other into its place; it stays readable.
  grid.remove(bodies[0]);
  EXPECT_EQ(bodies[0].cell, detail::kNoGridCell);
  EXPECT_FALSE(near(grid, start).count(0));
  EXPECT_TRUE(near(grid, start).count(11));
  EXPECT_EQ(grid.at(bodies[11]).body, &bodies[11]);
  grid.remove(bodies[0]);  // twice is harmless

  std::set<int> all;
  grid.forEach([&](GridEntry& e) { all.insert(e.body->id); });
  EXPECT_EQ(all.size(), 11u);
  EXPECT_FALSE(all.count(0));
}

// A look that reuses the cells of the body's previous look must visit exactly what a fresh look
// visits, in the same order (the order of the trigger calls hangs on it), while the body walks
// across cells, new cells are made around it, at the edge of its reach and far from it, and a
// level empties and fills again.
TEST(PhysicsGrid, ReusedCellsVisitWhatAFreshLookVisitsInItsOrder) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> place(-0.6f, 0.6f);
  std::deque<GridBody> bodies;
  BodyGrid grid;
  auto add = [&](float x, float z, float side) {
    GridBody& body = bodies.emplace_back();
    body.id = static_cast<int>(bodies.size());
    grid.put(body, box(body, {x, 0, z}, {x + side, side, z + side}));
    return &body;
  };
  for (int i = 0; i < 600; ++i) add(place(rng), place(rng), 0.03f);  // cubes
  add(-5, -5, 10);                                                    // the ground, one big cell
  GridBody* wall = nullptr;
  detail::NearCells kept;
  auto visits = [&](const GridEntry& query, detail::NearCells& cells) {
    std::vector<int> ids;
    grid.near(query, cells, [&](GridEntry& e) { ids.push_back(e.body->id); });
    return ids;
  };
  for (int step = 0; step < 400; ++step) {
    // A cat's box walking a circle at 4 mm a step.
    const float a = static_cast<float>(step) * 0.02f;
    const float x = 0.4f * std::cos(a), z = 0.4f * std::sin(a);
    const GridEntry query = {{x, 0, z}, {x + 0.06f, 0.08f, z + 0.12f}, nullptr};
    if (step % 37 == 5) add(x + 0.05f, z, 0.03f);  // a cube dropped where it walks: maybe a new cell
    // Cubes and bigger boxes landing all over, most in new cells out of its reach, some in it.
    if (step % 3 == 1) add(place(rng) * 3, place(rng) * 3, step % 2 ? 0.03f : 0.1f);
    if (step % 11 == 2) add(x + 0.07f + 0.01f * static_cast<float>(step % 5), z - 0.05f, 0.03f);
    if (step == 100) wall = add(0.2f, 0.2f, 0.5f);  // a level that had nothing
    if (step == 200) grid.remove(*wall);
    if (step == 300) grid.put(*wall, box(*wall, {0, 0, 0}, {0.5f, 0.5f, 0.5f}));
    detail::NearCells fresh;
    ASSERT_EQ(visits(query, kept), visits(query, fresh)) << "step " << step;
  }
}

// Bounds that are not numbers or lie beyond the grid's reach clamp to its edge cells: stored,
// found from where they are, and no trouble for the bodies in town.
TEST(PhysicsGrid, BoundsOutsideTheReachStayAtTheEdge) {
  BodyGrid grid;
  GridBody far, nan, home;
  far.id = 1;
  nan.id = 2;
  home.id = 3;
  grid.put(far, box(far, {1e12f, 0, 1e12f}, {1e12f, 0, 1e12f}));
  const float notANumber = std::nanf("");
  grid.put(nan, box(nan, {notANumber, 0, notANumber}, {notANumber, 0, notANumber}));
  grid.put(home, box(home, {0, 0, 0}, {0.02f, 0.02f, 0.02f}));
  EXPECT_TRUE(near(grid, grid.at(home)).count(3));
  EXPECT_TRUE(near(grid, grid.at(far)).count(1));
  EXPECT_TRUE(near(grid, grid.at(nan)).count(2));
}

}  // namespace
}  // namespace cc
