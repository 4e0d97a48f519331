#pragma once
// The navigation mesh's build: the scene's walkable boxes voxelised by Recast, the obstacles'
// footprints cut out, and what is left turned into a Detour mesh. Only navigation.cpp includes
// this; game code and the rest of the engine use engine/navigation.h.

#include <recastnavigation/DetourNavMesh.h>

#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "engine/navigation.h"

namespace cc::detail {

// Detour has distances built in for people-sized agents in metres: a path corner closer than
// 1 cm counts as reached, and lines of sight shorter than 1 cm are not optimised. Our cats are
// 2 cm across, so Detour sees the world ten times larger; times stay as they are, so speeds and
// accelerations scale like lengths.
inline constexpr float kScale = 10.0f;

/// Owns a Recast or Detour object and frees it with the library's own function.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;

using NavMeshPtr = Owned<dtNavMesh, dtFreeNavMesh>;

struct Box {
  std::array<glm::vec3, 8> corners;  // world space, Detour units
};

/// The corners of a box given in an object's local space (`center`, `size`), in world space and
/// Detour units.
Box worldBox(const Transform& transform, glm::vec3 center, glm::vec3 size);

/// A box's twelve triangles, each wound so its normal points out of the box: Recast tells
/// walkable from steep by the normal, and a mirrored object would flip the winding otherwise.
/// Without `underside` the faces that look down are left out: they are never walked on, and
/// matter only as the ceiling of ground beneath the box.
void addBoxTriangles(const Box& box, std::vector<float>& verts, std::vector<int>& tris, bool underside = true);

/// The footprint of a box seen from above: the convex hull of its corners on the ground plane.
std::vector<float> footprint(const Box& box);

/// An obstacle's footprint, cut out of the mesh between `bottom` and `top` (Detour units).
struct Cut {
  std::vector<float> footprint;
  float bottom, top;
};

/// Voxelises the surfaces (`verts`: x, y, z in Detour units; `tris`: three vertex indices each),
/// cuts the obstacles out, and turns what is left into a Detour mesh with `*polygons` polygons.
/// nullptr when nothing walkable is left, when Recast fails (its complaints go to the log), or
/// with an error line when the settings are out of range or the ground needs more than
/// `s.maxCells` cells.
NavMeshPtr buildMesh(const NavMeshBuildSettings& s, const std::vector<float>& verts,
                     const std::vector<int>& tris, const std::vector<Cut>& cuts, int* polygons);

}  // namespace cc::detail
