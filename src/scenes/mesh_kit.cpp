/*
 * Turns simple solids into vertices and triangle indices appended to one shared mesh, so shapes
 * added one after another end up as a single drawable. Each shape notes how many vertices the mesh
 * holds before it starts, adds its own through one common helper, then writes indices offset by
 * that count. The helper normalises the normal, asks the paint for a colour at the final position,
 * and packs the part number and hip height into the texture coordinates. The hip height is builder
 * state read at that moment, so it must be set before a leg's shapes are added.
 */
#include "scenes/mesh_kit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace cc::kit {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Relies on the four leg values standing next to each other in the enum; a new part placed between
// them would count as a leg.
bool isLeg(Part part) { return part >= Part::LegFrontLeft && part <= Part::LegBackRight; }

}  // namespace

// Only the low 24 bits are read, one byte a channel: 0xF4A259 gives 244, 162 and 89, each divided
// by 255 and then made linear.
glm::vec4 hex(uint32_t rgb) {
  return {srgbToLinear(static_cast<float>((rgb >> 16) & 0xFF) / 255.0f), srgbToLinear(static_cast<float>((rgb >> 8) & 0xFF) / 255.0f),
          srgbToLinear(static_cast<float>(rgb & 0xFF) / 255.0f), 1.0f};
}

// The colour is captured by value, so the paint stays valid after the caller's colour is gone.
Paint solid(glm::vec4 color) {
  return [color](glm::vec3) { return color; };
}

// Normals may come in at any length but not zero, which cannot be normalised. The paint sees the
// point after centre and rotation are applied, so a pattern runs on across neighbouring shapes.
void Builder::vertex(glm::vec3 p, glm::vec3 n, const Paint& paint, Part part) {
  mesh.vertices.push_back(MeshVertex{.position = p,
                                     .normal = glm::normalize(n),
                                     .color = paint(p),
                                     .uv = {static_cast<float>(part), isLeg(part) ? hip : 0.0f}});
}

void Builder::roundedBox(glm::vec3 centre, glm::vec3 size, float radius, const Paint& paint, Part part, int steps) {
  // Each face is a grid whose lines bunch at the edges; every grid point is pulled onto the box
  // shrunk by `radius` and pushed back out by `radius` the way it came: flat faces, rounded (with
  // one step: bevelled) edges, and normals that turn smoothly round them.
  const glm::vec3 half = size * 0.5f;
  // A larger radius would make `inner` negative and leave the clamp below with its bounds crossed.
  radius = std::min(radius, std::min({half.x, half.y, half.z}));
  const glm::vec3 inner = half - glm::vec3(radius);
  // A zero radius overrides the requested steps: the grid is then just the two edge lines, giving
  // sharp corners.
  steps = radius > 0 ? std::max(1, steps) : 0;
  if (steps == 1) {
    bevelledBox(centre, half, inner, paint, part);
    return;
  }
  // Grid lines along one direction of a face, from -h to h, with steps + 1 in each rounded margin
  // and none between. For h = 1, in = 0.6 and two steps: -1, -0.88, -0.6, 0.6, 0.88, 1.
  auto coords = [&](float h, float in) {
    std::vector<float> c;
    if (steps == 0) return std::vector<float>{-h, h};
    for (int k = 0; k <= steps; ++k) c.push_back(-in - (h - in) * std::cos(static_cast<float>(k) * kPi / (2.0f * static_cast<float>(steps))));
    for (int k = 0; k <= steps; ++k) c.push_back(in + (h - in) * std::sin(static_cast<float>(k) * kPi / (2.0f * static_cast<float>(steps))));
    return c;
  };
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const std::vector<float> cu = coords(half[u], inner[u]), cv = coords(half[v], inner[v]);
    for (float sign : {-1.0f, 1.0f}) {
      // Faces share no vertices; those along a common edge coincide in place and normal, so no
      // seam shows.
      const auto first = static_cast<uint32_t>(mesh.vertices.size());
      for (float b : cv)
        for (float a : cu) {
          glm::vec3 p(0.0f);
          p[axis] = sign * half[axis];
          p[u] = a;
          p[v] = b;
          const glm::vec3 q = glm::clamp(p, -inner, inner);
          glm::vec3 out = p - q;
          // With no radius the point already lies on the inner box and the offset is zero, so the
          // face's own direction serves as the normal.
          if (glm::dot(out, out) < 1e-12f) out[axis] = sign;
          const glm::vec3 n = glm::normalize(out);
          vertex(centre + q + n * radius, n, paint, part);
        }
      const auto w = static_cast<uint32_t>(cu.size());
      for (uint32_t j = 0; j + 1 < cv.size(); ++j)
        for (uint32_t i = 0; i + 1 < w; ++i) {
          const uint32_t a = first + j * w + i, b = a + 1, c = a + w + 1, d = a + w;
          // u, v and the axis are in cyclic order, so a, b, c runs counter-clockwise seen from the
          // positive side; the negative face needs the reverse.
          if (sign > 0)
            mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
          else
            mesh.indices.insert(mesh.indices.end(), {a, c, b, a, d, c});
        }
    }
  }
}

void Builder::bevelledBox(glm::vec3 centre, glm::vec3 half, glm::vec3 inner, const Paint& paint, Part part) {
  // Each face is one quad of its flat part; a quad across each edge and a triangle at each corner
  // join the faces' corners, whose normals are their faces', so the bevels shade round.
  // corner[axis][side][i][j]: face `axis` on `side` (0: -, 1: +), at -inner or +inner (i, j: 0
  // or 1) along the next axis and the one after.
  uint32_t corner[3][2][2][2];
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
          glm::vec3 p(0.0f), n(0.0f);
          const int u = (axis + 1) % 3, v = (axis + 2) % 3;
          p[axis] = side ? half[axis] : -half[axis];
          p[u] = i ? inner[u] : -inner[u];
          p[v] = j ? inner[v] : -inner[v];
          n[axis] = side ? 1.0f : -1.0f;
          corner[axis][side][i][j] = static_cast<uint32_t>(mesh.vertices.size());
          vertex(centre + p, n, paint, part);
        }
  // The corner of face `axis` (on `side`) nearest the sides `at` (0 or 1 per axis) of the others.
  auto at = [&](int axis, int side, const int (&sides)[3]) {
    return corner[axis][side][sides[(axis + 1) % 3]][sides[(axis + 2) % 3]];
  };
  // Callers need not care about winding: the order is swapped when the normal points back toward
  // the centre, a test that works because the box is convex around it. The vertices must already
  // be in the mesh, as their positions are read from there.
  auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
    const glm::vec3 pa = mesh.vertices[a].position, pb = mesh.vertices[b].position, pc = mesh.vertices[c].position;
    const bool outward = glm::dot(glm::cross(pb - pa, pc - pa), (pa + pb + pc) / 3.0f - centre) > 0;
    mesh.indices.insert(mesh.indices.end(), {a, outward ? b : c, outward ? c : b});
  };
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      const uint32_t(&f)[2][2] = corner[axis][side];
      triangle(f[0][0], f[1][0], f[1][1]);
      triangle(f[0][0], f[1][1], f[0][1]);
    }
  // Three pairs of axes with four side combinations cover the twelve edges; `lo` and `hi` are the
  // two ends of one edge and differ only along c.
  for (int a = 0; a < 3; ++a) {
    const int b = (a + 1) % 3, c = (a + 2) % 3;  // the edge between faces a and b runs along c
    for (int sa = 0; sa < 2; ++sa)
      for (int sb = 0; sb < 2; ++sb) {
        int lo[3], hi[3];
        lo[a] = hi[a] = sa;
        lo[b] = hi[b] = sb;
        lo[c] = 0;
        hi[c] = 1;
        triangle(at(a, sa, lo), at(a, sa, hi), at(b, sb, hi));
        triangle(at(a, sa, lo), at(b, sb, hi), at(b, sb, lo));
      }
  }
  for (int sx = 0; sx < 2; ++sx)
    for (int sy = 0; sy < 2; ++sy)
      for (int sz = 0; sz < 2; ++sz) {
        const int sides[3] = {sx, sy, sz};
        triangle(at(0, sx, sides), at(1, sy, sides), at(2, sz, sides));
      }
}

void Builder::ellipsoid(glm::vec3 centre, glm::vec3 radii, const Paint& paint, Part part, int rings, int segments,
                        glm::mat3 rotation) {
  const auto first = static_cast<uint32_t>(mesh.vertices.size());
  for (int r = 0; r <= rings; ++r) {
    const float theta = static_cast<float>(r) / static_cast<float>(rings) * kPi;
    // The last column repeats the first at a full turn, so the index arithmetic never has to wrap
    // round.
    for (int s = 0; s <= segments; ++s) {
      const float phi = static_cast<float>(s) / static_cast<float>(segments) * 2 * kPi;
      const glm::vec3 unit(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      const glm::vec3 local = unit * radii;
      // Dividing by the radii, not multiplying, keeps the normal square to a stretched surface.
      // With radii (2, 1, 1), the direction (0.71, 0.71, 0) gives a normal along (0.35, 0.71, 0),
      // leaning to the flatter side. No radius may be zero.
      vertex(centre + rotation * local, rotation * (unit / radii), paint, part);
    }
  }
  // The quads that touch a pole are triangles: their corners at the pole are one point.
  const auto w = static_cast<uint32_t>(segments + 1);
  const auto last = static_cast<uint32_t>(rings - 1);
  for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r)
    for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
      const uint32_t a = first + r * w + s, b = a + 1, c = a + w + 1, d = a + w;
      // In the first ring a and b are both the top pole, and in the last c and d are both the
      // bottom one, so the triangle using both would have no area.
      if (r != 0) mesh.indices.insert(mesh.indices.end(), {a, c, b});
      if (r != last) mesh.indices.insert(mesh.indices.end(), {a, d, c});
    }
}

void Builder::cylinder(glm::vec3 base, float radius, float height, const Paint& paint, Part part, int segments,
                       bool capped) {
  const auto first = static_cast<uint32_t>(mesh.vertices.size());
  for (int s = 0; s <= segments; ++s) {
    const float phi = static_cast<float>(s) / static_cast<float>(segments) * 2 * kPi;
    const glm::vec3 n(std::cos(phi), 0, std::sin(phi));
    // Vertices go in pairs, bottom then top, so each segment starts two further on.
    vertex(base + n * radius, n, paint, part);
    vertex(base + n * radius + glm::vec3(0, height, 0), n, paint, part);
  }
  for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
    const uint32_t a = first + s * 2;
    mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
  }
  if (!capped) return;
  // The caps get vertices of their own, since the rim needs a vertical normal here and a sideways
  // one on the wall; sharing them would round the edge.
  for (float top : {0.0f, 1.0f}) {
    const auto centre = static_cast<uint32_t>(mesh.vertices.size());
    const glm::vec3 n(0, top > 0 ? 1 : -1, 0);
    vertex(base + glm::vec3(0, height * top, 0), n, paint, part);
    for (int s = 0; s <= segments; ++s) {
      const float phi = static_cast<float>(s) / static_cast<float>(segments) * 2 * kPi;
      vertex(base + glm::vec3(std::cos(phi) * radius, height * top, std::sin(phi) * radius), n, paint, part);
    }
    for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s)
      mesh.indices.insert(mesh.indices.end(), {centre, centre + 1 + s, centre + 2 + s});
  }
}

void Builder::cone(glm::vec3 base, float radius, glm::vec3 tip, const Paint& paint, Part part, int segments) {
  const glm::vec3 axis = glm::normalize(tip - base);
  // The cross product fades to nothing when the axis nears the helper direction, so a steep cone
  // uses x instead of y. The tip must differ from the base.
  const glm::vec3 side = glm::normalize(glm::cross(axis, std::abs(axis.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0)));
  const glm::vec3 other = glm::cross(axis, side);
  const float slope = radius / glm::length(tip - base);
  const auto first = static_cast<uint32_t>(mesh.vertices.size());
  for (int s = 0; s <= segments; ++s) {
    const float phi = static_cast<float>(s) / static_cast<float>(segments) * 2 * kPi;
    const glm::vec3 out = side * std::cos(phi) + other * std::sin(phi);
    // Leans the normal toward the tip so it is square to the slanted side. With radius 1 and
    // length 2 the side runs along 2 * axis - out, and its dot product with out + 0.5 * axis is 1
    // - 1 = 0.
    const glm::vec3 n = out + axis * slope;
    vertex(base + out * radius, n, paint, part);
    // The tip is repeated for each column because the normal there differs from one to the next.
    vertex(tip, n, paint, part);
  }
  for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
    const uint32_t a = first + s * 2;
    mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + 2});
  }
  const auto centre = static_cast<uint32_t>(mesh.vertices.size());
  vertex(base, -axis, paint, part);
  for (int s = 0; s <= segments; ++s) {
    const float phi = static_cast<float>(s) / static_cast<float>(segments) * 2 * kPi;
    vertex(base + (side * std::cos(phi) + other * std::sin(phi)) * radius, -axis, paint, part);
  }
  for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s)
    mesh.indices.insert(mesh.indices.end(), {centre, centre + 2 + s, centre + 1 + s});
}

void Builder::tube(const std::vector<glm::vec3>& points, const std::vector<float>& radii, const Paint& paint, Part part,
                   int segments) {
  // Surplus points or radii are ignored, and fewer than two usable points add nothing, as they
  // give no direction.
  const size_t n = std::min(points.size(), radii.size());
  if (n < 2 || segments < 3) return;
  // Each ring stands across the curve's direction there; its frame is carried along from the
  // last ring's, so the facets do not twist.
  auto direction = [&](size_t i) {
    // Inner points take the direction from the previous point to the next, the ends that of their
    // only segment. The two points compared must not coincide.
    return glm::normalize(points[std::min(i + 1, n - 1)] - points[i > 0 ? i - 1 : 0]);
  };
  glm::vec3 side = glm::cross(direction(0), glm::vec3(0, 1, 0));
  // A tube that starts out vertical is parallel to y, which leaves no usable side vector, so x is
  // tried instead.
  if (glm::dot(side, side) < 1e-8f) side = glm::cross(direction(0), glm::vec3(1, 0, 0));
  std::vector<glm::vec3> centres(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(n));
  std::vector<float> sizes(radii.begin(), radii.begin() + static_cast<std::ptrdiff_t>(n));
  // The round tip: two smaller rings past the last point.
  const glm::vec3 end = direction(n - 1);
  // These rings roughly follow a half sphere: for a last radius of 0.1 they sit 0.055 and 0.09
  // past the end with radii 0.08 and 0.042, and the tip vertex at 0.1.
  centres.push_back(points[n - 1] + end * radii[n - 1] * 0.55f);
  sizes.push_back(radii[n - 1] * 0.8f);
  centres.push_back(points[n - 1] + end * radii[n - 1] * 0.9f);
  sizes.push_back(radii[n - 1] * 0.42f);
  const auto first = static_cast<uint32_t>(mesh.vertices.size());
  const auto w = static_cast<uint32_t>(segments + 1);
  for (size_t i = 0; i < centres.size(); ++i) {
    const glm::vec3 along = i < n ? direction(i) : end;
    // Takes out the part of the previous side that lies along the new direction. A bend that turns
    // the curve straight onto the old side would leave nothing to normalise.
    side = glm::normalize(side - along * glm::dot(side, along));
    const glm::vec3 other = glm::cross(along, side);
    // Past the last point the surface turns toward the tip, and so do its normals.
    const float turn = i < n ? 0.0f : (i == n ? 0.6f : 1.2f);
    for (int s = 0; s <= segments; ++s) {
      const float phi = static_cast<float>(s) / static_cast<float>(segments) * 2 * kPi;
      const glm::vec3 out = side * std::cos(phi) + other * std::sin(phi);
      vertex(centres[i] + out * sizes[i], out + along * turn, paint, part);
    }
  }
  const auto rings = static_cast<uint32_t>(centres.size());
  for (uint32_t r = 0; r + 1 < rings; ++r)
    for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
      const uint32_t a = first + r * w + s, b = a + 1, c = a + w + 1, d = a + w;
      mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
    }
  const auto tip = static_cast<uint32_t>(mesh.vertices.size());
  vertex(points[n - 1] + end * radii[n - 1], end, paint, part);
  for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
    // Starts at the last ring, the smaller of the two added ones, and fans it onto the single tip
    // vertex.
    const uint32_t a = first + (rings - 1) * w + s;
    mesh.indices.insert(mesh.indices.end(), {a, a + 1, tip});
  }
}

// The normal follows the order of a, b, c by the right-hand rule, so swapping two corners flips
// it. Corners on one line give no normal.
void Builder::triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 color, Part part) {
  const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
  const auto first = static_cast<uint32_t>(mesh.vertices.size());
  for (glm::vec3 p : {a, b, c}) vertex(p, n, solid(color), part);
  mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2});
}

}  // namespace cc::kit
