#include "engine/physics_internal.h"

#include <bullet/btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace cc {

namespace {

btVector3 halfExtents(const btCollisionObject& object) {
  return static_cast<const btBoxShape*>(object.getCollisionShape())->getHalfExtentsWithMargin();
}

// Spreads the bits of a 32-bit number over the even bits of a 64-bit one (Morton order).
size_t slotOf(int uid, size_t mask) { return (static_cast<uint32_t>(uid) * 0x9E3779B1u) & mask; }

uint64_t spread(uint32_t v) {
  uint64_t x = v;
  x = (x | x << 16) & 0x0000FFFF0000FFFFull;
  x = (x | x << 8) & 0x00FF00FF00FF00FFull;
  x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | x << 2) & 0x3333333333333333ull;
  x = (x | x << 1) & 0x5555555555555555ull;
  return x;
}

// Four floats in one register, as GCC and Clang have them: each operation is the scalar one lane
// by lane, so a sum made with them is the same to the last bit as the same sum made float by float.
using Lanes = float __attribute__((vector_size(16)));
using LaneBits = int32_t __attribute__((vector_size(16)));

// Three floats of an entry and, in the fourth lane, whatever follows them there: only the first
// three lanes of a result are ever read.
template <size_t kOffset>
Lanes lanesAt(const Entry& e) {
  static_assert(kOffset + sizeof(Lanes) <= sizeof(Entry));
  Lanes v;
  __builtin_memcpy(&v, reinterpret_cast<const char*>(&e) + kOffset, sizeof v);
  return v;
}
Lanes magnitude(Lanes v) { return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(v) & 0x7fffffff); }
bool any3(LaneBits m) { return (m[0] | m[1] | m[2]) != 0; }
// v[i] in every lane, kept in the registers.
Lanes splat(Lanes v, int i) {
  switch (i) {
    case 0: return __builtin_shufflevector(v, v, 0, 0, 0, 0);
    case 1: return __builtin_shufflevector(v, v, 1, 1, 1, 1);
    default: return __builtin_shufflevector(v, v, 2, 2, 2, 2);
  }
}
// v[(j + 1) % 3] and v[(j + 2) % 3] in lane j.
Lanes turned1(Lanes v) { return __builtin_shufflevector(v, v, 1, 2, 0, 3); }
Lanes turned2(Lanes v) { return __builtin_shufflevector(v, v, 2, 0, 1, 3); }

// Of the square of the reach within which two boxes surely meet: (0.999)².
constexpr float kSureShare = 0.998001f;

Lanes least(Lanes v) {
  const Lanes m = v < turned1(v) ? v : turned1(v);
  return m < turned2(v) ? m : turned2(v);
}

// Whether the ball inside b (its smallest half extent about its centre, `t` in a's frame) reaches
// into a's box (half extents `ea`): then the boxes share a point, no axis can part them, and the
// full test says they meet. The last thousandth of the reach is left to the full test, so that
// float rounding, far smaller (and below the 1e-6 that each |r_ij| gains there), never decides it.
// Either way round, a cat's box settles nearly all of the cubes under it here, without the fifteen
// axes.
bool surelyMeet(Lanes t, Lanes ea, Lanes eb) {
  const Lanes out = magnitude(t) - ea;
  const Lanes beyond = out > 0.0f ? out : Lanes{0.0f, 0.0f, 0.0f, 0.0f};
  const Lanes square = beyond * beyond;
  const Lanes reach = least(eb);
  // NaN anywhere fails the comparison: the full test decides.
  return square[0] + square[1] + square[2] < reach[0] * reach[0] * kSureShare;
}

}  // namespace

void detail::placeEntry(Entry& entry, const btTransform& place) {
  const btMatrix3x3& m = place.getBasis();
  bool identity = true, finite = true;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      entry.basis[i][j] = m[i][j];
      identity = identity && m[i][j] == (i == j ? 1.0f : 0.0f);
      finite = finite && std::isfinite(m[i][j]);
    }
  constexpr float kFar = 1e18f;  // metres: two such origins' difference stays finite
  for (int i = 0; i < 3; ++i) {
    entry.origin[i] = place.getOrigin()[i];
    finite = finite && std::abs(entry.origin[i]) < kFar;
  }
  entry.placing = static_cast<uint8_t>((identity ? kIdentityBasis : 0) | (finite ? kFinitePlace : 0));
}

namespace {

// Which basis of a pair is exactly the identity, where every coordinate is finite: its products
// are left out (see boxesMeet).
enum class Aligned { Neither, A, B };

// Rows as columns: lane j of out[i] is lane i of m[j].
[[gnu::always_inline]] inline void transpose(Lanes m0, Lanes m1, Lanes m2, Lanes out[3]) {
  const Lanes low = __builtin_shufflevector(m0, m1, 0, 4, 1, 5);   // m00 m10 m01 m11
  const Lanes high = __builtin_shufflevector(m0, m1, 2, 6, 3, 7);  // m02 m12
  out[0] = __builtin_shufflevector(low, m2, 0, 1, 4, 3);
  out[1] = __builtin_shufflevector(low, m2, 2, 3, 5, 3);
  out[2] = __builtin_shufflevector(high, m2, 0, 1, 6, 3);
}

template <Aligned kAligned>
[[gnu::always_inline]] inline bool meetAs(const Entry& a, const Entry& b) {
  const Lanes ea = lanesAt<offsetof(Entry, half)>(a) + kTouchDistance;
  const Lanes eb = lanesAt<offsetof(Entry, half)>(b);
  const Lanes toB = lanesAt<offsetof(Entry, origin)>(b) - lanesAt<offsetof(Entry, origin)>(a);
  const Lanes A[3] = {lanesAt<offsetof(Entry, basis)>(a), lanesAt<offsetof(Entry, basis) + 12>(a),
                      lanesAt<offsetof(Entry, basis) + 24>(a)};
  // t = toB·A, where b's centre lies in a's frame.
  Lanes t = toB;
  if constexpr (kAligned != Aligned::A) t = A[0] * splat(toB, 0) + A[1] * splat(toB, 1) + A[2] * splat(toB, 2);
  if (surelyMeet(t, ea, eb)) return true;
  const Lanes B[3] = {lanesAt<offsetof(Entry, basis)>(b), lanesAt<offsetof(Entry, basis) + 12>(b),
                      lanesAt<offsetof(Entry, basis) + 24>(b)};
  // And the ball inside a reaching into b: a's centre in b's frame, its sign aside.
  Lanes u = toB;
  if constexpr (kAligned != Aligned::B) u = B[0] * splat(toB, 0) + B[1] * splat(toB, 1) + B[2] * splat(toB, 2);
  if (surelyMeet(u, eb, ea)) return true;
  // r = Aᵀ·B, b's axes in a's frame (r_ij = Σ_k A_ki·B_kj), by rows, and by columns (lane k of
  // column[i] is r_ki), each element summed over k in order.
  Lanes r[3], abs[3], column[3];
  if constexpr (kAligned == Aligned::A) {
    for (int i = 0; i < 3; ++i) r[i] = B[i];
    transpose(B[0], B[1], B[2], column);
  } else if constexpr (kAligned == Aligned::B) {
    transpose(A[0], A[1], A[2], r);
    for (int i = 0; i < 3; ++i) column[i] = A[i];
  } else {
    for (int i = 0; i < 3; ++i) {
      r[i] = splat(A[0], i) * B[0] + splat(A[1], i) * B[1] + splat(A[2], i) * B[2];
      column[i] = A[0] * splat(B[0], i) + A[1] * splat(B[1], i) + A[2] * splat(B[2], i);
    }
  }
  for (int i = 0; i < 3; ++i) {
    abs[i] = magnitude(r[i]) + 1e-6f;  // parallel edges stay robust
    column[i] = magnitude(column[i]) + 1e-6f;
  }
  // a's faces, lane i: |t_i| > ea_i + Σ_j eb_j·|r_ij|, summed over j in order.
  LaneBits apart =
      magnitude(t) > ea + splat(eb, 0) * column[0] + splat(eb, 1) * column[1] + splat(eb, 2) * column[2];
  // b's faces, lane j: |Σ_i t_i·r_ij| > Σ_i ea_i·|r_ij| + eb_j.
  apart |= magnitude(splat(t, 0) * r[0] + splat(t, 1) * r[1] + splat(t, 2) * r[2]) >
           splat(ea, 0) * abs[0] + splat(ea, 1) * abs[1] + splat(ea, 2) * abs[2] + eb;
  // Boxes whose faces do not part them mostly overlap; the edge axes rarely part what is left.
  if (any3(apart)) return false;
  // Edges, lane j: a's axis i crossed with b's axis j.
  const Lanes eb1 = turned1(eb), eb2 = turned2(eb);
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    const Lanes ra = splat(ea, i1) * abs[i2] + splat(ea, i2) * abs[i1];
    const Lanes rb = eb1 * turned2(abs[i]) + eb2 * turned1(abs[i]);
    apart |= magnitude(splat(t, i2) * r[i1] - splat(t, i1) * r[i2]) > ra + rb;
  }
  return !any3(apart);
}

}  // namespace

// The separating-axis test (Ericson, Real-Time Collision Detection, 4.4.1). A trigger needs only
// this, not Bullet's contact points. Every axis's sums are made in the order Bullet's matrix
// products make them, three axes at a time, so the outcome is that of the test written with
// Bullet's types to the last bit (tests/engine/physics_box_test.cpp compares them). That test skips
// the products with a basis that is the identity, and so does this one where every coordinate is
// finite: there skipping them changes no bit of the outcome (1·x + 0·y + 0·z is x, and a zero's
// sign is lost in the magnitudes). Cubes put down unturned, three in four of a walking cat's
// neighbours in the stress scene, spare the products with their basis.
bool detail::boxesMeet(const Entry& a, const Entry& b) {
  if (a.placing & b.placing & kFinitePlace) {
    if (a.placing & kIdentityBasis) return meetAs<Aligned::A>(a, b);
    if (b.placing & kIdentityBasis) return meetAs<Aligned::B>(a, b);
  }
  return meetAs<Aligned::Neither>(a, b);
}

// --- Trigger pairs

void PhysicsWorld::Impl::mirror(Body& body) {
  const btRigidBody& object = *body.object;
  const btBroadphaseProxy& proxy = *object.getBroadphaseHandle();
  Entry entry;
  for (int i = 0; i < 3; ++i) {
    entry.lo[i] = proxy.m_aabbMin[i];
    entry.hi[i] = proxy.m_aabbMax[i];
  }
  const btVector3 half = halfExtents(object);
  for (int i = 0; i < 3; ++i) entry.half[i] = half[i];
  entry.uid = body.uid;
  entry.group = object.getUserIndex2();
  entry.scanPass = 0;
  entry.scanIndex = 0;
  entry.trigger = !object.hasContactResponse();
  entry.dynamic = dynamic(&object);
  placeEntry(entry, object.getWorldTransform());
  entry.body = &body;
  entry.collider = body.collider;
  entry.part = body.kind == Body::Kind::Part;
  grid.put(body, entry);
}

// Each awake body looks at the boxes around its own in the grid; a pair of two awake bodies is
// told by the one whose turn comes first. A pair none of whose bodies is awake is not looked at
// and keeps its state. Turns go along a curve through the ground (Morton order of 4 cm cells),
// so that neighbours, who share most of the cubes they stand on, come one after the other: their
// calls then find those cubes in the cache, which took a fifth off the step of 1,000 cats on
// 10,000 cubes.
void PhysicsWorld::Impl::findTriggers() {
  ++pass;
  nearTriggers = 0;
  // The same bodies awake, in the same places of the awake list, as at the last pass: its order is
  // where this one starts, so that cats that walked on keep nearly all of it.
  const bool again = turnsEdits == awakeEdits && turns.size() == awake.size();
  if (!again) turns.clear();
  turnKeys.resize(awake.size());
  for (size_t i = 0; i < awake.size(); ++i) {
    Body* body = awake[i];
    mirror(*body);
    const Entry& entry = grid.at(*body);
    // The floor of v / 4 cm within ±2e9, offset by 2^31, as an unsigned number: a truncation one
    // less where that rounded up, since std::floor is a library call on processors without SSE4.1.
    auto cell = [](float v) -> uint32_t {
      const double c = std::clamp(double{v} / detail::kGridSide, -2e9, 2e9);
      if (c != c) return 0;  // NaN
      const auto whole = static_cast<int64_t>(c);
      return static_cast<uint32_t>(whole - (c < static_cast<double>(whole) ? 1 : 0) + (int64_t{1} << 31));
    };
    const uint64_t key = spread(cell(entry.lo[0])) | spread(cell(entry.lo[2])) << 1;
    if (again)
      turnKeys[i] = key;
    else
      turns.emplace_back(key, body);
  }
  // Ties by place in the awake list: the same turns every run. Every two bodies are in one order by
  // both, so sorting the last order again (by insertion: it moves a cat that changed cells a place
  // or two) gives what sorting the awake list does.
  auto before = [](const std::pair<uint64_t, Body*>& l, const std::pair<uint64_t, Body*>& r) {
    return l.first < r.first || (l.first == r.first && l.second->awakeSlot < r.second->awakeSlot);
  };
  if (again) {
    for (auto& turnOf : turns) turnOf.first = turnKeys[turnOf.second->awakeSlot];
    for (size_t i = 1; i < turns.size(); ++i) {
      const std::pair<uint64_t, Body*> moving = turns[i];
      size_t j = i;
      for (; j > 0 && before(moving, turns[j - 1]); --j) turns[j] = turns[j - 1];
      turns[j] = moving;
    }
  } else {
    std::sort(turns.begin(), turns.end(), before);
  }
  turnsEdits = awakeEdits;
  for (size_t i = 0; i < turns.size(); ++i) {
    Entry& entry = grid.at(*turns[i].second);
    entry.scanPass = pass;
    entry.scanIndex = static_cast<uint32_t>(i);
  }
  // The next bodies' links and cells are asked of the memory a turn or two before theirs.
  for (size_t i = 0; i < turns.size(); ++i) {
    if (i + 2 < turns.size()) __builtin_prefetch(turns[i + 2].second);
    if (i + 1 < turns.size()) {
      const Body& next = *turns[i + 1].second;
      __builtin_prefetch(next.links.data());
      __builtin_prefetch(next.nearCells.cells.data());
      __builtin_prefetch(next.nearCells.reach.data());
    }
    scan(*turns[i].second);
  }
}

void PhysicsWorld::Impl::scan(Body& body) {
  Entry& self = grid.at(body);
  if (++turn == 0) {  // after four billion turns: no old mark may pass for new
    for (LinkSlot& slot : linked) slot.turn = 0;
    turn = 1;
  }
  scanning = &body;
  // At most half full, so that a search ends at an empty slot soon.
  const size_t slots = std::bit_ceil(std::max<size_t>(16, body.links.size() * 2));
  // Grown with its marks cleared: an old turn of a bigger table must not pass for this one.
  if (linked.size() < slots) linked.assign(slots, LinkSlot{0, 0, 0});
  linkMask = slots - 1;
  for (size_t i = 0; i < body.links.size(); ++i) {
    size_t s = slotOf(body.links[i].uid, linkMask);
    while (linked[s].turn == turn) s = (s + 1) & linkMask;
    linked[s] = {turn, body.links[i].uid, static_cast<uint32_t>(i)};
  }
  met.clear();
  grid.near(self, body.nearCells, [&](Entry& other) {
    if (other.uid != self.uid) meet(self, other);
  });
  // Linked after the look, so that the links keep their places during it; the other sides' ends
  // asked for first, as below.
  for (const Body* other : met) __builtin_prefetch(&other->links);
  for (const Body* other : met) __builtin_prefetch(other->links.data() + other->links.size());
  for (Body* other : met) link(body, *other);
  // Those not found again have ended; when the other side had the earlier turn it has ended them.
  // Backwards: unlinking swaps the last link, looked at already, into this place, so the places
  // to end are known before the first is. The other sides' links, which unlinking reads, lie all
  // over: they are asked of the memory first, their bodies and then the links themselves (a cat
  // walking over cubes ends about four pairs a step, and waited for each of those reads in turn).
  ended.clear();
  for (size_t i = body.links.size(); i-- > 0;) {
    if (body.links[i].seen == pass) continue;
    ended.push_back(i);
    __builtin_prefetch(&body.links[i].other->links);
  }
  for (const size_t i : ended) __builtin_prefetch(body.links[i].other->links.data() + body.links[i].back);
  for (const size_t i : ended) {
    const Body::Link& link = body.links[i];
    Entry& other = grid.at(*link.other);
    record(Call::TriggerExit, body.uid < link.uid ? self : other, body.uid < link.uid ? other : self);
    unlink(body, i);
  }
}

// The scanning body's link to the body of `uid`, or null when they are not linked.
Body::Link* PhysicsWorld::Impl::linkTo(int uid) {
  for (size_t s = slotOf(uid, linkMask);; s = (s + 1) & linkMask) {
    const LinkSlot& slot = linked[s];
    if (slot.turn != turn) return nullptr;
    if (slot.uid == uid) return &scanning->links[slot.link];
  }
}

// Inlined into the look: it is made for every pair whose bounds meet, 75 for each walking cat.
[[gnu::always_inline]] inline void PhysicsWorld::Impl::meet(Entry& self, Entry& other) {
  if (self.group != 0 && self.group == other.group) return;
  if (!self.trigger && !other.trigger) return;
  // Both awake: the earlier turn has told and linked what overlaps, on the same boxes.
  if (other.scanPass == pass && other.scanIndex < self.scanIndex) {
    if (Body::Link* link = linkTo(other.uid)) link->seen = pass;
    return;
  }
  ++nearTriggers;
  // The side made first is `a`, as Bullet orders its pairs.
  const bool first = self.uid < other.uid;
  const Entry& a = first ? self : other;
  const Entry& b = first ? other : self;
  if (!boxesMeet(a, b)) return;
  if (Body::Link* link = linkTo(other.uid)) {
    link->seen = pass;
  } else {
    met.push_back(other.body);
    record(Call::TriggerEnter, a, b);
  }
  record(Call::TriggerStay, a, b);
}

void PhysicsWorld::Impl::link(Body& a, Body& b) {
  a.links.push_back({b.uid, pass, &b, static_cast<uint32_t>(b.links.size())});
  b.links.push_back({a.uid, pass, &a, static_cast<uint32_t>(a.links.size() - 1)});
  links += 2;
}

// Swaps the last link into the place of the one dropped, on both sides: a walk backwards over
// the links may unlink as it goes.
void PhysicsWorld::Impl::unlink(Body& body, size_t link) {
  auto drop = [](Body& from, size_t i) {
    if (i + 1 != from.links.size()) {
      Body::Link& moved = from.links[i] = from.links.back();
      moved.other->links[moved.back].back = static_cast<uint32_t>(i);
    }
    from.links.pop_back();
  };
  Body& other = *body.links[link].other;
  drop(other, body.links[link].back);
  drop(body, link);
  links -= 2;
}

}  // namespace cc
