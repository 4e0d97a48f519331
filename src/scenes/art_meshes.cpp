#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "scenes/art.h"
#include "scenes/layout.h"
#include "scenes/mesh_kit.h"
#include "platform/engine.h"

namespace cc::art {

namespace {

using kit::Builder;
using kit::hex;
using kit::Paint;
using kit::Part;
using kit::solid;

constexpr float kPi = std::numbers::pi_v<float>;

enum class Pattern { None, Stripes, Patches, Points, Tuxedo, Spots };

struct CatLook {
  uint32_t base, accent, accent2;
  Pattern pattern;
  uint32_t eyes;
};

// currentcat 0 to 15: orange tabby, ginger, black, white, grey, tuxedo, calico, siamese, cream,
// brown tabby, silver tabby, tortoiseshell, blue-grey, lilac, cinnamon, black-and-white spotted.
constexpr CatLook kLooks[kCatLooks] = {
    {0xF3A552, 0xC9692A, 0, Pattern::Stripes, 0x7CC26A}, {0xE8843C, 0xE8843C, 0, Pattern::None, 0xF2B233},
    {0x2E2E35, 0x2E2E35, 0, Pattern::None, 0xF6D24A},    {0xF8F6F1, 0xF8F6F1, 0, Pattern::None, 0x6FB7F0},
    {0x9B9EA6, 0x9B9EA6, 0, Pattern::None, 0x8DCB6A},    {0x2B2B31, 0xF8F6F1, 0, Pattern::Tuxedo, 0x8DCB6A},
    {0xF8F6F1, 0xE08A3C, 0x3A3336, Pattern::Patches, 0xE0A43A}, {0xEEDFC8, 0x5B4336, 0, Pattern::Points, 0x5AA8F0},
    {0xF4E2B8, 0xF4E2B8, 0, Pattern::None, 0xE6A23A},    {0x8C6B4C, 0x55402F, 0, Pattern::Stripes, 0x9ACB5A},
    {0xCDD0D6, 0x7A808A, 0, Pattern::Stripes, 0x6DBE8A}, {0x3B2B24, 0xCB7630, 0xE9B15A, Pattern::Patches, 0xE8A030},
    {0x7E8EA5, 0x7E8EA5, 0, Pattern::None, 0xE9B43C},    {0xC9B7C4, 0xC9B7C4, 0, Pattern::None, 0x7FB6E8},
    {0xB9763E, 0xB9763E, 0, Pattern::None, 0xD9A046},    {0xF8F6F1, 0x2E2E35, 0, Pattern::Spots, 0x7FC26A},
};

// Cat proportions, metres; the cat faces +z and stands on y = 0.
constexpr float kHip = 0.032f;
constexpr glm::vec3 kBodyCentre{0, 0.038f, 0};
constexpr glm::vec3 kBodyRadii{0.016f, 0.015f, 0.026f};
constexpr glm::vec3 kHeadCentre{0, 0.058f, 0.027f};

Paint coat(const CatLook& look) {
  const glm::vec4 base = hex(look.base), accent = hex(look.accent), accent2 = hex(look.accent2 ? look.accent2 : look.base);
  return [=](glm::vec3 p) {
    switch (look.pattern) {
      case Pattern::None:
        return base;
      case Pattern::Stripes: {
        const bool back = p.y > 0.036f;
        const float bands = std::sin(p.z * 420.0f + std::abs(p.x) * 90.0f);
        return back && bands > 0.35f ? accent : base;
      }
      case Pattern::Patches: {
        const float f = std::sin(p.x * 170 + 1.3f) * std::sin(p.z * 140 + 0.7f) + 0.6f * std::sin(p.y * 230 + 2.0f);
        return f > 0.45f ? accent : f < -0.55f ? accent2 : base;
      }
      case Pattern::Points: {
        const bool face = p.z > 0.036f && p.y > 0.05f;
        const bool extremity = p.y < 0.018f || p.z < -0.03f || p.y > 0.068f || face;
        return extremity ? accent : base;
      }
      case Pattern::Tuxedo: {
        const bool chest = p.z > 0.012f && p.y < 0.052f && std::abs(p.x) < 0.009f;
        const bool muzzle = p.z > 0.037f && p.y < 0.058f;
        return p.y < 0.03f || chest || muzzle ? accent : base;
      }
      case Pattern::Spots: {
        const float f = std::sin(p.x * 260 + 0.4f) * std::sin(p.z * 230 + 1.1f) * std::sin(p.y * 200 + 0.3f);
        return f > 0.3f ? accent : base;
      }
    }
    return base;
  };
}

// How finely a cat's shapes are faceted: rings and segments of each ellipsoid, sides of the
// cylinders, cones and the tail's tube, and the points along the tail.
struct CatFacets {
  int legSides, pawRings, pawSegments, bodyRings, bodySegments, muzzleRings, muzzleSegments, dotRings, dotSegments;
  int ear, earInside, tailPoints, tailSides, bandRings, bandSegments, bandTip;
};
// A cat seen large: 1,076 triangles.
constexpr CatFacets kFullCat{8, 4, 8, 8, 14, 4, 8, 3, 6, 6, 5, 8, 8, 4, 12, 6};
// A cat a few dozen pixels tall (its whole height, ears to paws, under kSmallCatPixels): 509
// triangles. Its outline strays from the full cat's by under a pixel at that size and its
// colours are the coat's at the same places, so a player sees the same cat.
constexpr CatFacets kSmallCat{5, 3, 5, 6, 10, 3, 6, 2, 4, 4, 3, 4, 5, 3, 8, 4};
// Metres from the paws to the tips of the ears and tail: the span the choice of facets measures.
constexpr float kCatSpan = 0.08f;
constexpr float kSmallCatPixels = 56;

void addCat(Mesh& mesh, const CatLook& look, bool bandana, bool collar, const CatFacets& f) {
  Builder b{mesh};
  const Paint fur = coat(look);
  b.hip = kHip;
  const Part legs[4] = {Part::LegFrontLeft, Part::LegFrontRight, Part::LegBackLeft, Part::LegBackRight};
  const glm::vec2 places[4] = {{-0.008f, 0.015f}, {0.008f, 0.015f}, {-0.008f, -0.015f}, {0.008f, -0.015f}};
  for (int i = 0; i < 4; ++i) {
    // Its ends stay hidden, in the body above and the paw below.
    b.cylinder({places[i].x, 0.004f, places[i].y}, 0.0052f, kHip - 0.002f, fur, legs[i], f.legSides, false);
    b.ellipsoid({places[i].x, 0.004f, places[i].y + 0.001f}, {0.006f, 0.004f, 0.007f}, fur, legs[i], f.pawRings, f.pawSegments);
  }
  b.ellipsoid(kBodyCentre, kBodyRadii, fur, Part::Body, f.bodyRings, f.bodySegments);
  b.ellipsoid(kHeadCentre, {0.0175f, 0.0155f, 0.0155f}, fur, Part::Body, f.bodyRings, f.bodySegments);
  // A pale muzzle and a pink nose make the face read at a few pixels.
  const glm::vec4 muzzle = glm::mix(fur(kHeadCentre + glm::vec3(0, -0.004f, 0.013f)), hex(0xFFFFFF), 0.55f);
  b.ellipsoid(kHeadCentre + glm::vec3(0, -0.0045f, 0.0125f), {0.0075f, 0.005f, 0.004f}, solid(muzzle), Part::Body,
              f.muzzleRings, f.muzzleSegments);
  b.ellipsoid(kHeadCentre + glm::vec3(0, -0.0015f, 0.0158f), {0.0022f, 0.0016f, 0.0014f}, solid(hex(0xF28FA0)), Part::Body,
              f.dotRings, f.dotSegments);
  for (float side : {-1.0f, 1.0f}) {
    b.ellipsoid(kHeadCentre + glm::vec3(side * 0.0068f, 0.0028f, 0.0128f), {0.0034f, 0.0040f, 0.0018f},
                solid(hex(look.eyes)), Part::Body, f.muzzleRings, f.muzzleSegments);
    b.ellipsoid(kHeadCentre + glm::vec3(side * 0.0068f, 0.0028f, 0.0142f), {0.0015f, 0.0030f, 0.0008f},
                solid(hex(0x1E1E24)), Part::Body, f.dotRings, f.dotSegments);
    const glm::vec3 earBase = kHeadCentre + glm::vec3(side * 0.0085f, 0.0105f, -0.001f);
    b.cone(earBase, 0.0058f, earBase + glm::vec3(side * 0.0035f, 0.0125f, -0.001f), fur, Part::Body, f.ear);
    b.cone(earBase + glm::vec3(0, 0.001f, 0.0022f), 0.0034f, earBase + glm::vec3(side * 0.003f, 0.0105f, 0.0012f),
           solid(hex(0xF6A9B8)), Part::Body, f.earInside);
  }
  // The tail curves up from inside the back, one tapering tube with a round tip.
  std::vector<glm::vec3> tail;
  std::vector<float> thickness;
  for (int i = 0; i <= f.tailPoints; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(f.tailPoints);
    tail.emplace_back(0, 0.043f + 0.036f * t * t, -0.024f - 0.016f * std::sin(t * kPi / 2) + 0.004f * t * t);
    thickness.push_back(0.0042f - 0.0012f * t);
  }
  b.tube(tail, thickness, fur, Part::Tail, f.tailSides);
  if (bandana) {
    b.ellipsoid({0, 0.047f, 0.02f}, {0.0145f, 0.0042f, 0.0115f}, solid(hex(0xE63946)), Part::Body, f.bandRings, f.bandSegments);
    b.cone({0, 0.046f, 0.029f}, 0.006f, {0, 0.034f, 0.032f}, solid(hex(0xE63946)), Part::Body, f.bandTip);
  }
  if (collar) {
    b.ellipsoid({0, 0.047f, 0.02f}, {0.0145f, 0.0035f, 0.0115f}, solid(hex(0xFFC83D)), Part::Body, f.bandRings, f.bandSegments);
    b.ellipsoid({0, 0.043f, 0.0315f}, glm::vec3(0.0035f), solid(hex(0xFFD95A)), Part::Body, f.muzzleRings, f.muzzleSegments);
  }
}

// A cat of that look, with its small cat's facets as the coarser mesh; that one is made only when
// first drawn (a headless run never needs it).
void makeCat(Mesh& mesh, const CatLook& look, bool bandana, bool collar) {
  addCat(mesh, look, bandana, collar, kFullCat);
  auto small = std::make_shared<Mesh>();
  small->name = mesh.name + " (small)";
  // Patches and spots are the coat's colours at the body's and head's corners, a pattern a
  // coarser grid would lay out differently: those keep their grid.
  CatFacets facets = kSmallCat;
  if (look.pattern == Pattern::Patches || look.pattern == Pattern::Spots) {
    facets.bodyRings = kFullCat.bodyRings;
    facets.bodySegments = kFullCat.bodySegments;
  }
  small->buildWhenDrawn([look, bandana, collar, facets](Mesh& m) {
    addCat(m, look, bandana, collar, facets);
    m.version += 1;
  });
  mesh.coarser = std::move(small);
  mesh.detailSpan = kCatSpan;
  mesh.coarserBelow = kSmallCatPixels;
}

void addCoin(Builder& b, glm::vec3 at, float r) {
  b.ellipsoid(at, {r, r, r * 0.22f}, solid(hex(0xFFC83D)), Part::Still, 6, 16);
  b.ellipsoid(at + glm::vec3(0, 0, r * 0.12f), {r * 0.62f, r * 0.62f, r * 0.15f}, solid(hex(0xFFE08A)), Part::Still, 4, 12);
}

void addTree(Builder& b, glm::vec3 at, float height, uint32_t leaves, uint32_t leaves2, bool round) {
  b.cylinder(at, height * 0.05f, height * 0.45f, solid(hex(0x9B6A45)), Part::Still, 6);
  if (round) {
    b.ellipsoid(at + glm::vec3(0, height * 0.62f, 0), glm::vec3(height * 0.3f), solid(hex(leaves)), Part::Still, 6, 10);
    b.ellipsoid(at + glm::vec3(height * 0.12f, height * 0.8f, -height * 0.06f), glm::vec3(height * 0.2f),
                solid(hex(leaves2)), Part::Still, 5, 8);
  } else {
    b.cone(at + glm::vec3(0, height * 0.3f, 0), height * 0.28f, at + glm::vec3(0, height * 0.85f, 0), solid(hex(leaves)),
           Part::Still, 8);
    b.cone(at + glm::vec3(0, height * 0.55f, 0), height * 0.2f, at + glm::vec3(0, height * 1.05f, 0), solid(hex(leaves2)),
           Part::Still, 8);
  }
}

float noise(float x, float z) { return std::sin(x * 13.1f + std::sin(z * 7.3f)) * std::sin(z * 11.7f + std::sin(x * 5.1f)); }

// sRGB 8-bit of a linear colour channel, as pictures hold them.
uint8_t toSrgb8(float linear) {
  const float c = std::clamp(linear, 0.0f, 1.0f);
  const float s = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
  return static_cast<uint8_t>(std::lround(s * 255.0f));
}

// The ground box of the yard: its top at y = +0.01 in its own space, which sits 0.2 m right of the
// world's middle. Sand where the cubes fall and the cats walk, grass round it. The top is one
// quad under a picture of its colours, a texel every 5 cm (the sand's shading, the yard's rim and
// the grass tufts), which the rasteriser fills in a fraction of the time a grid of that many
// coloured triangles takes.
void addGround(Mesh& mesh) {
  const glm::vec2 size{2.2f, 3.0f};
  const glm::vec2 yardMin{-0.95f, -0.8f}, yardMax{0.8f, 0.8f};  // local x, z: world x -0.75 to 1.0
  constexpr int nx = 44, nz = 60;  // cells of the picture's grid; its texels sit on the corners
  auto picture = std::make_shared<Texture>();
  picture->name = "ground";
  picture->width = nx + 1;
  picture->height = nz + 1;
  picture->rgba.resize(static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height) * 4);
  for (int j = 0; j <= nz; ++j)
    for (int i = 0; i <= nx; ++i) {
      const glm::vec2 p(-size.x / 2 + size.x * static_cast<float>(i) / nx, -size.y / 2 + size.y * static_cast<float>(j) / nz);
      const float inside = std::min({p.x - yardMin.x, yardMax.x - p.x, p.y - yardMin.y, yardMax.y - p.y});
      glm::vec4 c;
      if (inside > 0.06f)
        c = glm::mix(hex(0xF2DDA4), hex(0xEBD196), 0.5f + 0.5f * noise(p.x * 3, p.y * 3));
      else if (inside > 0)
        c = hex(0xE5C98A);
      else
        c = glm::mix(hex(0x8CD47E), hex(0x6FBF66), noise(p.x * 4, p.y * 4) > 0.35f ? 1.0f : 0.0f);
      uint8_t* texel = &picture->rgba[(static_cast<size_t>(j) * static_cast<size_t>(picture->width) + static_cast<size_t>(i)) * 4];
      for (int k = 0; k < 3; ++k) texel[k] = toSrgb8(c[k]);
      texel[3] = 255;
    }
  // Texel centres on the grid's corners: the picture reaches half a cell past the top's edges.
  const glm::vec2 cell = size / glm::vec2(nx, nz);
  mesh.pictureArea = {-size.x / 2 - cell.x / 2, -size.y / 2 - cell.y / 2, size.x + cell.x, size.y + cell.y};
  mesh.picture = std::move(picture);
  const auto first = static_cast<uint32_t>(mesh.vertices.size());
  for (const glm::vec2 corner : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)})
    mesh.vertices.push_back(MeshVertex{.position = {corner.x * size.x / 2, 0.01f, corner.y * size.y / 2},
                                       .normal = {0, 1, 0}, .color = glm::vec4(1.0f), .uv = {0, 0}});
  mesh.indices.insert(mesh.indices.end(), {first, first + 2, first + 1, first, first + 3, first + 2});
  // The four sides, from a little below the top (so their edge never shows through it) down to
  // the field; the box's own top and bottom would only ever be hidden.
  const glm::vec4 earth = hex(0x8A6A4A);
  const glm::vec2 half = size / 2.0f;
  const glm::vec2 corners[4] = {{-half.x, -half.y}, {half.x, -half.y}, {half.x, half.y}, {-half.x, half.y}};
  for (int k = 0; k < 4; ++k) {
    const glm::vec2 a = corners[k], c = corners[(k + 1) % 4];
    const glm::vec2 out = glm::normalize(glm::vec2(c.y - a.y, a.x - c.x));
    const auto at = static_cast<uint32_t>(mesh.vertices.size());
    for (const glm::vec3 p : {glm::vec3(a.x, 0.009f, a.y), glm::vec3(c.x, 0.009f, c.y), glm::vec3(c.x, -0.01f, c.y),
                              glm::vec3(a.x, -0.01f, a.y)})
      mesh.vertices.push_back(MeshVertex{.position = p, .normal = {out.x, 0, out.y}, .color = earth, .uv = {0, 0}});
    mesh.indices.insert(mesh.indices.end(), {at, at + 1, at + 2, at, at + 2, at + 3});
  }
}

// Whether a sphere of `radius` round `centre` (world metres) shows through a camera at `eye`
// looking at `target` with a vertical field of view of `fov` degrees on a window `aspect` wide
// (width over height).
bool inView(glm::vec3 centre, float radius, glm::vec3 eye, glm::vec3 target, float fov, float aspect) {
  const glm::vec3 forward = glm::normalize(target - eye);
  const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), forward));
  const glm::vec3 up = glm::cross(forward, right);
  const glm::vec3 d = centre - eye;
  const float depth = glm::dot(d, forward);
  const float tanUp = std::tan(glm::radians(fov) / 2), tanSide = tanUp * aspect;
  return depth > -radius && std::abs(glm::dot(d, right)) <= depth * tanSide + radius * std::sqrt(1 + tanSide * tanSide) &&
         std::abs(glm::dot(d, up)) <= depth * tanUp + radius * std::sqrt(1 + tanUp * tanUp);
}

// Whether the game's camera (its lens turned as CameraLens turns it for the window's shape) or the
// title's camera can see the sphere, on any window from a tall phone (9:21) to a wide monitor
// (21:9) with room to spare. Scenery no camera can see is left out: the rasteriser would shade
// every corner of it only to throw it away.
bool seenByACamera(glm::vec3 centre, float radius) {
  for (float aspect = 9.0f / 22.0f; aspect < 2.6f; aspect *= 1.06f) {
    const float wide = std::clamp((aspect - 1.0f) / (16.0f / 9.0f - 1.0f), 0.0f, 1.0f);
    const float fov = layout::kCameraFieldOfView + (layout::kCameraWideFieldOfView - layout::kCameraFieldOfView) * wide;
    const glm::vec3 target = layout::kCameraTarget + (layout::kCameraWideTarget - layout::kCameraTarget) * wide;
    if (inView(centre, radius, layout::kCamera, target, fov, aspect) ||
        inView(centre, radius, layout::kTitleCamera, layout::kTitleCameraTarget, layout::kCameraFieldOfView, aspect))
      return true;
  }
  return false;
}

// What lies round the yard in each world: a field, trees, bushes and a fence, tinted by season.
void addScenery(Mesh& mesh, int world) {
  Builder b{mesh};
  const uint32_t field[3] = {0x86CF78, 0xB9CF72, 0xDDEBEF};
  const uint32_t leaves[3][2] = {{0x5DB35A, 0x7BC86B}, {0xE98B3A, 0xF2B34D}, {0x5C9E7A, 0xF4F8FA}};
  // The field, just below the yard's top, from well behind the house to under the camera: a
  // frame round the ground box (whose edge it tucks under), so none of it lies hidden beneath.
  {
    const glm::vec2 outerMin{-7.8f, -7.0f}, outerMax{8.2f, 9.0f};
    const glm::vec2 groundMin = glm::vec2(layout::kGroundCenter.x, layout::kGroundCenter.z) - layout::kGroundSize / 2.0f;
    const glm::vec2 innerMin = groundMin + 0.02f, innerMax = groundMin + layout::kGroundSize - 0.02f;
    const glm::vec2 outer[4] = {outerMin, {outerMax.x, outerMin.y}, outerMax, {outerMin.x, outerMax.y}};
    const glm::vec2 inner[4] = {innerMin, {innerMax.x, innerMin.y}, innerMax, {innerMin.x, innerMax.y}};
    const auto first = static_cast<uint32_t>(mesh.vertices.size());
    for (const glm::vec2* ring : {outer, inner})
      for (int k = 0; k < 4; ++k)
        mesh.vertices.push_back(MeshVertex{.position = {ring[k].x, -0.02f, ring[k].y}, .normal = {0, 1, 0},
                                           .color = hex(field[world]), .uv = {0, 0}});
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t o0 = first + k, o1 = first + (k + 1) % 4, i0 = o0 + 4, i1 = o1 + 4;
      mesh.indices.insert(mesh.indices.end(), {o0, o1, i1, o0, i1, i0});
    }
  }
  auto tree = [&](glm::vec3 at, float height, uint32_t leaf, uint32_t leaf2, bool round) {
    if (seenByACamera(at + glm::vec3(0, height * 0.55f, 0), height * 0.6f)) addTree(b, at, height, leaf, leaf2, round);
  };
  int n = 0;
  for (float z = 1.9f; z < 7.0f; z += 0.55f)
    for (float x = -3.4f; x < 3.9f; x += 0.6f) {
      const float jitter = noise(x * 1.7f, z * 2.3f);
      const glm::vec3 at(x + jitter * 0.2f, -0.02f, z + noise(z, x) * 0.2f);
      const float height = 0.35f + 0.18f * (0.5f + 0.5f * jitter);
      tree(at, height, leaves[world][n % 2], leaves[world][(n + 1) % 2], (n + world) % 3 != 0);
      ++n;
    }
  for (float z = -1.4f; z < 1.9f; z += 0.5f)
    for (float side : {-1.0f, 1.0f}) {
      const float x = side < 0 ? -1.25f - 0.3f * (0.5f + 0.5f * noise(z, 1)) : 1.65f + 0.3f * (0.5f + 0.5f * noise(z, 2));
      tree({x, -0.02f, z}, 0.3f + 0.08f * noise(z, side), leaves[world][0], leaves[world][1], true);
      const glm::vec3 bush{x + side * 0.25f, 0.0f, z + 0.22f};
      if (seenByACamera(bush, 0.09f)) b.ellipsoid(bush, {0.09f, 0.06f, 0.08f}, solid(hex(leaves[world][1])), Part::Still, 5, 8);
    }
  // A low fence along the yard's far edge.
  for (float x = -0.85f; x <= 1.3f; x += 0.12f)
    if (seenByACamera({x, 0.03f, 1.56f}, 0.04f))
      b.roundedBox({x, 0.03f, 1.56f}, {0.02f, 0.07f, 0.02f}, 0.004f, solid(hex(0xFFF8EC)), Part::Still, 1);
  b.roundedBox({0.22f, 0.05f, 1.56f}, {2.2f, 0.015f, 0.012f}, 0.003f, solid(hex(0xFFF8EC)), Part::Still, 1);
  // Flowers in the grass.
  const uint32_t petals[3] = {0xFF8FAB, 0xFFD166, 0xFFFFFF};
  for (int i = 0; i < 40; ++i) {
    const float x = -1.0f + 2.5f * (0.5f + 0.5f * noise(static_cast<float>(i) * 0.37f, 1.3f));
    const float z = -1.7f - 0.5f * (0.5f + 0.5f * noise(1.1f, static_cast<float>(i) * 0.53f));
    if (seenByACamera({x, 0.004f, z}, 0.01f))
      b.ellipsoid({x, 0.004f, z}, glm::vec3(0.008f), solid(hex(petals[i % 3])), Part::Still, 3, 6);
  }
}

MeshHandle make(const std::string& name) {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = name;
  Builder b{*mesh};
  if (name == "cube") {
    // A wooden block: white here, tinted per cube by its renderer; a faint grain in the shading.
    b.roundedBox({0, 0, 0}, glm::vec3(0.03f), 0.002f, [](glm::vec3 p) {
      return glm::vec4(glm::vec3(0.93f + 0.07f * std::sin(p.x * 600 + p.y * 120)), 1.0f);
    }, Part::Still, 1);
  } else if (name == "ground") {
    addGround(*mesh);
  } else if (name.rfind("scenery_", 0) == 0) {
    addScenery(*mesh, std::clamp(std::atoi(name.c_str() + 8), 0, 2));
  } else if (name.rfind("cat_look_", 0) == 0 || name.rfind("team_look_", 0) == 0) {
    const bool team = name[0] == 't';
    const int look = std::clamp(std::atoi(name.c_str() + (team ? 10 : 9)), 0, kCatLooks - 1);
    makeCat(*mesh, kLooks[look], team, false);
  } else if (name == "money_cat") {
    makeCat(*mesh, kLooks[8], false, true);
  } else if (name == "money_bag") {
    b.ellipsoid({0, 0.016f, 0}, {0.017f, 0.016f, 0.015f}, solid(hex(0xD9A441)), Part::Still, 6, 12);
    b.cylinder({0, 0.028f, 0}, 0.006f, 0.006f, solid(hex(0xC08A2E)), Part::Still, 8);
    b.ellipsoid({0, 0.036f, 0}, {0.009f, 0.004f, 0.008f}, solid(hex(0xD9A441)), Part::Still, 4, 8);
    addCoin(b, {0, 0.016f, 0.0155f}, 0.007f);
  } else if (name == "coin") {
    addCoin(b, {0, 0, 0}, 0.025f);
  } else if (name == "heart") {
    const Paint pink = solid(hex(0xFF5C8A));
    b.ellipsoid({-0.009f, 0.006f, 0}, {0.011f, 0.011f, 0.006f}, pink, Part::Still, 6, 10);
    b.ellipsoid({0.009f, 0.006f, 0}, {0.011f, 0.011f, 0.006f}, pink, Part::Still, 6, 10);
    b.cone({0, 0.003f, 0}, 0.0175f, {0, -0.02f, 0}, pink, Part::Still, 10);
  } else if (name == "puff") {
    const Paint grey = solid(hex(0xE4E7EC));
    for (int i = 0; i < 7; ++i) {
      const float a = static_cast<float>(i) * 2 * kPi / 7;
      b.ellipsoid({std::cos(a) * 0.03f, 0.02f + 0.012f * std::sin(a * 3), std::sin(a) * 0.03f}, glm::vec3(0.018f), grey, Part::Still, 5, 8);
    }
    b.ellipsoid({0, 0.035f, 0}, glm::vec3(0.024f), grey, Part::Still, 6, 10);
  } else if (name == "speed_lines") {
    for (int i = 0; i < 3; ++i)
      b.roundedBox({0.012f * static_cast<float>(i - 1), 0.03f + 0.01f * static_cast<float>(i % 2), -0.06f},
                   {0.002f, 0.002f, 0.04f}, 0.0009f, solid(glm::vec4(1.0f)), Part::Still, 1);
  } else if (name == "hire_ring") {
    for (int i = 0; i < 16; ++i) {
      const float a = static_cast<float>(i) * 2 * kPi / 16;
      b.ellipsoid({std::cos(a) * 0.05f, 0.003f, std::sin(a) * 0.05f}, {0.01f, 0.003f, 0.01f}, solid(hex(0xFFD95A)),
                  Part::Still, 3, 6);
    }
  } else if (name == "hire_sparkle" || name == "button_sparkle") {
    for (int i = 0; i < 6; ++i) {
      const float a = static_cast<float>(i) * 2 * kPi / 6;
      b.ellipsoid({std::cos(a) * 0.03f, 0.04f + 0.02f * std::sin(a * 2), std::sin(a) * 0.03f}, glm::vec3(0.005f),
                  solid(hex(0xFFF3B0)), Part::Still, 3, 6);
    }
  } else {
    Debug::LogWarning("art: no mesh named " + name + "; drawing a marker box");
    b.roundedBox({0, 0.02f, 0}, glm::vec3(0.04f), 0, solid(glm::vec4(1, 0, 1, 1)));
  }
  return mesh;
}

}  // namespace

MeshHandle mesh(std::string_view name) {
  static std::mutex lock;
  static std::map<std::string, MeshHandle, std::less<>> made;
  std::lock_guard<std::mutex> hold(lock);
  if (auto it = made.find(name); it != made.end()) return it->second;
  MeshHandle m = make(std::string(name));
  made.emplace(std::string(name), m);
  return m;
}

glm::vec4 cubeTint(int k) {
  constexpr uint32_t kTints[] = {0xF4A259, 0xF7D488, 0x8ECAE6, 0xE76F51, 0x90BE6D};
  return hex(kTints[static_cast<unsigned>(k) % std::size(kTints)]);
}

std::vector<MeshHandle> catLooks(bool team) {
  std::vector<MeshHandle> looks;
  for (int i = 0; i < kCatLooks; ++i) looks.push_back(mesh((team ? "team_look_" : "cat_look_") + std::to_string(i)));
  return looks;
}

namespace {

// The house's measures: the walls of its colliders, 0.3 m square outside, 0.02 thick, 0.15 high,
// the door (0.12 wide) in the wall toward the pile (-x).
constexpr float kHalf = 0.15f, kThick = 0.02f, kHeight = 0.15f, kDoor = 0.06f, kDoorTop = 0.095f;
constexpr int kCourses = 10;
constexpr float kCourse = kHeight / kCourses;
constexpr int kRoofRows = 5;

float courseHeight(int k) { return 0.009f + kCourse * (static_cast<float>(k) + 0.5f); }
// The courses below the door's top leave the door open: two pieces on that side, not one.
size_t coursePieces(int k) { return courseHeight(k) < kDoorTop ? 5 : 4; }

// What of the house stands with `units` of `full` delivered. Walls take the first nine tenths
// of the units, one course after another, each course laid piece by piece round the house; the
// roof the last tenth.
struct HouseShape {
  int courses = 0;          // whole courses laid
  size_t partPieces = 0;    // pieces of the next course
  float top = 0;            // m, how high the walls stand
  int roofRows = 0;
  bool roofDone = false;

  HouseShape(int units, int full) {
    const float share = full > 0 ? std::clamp(static_cast<float>(units) / static_cast<float>(full), 0.0f, 1.0f) : 0.0f;
    const float walls = std::min(share / 0.9f, 1.0f) * kCourses;
    courses = static_cast<int>(walls);
    const float partial = walls - static_cast<float>(courses);
    if (courses < kCourses && partial > 0)
      partPieces = std::min(coursePieces(courses),
                            static_cast<size_t>(std::ceil(partial * static_cast<float>(coursePieces(courses)) - 1e-4f)));
    top = 0.009f + kCourse * walls;
    const float roof = std::clamp((share - 0.9f) / 0.1f, 0.0f, 1.0f);
    roofRows = roof > 0 ? static_cast<int>(std::ceil(roof * kRoofRows - 1e-4f)) : 0;
    roofDone = roof >= 1;
  }
  // One number for everything the mesh shows: equal stages build equal meshes.
  long stage() const {
    long key = courses;
    key = key * 8 + static_cast<long>(partPieces);
    key = key * 2 + (top > kDoorTop);
    key = key * 2 + (top > 0.12f);
    key = key * 8 + roofRows;
    return key * 2 + roofDone;
  }
};

// A piece of the house as `make` builds it, appended to `mesh`: each piece is made once per
// process and copied after, so a delivery that adds a piece costs a copy of the house, not a
// fresh build of every rounded box in it.
void addPiece(Mesh& mesh, int id, const std::function<void(Builder&)>& make) {
  static std::mutex lock;
  static std::map<int, Mesh> made;
  std::lock_guard<std::mutex> hold(lock);
  auto it = made.find(id);
  if (it == made.end()) {
    Mesh piece;
    Builder b{piece};
    make(b);
    it = made.emplace(id, std::move(piece)).first;
  }
  const auto first = static_cast<uint32_t>(mesh.vertices.size());
  mesh.vertices.insert(mesh.vertices.end(), it->second.vertices.begin(), it->second.vertices.end());
  for (uint32_t i : it->second.indices) mesh.indices.push_back(first + i);
}

}  // namespace

long houseStage(int units, int full) { return HouseShape(units, full).stage(); }

void buildHouse(Mesh& mesh, int units, int full) {
  mesh.vertices.clear();
  mesh.indices.clear();
  Builder b{mesh};
  const HouseShape shape(units, full);
  // Pieces are numbered: 0 the base, 100 + 8 × course + piece the walls, 200 the door frame, 300
  // the windows, 400 the chimney.
  addPiece(mesh, 0, [](Builder& p) {
    p.roundedBox({0, 0.004f, 0}, {0.35f, 0.01f, 0.35f}, 0.003f, solid(hex(0xC9C2B6)), Part::Still, 1);
  });
  const glm::vec4 tints[2] = {hex(0xFFF3E0), hex(0xF7E4C8)};
  struct Piece {
    glm::vec3 centre, size;
  };
  const float frontPiece = (2 * kHalf - 2 * kDoor) / 2;
  auto course = [&](int k, size_t shown) {
    const float y = courseHeight(k);
    std::vector<Piece> pieces = {
        {{kHalf, y, 0}, {kThick, kCourse, 2 * kHalf + kThick}},
        {{0, y, -kHalf}, {2 * kHalf + kThick, kCourse, kThick}},
        {{0, y, kHalf}, {2 * kHalf + kThick, kCourse, kThick}},
    };
    if (coursePieces(k) == 5) {
      pieces.push_back({{-kHalf, y, -kHalf + frontPiece / 2}, {kThick, kCourse, frontPiece}});
      pieces.push_back({{-kHalf, y, kHalf - frontPiece / 2}, {kThick, kCourse, frontPiece}});
    } else {
      pieces.push_back({{-kHalf, y, 0}, {kThick, kCourse, 2 * kHalf}});
    }
    for (size_t i = 0; i < shown && i < pieces.size(); ++i)
      addPiece(mesh, 100 + 8 * k + static_cast<int>(i), [&](Builder& p) {
        p.roundedBox(pieces[i].centre, pieces[i].size - glm::vec3(0, 0.0008f, 0), 0.0015f, solid(tints[k % 2]), Part::Still, 1);
      });
  };
  for (int k = 0; k < shape.courses; ++k) course(k, coursePieces(k));
  if (shape.partPieces > 0) course(shape.courses, shape.partPieces);
  const float top = shape.top;
  // The door frame and the windows, once the walls stand that high.
  if (top > kDoorTop)
    addPiece(mesh, 200, [](Builder& p) {
      const glm::vec4 wood = hex(0x8D5B4C);
      p.roundedBox({-kHalf - 0.004f, kDoorTop + 0.004f, 0}, {0.012f, 0.01f, 2 * kDoor + 0.02f}, 0.002f, solid(wood), Part::Still, 1);
      for (float side : {-1.0f, 1.0f})
        p.roundedBox({-kHalf - 0.004f, kDoorTop / 2 + 0.005f, side * (kDoor + 0.005f)}, {0.012f, kDoorTop, 0.01f}, 0.002f,
                     solid(wood), Part::Still, 1);
    });
  if (top > 0.12f)
    addPiece(mesh, 300, [](Builder& p) {
      for (float z : {-0.07f, 0.07f}) {
        p.roundedBox({-kHalf - 0.002f, 0.085f + 0.0f, z * 1.0f + (z > 0 ? 0.035f : -0.035f)}, {0.008f, 0.04f, 0.035f}, 0.003f,
                     solid(hex(0x8ECAE6)), Part::Still, 1);
        p.roundedBox({z, 0.085f, -kHalf - 0.002f}, {0.04f, 0.04f, 0.008f}, 0.003f, solid(hex(0x8ECAE6)), Part::Still, 1);
      }
    });
  // The roof: a gable over the door wall's axis, laid in rows from the eaves up.
  if (shape.roofRows > 0) {
    const float eave = 0.009f + kHeight, rise = 0.1f, over = 0.03f;
    const glm::vec4 tile = hex(0xE76F51), dark = hex(0xC95A3F);
    constexpr int kRows = kRoofRows;
    for (int r = 0; r < shape.roofRows; ++r)
      for (float side : {-1.0f, 1.0f}) {
        const float t0 = static_cast<float>(r) / kRows, t1 = static_cast<float>(r + 1) / kRows;
        const float x0 = side * (kHalf + over) * (1 - t0), x1 = side * (kHalf + over) * (1 - t1);
        const float y0 = eave - 0.012f + (rise + 0.012f) * t0, y1 = eave - 0.012f + (rise + 0.012f) * t1;
        const float z = kHalf + over;
        const glm::vec4 c = r % 2 ? dark : tile;
        b.triangle({x0, y0, -z}, {x1, y1, -z}, {x1, y1, z}, c);
        b.triangle({x0, y0, -z}, {x1, y1, z}, {x0, y0, z}, c);
        b.triangle({x0, y0, -z}, {x1, y1, z}, {x1, y1, -z}, c);
        b.triangle({x0, y0, -z}, {x0, y0, z}, {x1, y1, z}, c);
      }
    if (shape.roofDone) {
      for (float z : {-kHalf - 0.001f, kHalf + 0.001f}) {
        b.triangle({-kHalf, eave, z}, {kHalf, eave, z}, {0, eave + rise - 0.01f, z}, tints[0]);
        b.triangle({-kHalf, eave, z}, {0, eave + rise - 0.01f, z}, {kHalf, eave, z}, tints[0]);
      }
      addPiece(mesh, 400, [&](Builder& p) {
        p.roundedBox({0.07f, eave + 0.075f, 0.08f}, {0.03f, 0.07f, 0.03f}, 0.003f, solid(hex(0xB5654F)), Part::Still, 1);
      });
    }
  }
  mesh.version += 1;
}

}  // namespace cc::art
