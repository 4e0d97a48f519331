#pragma once
// A small kit for the procedural meshes the scenes are drawn with: rounded boxes, spheres,
// cylinders and cones added into one mesh, each with a colour (or a colour that depends on the
// place on the surface, for coat patterns and grass). Colours are given as sRGB hex and stored
// linear, as the renderer wants them.

#include <cstdint>
#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/assets.h"

namespace cc::kit {

/// Linear colour of an sRGB hex value such as 0xF4A259, with alpha 1.
glm::vec4 hex(uint32_t rgb);
/// A colour that depends on the point (mesh space) on the surface.
using Paint = std::function<glm::vec4(glm::vec3 point)>;
Paint solid(glm::vec4 color);

/// What a vertex belongs to, for the walk in the vertex shader: the part in `uv.x`, and for a
/// leg the height of its hip in `uv.y` (metres), about which it swings.
enum class Part : int { Still = 0, LegFrontLeft = 1, LegFrontRight = 2, LegBackLeft = 3, LegBackRight = 4, Tail = 5, Body = 6 };

struct Builder {
  Mesh& mesh;
  /// A box of `size` around `centre` whose edges are rounded by `radius` (0: sharp corners),
  /// `steps` facets across each rounded edge (1: a flat bevel that shades round). [Limit: radius <= half the smallest side]
  void roundedBox(glm::vec3 centre, glm::vec3 size, float radius, const Paint& paint, Part part = Part::Still,
                  int steps = 2);
  /// An ellipsoid with these radii; `rotation` turns it about its centre.
  void ellipsoid(glm::vec3 centre, glm::vec3 radii, const Paint& paint, Part part = Part::Still, int rings = 8,
                 int segments = 12, glm::mat3 rotation = glm::mat3(1.0f));
  /// An upright cylinder from `base` up `height`, capped at both ends unless `capped` is false
  /// (ends that stay hidden inside other shapes).
  void cylinder(glm::vec3 base, float radius, float height, const Paint& paint, Part part = Part::Still,
                int segments = 10, bool capped = true);
  /// A smooth tube through `points` (at least two), `radii[i]` round `points[i]`, `segments`
  /// facets round; open at the first point (which should lie inside another shape) and closed by
  /// a round tip past the last. [Limit: radii.size() == points.size()]
  void tube(const std::vector<glm::vec3>& points, const std::vector<float>& radii, const Paint& paint,
            Part part = Part::Still, int segments = 8);
  /// A cone from a circle of `radius` at `base` to the point `tip`.
  void cone(glm::vec3 base, float radius, glm::vec3 tip, const Paint& paint, Part part = Part::Still, int segments = 8);
  /// A flat triangle facing `normal` side up (both faces drawn).
  void triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 color, Part part = Part::Still);
  /// The hip height the next legs swing about, metres.
  float hip = 0;

 private:
  void vertex(glm::vec3 p, glm::vec3 n, const Paint& paint, Part part);
  /// roundedBox with one step: 44 triangles, where a grid of three by three a face takes 108.
  void bevelledBox(glm::vec3 centre, glm::vec3 half, glm::vec3 inner, const Paint& paint, Part part);
};

}  // namespace cc::kit
