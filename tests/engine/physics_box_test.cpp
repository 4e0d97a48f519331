// The trigger pass's box test against the same test written with Bullet's types: every trigger
// pair's enter, stay and exit rests on it, so the two must agree on every pair to the last bit, at
// the touching boundary too, for boxes turned about y (cats, cubes at rest), tilted cubes and any
// turn, and where centres are close enough for the pair to be taken as meeting without the full test.
#include <bullet/btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/physics_internal.h"

namespace cc {
namespace {

bool identity(const btMatrix3x3& m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
  return true;
}

// The separating-axis test (Ericson, 4.4.1) with Bullet's matrices, axis by axis.
bool reference(const btTransform& placeA, const btVector3& halfA, const btTransform& placeB,
               const btVector3& halfB) {
  const bool alignedA = identity(placeA.getBasis()), alignedB = identity(placeB.getBasis());
  const btScalar touch = detail::kTouchDistance;
  const btVector3 ea = halfA + btVector3(touch, touch, touch);
  const btVector3& eb = halfB;
  const btMatrix3x3& basisA = placeA.getBasis();
  const btMatrix3x3 r = alignedA   ? placeB.getBasis()
                        : alignedB ? basisA.transpose()
                                   : basisA.transposeTimes(placeB.getBasis());
  const btVector3 toB = placeB.getOrigin() - placeA.getOrigin();
  const btVector3 t = alignedA ? toB : toB * basisA;
  btScalar abs[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) abs[i][j] = std::abs(r[i][j]) + 1e-6f;
  for (int i = 0; i < 3; ++i)
    if (std::abs(t[i]) > ea[i] + eb[0] * abs[i][0] + eb[1] * abs[i][1] + eb[2] * abs[i][2]) return false;
  for (int j = 0; j < 3; ++j)
    if (std::abs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) >
        ea[0] * abs[0][j] + ea[1] * abs[1][j] + ea[2] * abs[2][j] + eb[j])
      return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const btScalar ra = ea[i1] * abs[i2][j] + ea[i2] * abs[i1][j];
      const btScalar rb = eb[j1] * abs[i][j2] + eb[j2] * abs[i][j1];
      if (std::abs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return false;
    }
  return true;
}

struct Box {
  btTransform place;
  btVector3 half;
};

detail::Entry entryOf(const Box& box) {
  detail::Entry e{};
  for (int i = 0; i < 3; ++i) e.half[i] = box.half[i];
  detail::placeEntry(e, box.place);
  return e;
}

std::string describe(const Box& a, const Box& b) {
  auto text = [](const Box& x) {
    const btQuaternion q = x.place.getRotation();
    const btVector3& o = x.place.getOrigin();
    char buf[200];
    std::snprintf(buf, sizeof buf, "at (%.9g %.9g %.9g) turned (%.9g %.9g %.9g %.9g) half (%.9g %.9g %.9g)",
                  o.x(), o.y(), o.z(), q.x(), q.y(), q.z(), q.w(), x.half.x(), x.half.y(), x.half.z());
    return std::string(buf);
  };
  return "a " + text(a) + ", b " + text(b);
}

TEST(PhysicsBoxTest, AgreesWithTheTestInBulletsTypesForEveryTurnAndAtTheBoundary) {
  const btVector3 up(0, 1, 0);
  const std::vector<btQuaternion> turns = {
      btQuaternion::getIdentity(),
      btQuaternion(up, 0.3f),                 // a cat walking
      btQuaternion(up, SIMD_HALF_PI),         // a quarter turn, its sines not quite 0 and 1
      btQuaternion(up, SIMD_PI),              // about
      btQuaternion(up, -2.2f),
      btQuaternion(up, 1e-4f),                // all but aligned
      btQuaternion(btVector3(1, 0, 0), 0.4f),  // a cube tipped over an edge
      btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI * 0.5f),
      btQuaternion(btVector3(1, 0, 1).normalized(), 0.05f),  // a cube settling, slightly tilted
      btQuaternion(btVector3(0.3f, 0.8f, -0.5f).normalized(), 2.0f),
  };
  const std::vector<btVector3> halves = {btVector3(0.015f, 0.015f, 0.015f),  // a cube, margin included
                                         btVector3(0.02f, 0.025f, 0.03f),    // a cat
                                         btVector3(1.5f, 0.5f, 1.5f)};       // ground
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const btVector3 origin(0.37f, 0.015f, -1.21f);
  int compared = 0, boundaries = 0;
  for (const btQuaternion& qa : turns)
    for (const btQuaternion& qb : turns)
      for (const btVector3& ha : halves)
        for (const btVector3& hb : halves)
          for (int sample = 0; sample < 6; ++sample) {
            btVector3 direction(unit(rng), unit(rng) * 0.5f, unit(rng));
            if (direction.length2() < 1e-6f) direction = btVector3(1, 0, 0);
            direction.normalize();
            const Box a{btTransform(qa, origin), ha};
            auto at = [&](float distance) { return Box{btTransform(qb, origin + direction * distance), hb}; };
            // The touching boundary along the direction, to within a float step, by halving.
            float in = 0, out = (ha.length() + hb.length()) * 2 + 0.01f;
            ASSERT_TRUE(reference(a.place, a.half, at(in).place, hb));
            ASSERT_FALSE(reference(a.place, a.half, at(out).place, hb));
            for (int k = 0; k < 60 && std::nextafter(in, out) != out; ++k) {
              const float mid = in + (out - in) / 2;
              (reference(a.place, a.half, at(mid).place, hb) ? in : out) = mid;
            }
            ++boundaries;
            // Each side of the boundary and spots inside and outside, in both orders.
            std::vector<float> distances = {in, out, std::nextafter(in, 0.0f), std::nextafter(out, 1e9f),
                                            in * 0.5f, out * 1.5f, 0.0f};
            // And across the band below the boundary, where the boxes' centres are close enough for
            // a pair to be taken as meeting without the fifteen axes, or not quite.
            for (int k = 0; k < 12; ++k) distances.push_back(in * (0.4f + 0.05f * static_cast<float>(k)));
            for (float d : distances) {
              const Box b = at(d);
              const detail::Entry ea = entryOf(a), eb = entryOf(b);
              ASSERT_EQ(detail::boxesMeet(ea, eb), reference(a.place, a.half, b.place, b.half))
                  << describe(a, b);
              ASSERT_EQ(detail::boxesMeet(eb, ea), reference(b.place, b.half, a.place, a.half))
                  << describe(b, a);
              compared += 2;
            }
          }
  EXPECT_EQ(boundaries, 10 * 10 * 3 * 3 * 6);
  EXPECT_GT(compared, 0);
}

// The products with an unturned basis are left out only where every coordinate is finite: there
// it changes no bit. Far out or not finite, a pair is decided by the full products as before (a
// zero times an infinity is not a zero).
TEST(PhysicsBoxTest, LeavesOutAnUnturnedBasisOnlyWhereEveryCoordinateIsFinite) {
  const btVector3 half(0.015f, 0.015f, 0.015f);
  auto entry = [&](const btQuaternion& turn, const btVector3& at) {
    return entryOf(Box{btTransform(turn, at), half});
  };
  const btQuaternion unturned = btQuaternion::getIdentity(), walking(btVector3(0, 1, 0), 0.3f);
  EXPECT_EQ(entry(unturned, btVector3(0.3f, 0, 1)).placing, detail::kIdentityBasis | detail::kFinitePlace);
  EXPECT_EQ(entry(walking, btVector3(0.3f, 0, 1)).placing, detail::kFinitePlace);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    btVector3 at;
  };
  const Case far[] = {{"infinite", btVector3(inf, 0, 0)},   {"minus infinite", btVector3(0, -inf, 0)},
                      {"not a number", btVector3(0, 0, nan)}, {"beyond 1e18 m", btVector3(3e18f, 0, 0)},
                      {"1e38 m", btVector3(0, 0, 1e38f)}};
  for (const Case& c : far) {
    const detail::Entry out = entry(unturned, c.at);
    EXPECT_EQ(out.placing & detail::kFinitePlace, 0) << c.name;
    for (const btQuaternion& turn : {unturned, walking})
      for (const btVector3& at : {btVector3(0, 0, 0), btVector3(-3e38f, 0, 0), c.at}) {
        const detail::Entry near = entry(turn, at);
        detail::Entry outFull = out, nearFull = near;
        outFull.placing &= static_cast<uint8_t>(~detail::kIdentityBasis);
        nearFull.placing &= static_cast<uint8_t>(~detail::kIdentityBasis);
        EXPECT_EQ(detail::boxesMeet(out, near), detail::boxesMeet(outFull, nearFull)) << c.name;
        EXPECT_EQ(detail::boxesMeet(near, out), detail::boxesMeet(nearFull, outFull)) << c.name;
      }
  }
}

}  // namespace
}  // namespace cc
