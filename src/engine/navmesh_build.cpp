/*
 * Turns boxes into a Detour navigation mesh through Recast's voxel pipeline. A transform's box
 * becomes eight corners in scaled world space, and these yield either triangles to rasterise or a
 * convex ground outline to cut with. The build strips the voxels an agent cannot stand on, cuts
 * and erodes the rest, and traces what remains into polygons packed as one block of bytes. Each
 * thread keeps its last successful input and bytes, so an identical request only copies them. A
 * build that fails at any stage returns null.
 */
#include "engine/navmesh_build.h"

#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/log.h"
#include "engine/scene.h"

namespace cc::detail {

namespace {

// Detour's default filter passes a polygon only if it shares a flag with the filter, so a polygon
// left at 0 is never walked.
constexpr unsigned short kWalkableFlag = 1;

// Every level loads the same ground and house, and Recast took about 25 ms of each load to voxelise
// them again (a sixth of a whole game played headless). The last mesh's input and Detour data are
// kept, and the same input gets a copy of the same data: the mesh is bit for bit the one a fresh
// build makes.
struct LastBuild {
  bool valid = false;
  NavMeshBuildSettings settings;
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<Cut> cuts;
  std::vector<unsigned char> data;
  int polygons = 0;
};
// One per thread, so builds on different threads share nothing and need no lock.
thread_local LastBuild last;

// Compares just the settings buildMesh reads; crowd settings may differ without a new build. A new
// setting that shapes the mesh must be added here, or changing it would return the old mesh.
bool sameSettings(const NavMeshBuildSettings& a, const NavMeshBuildSettings& b) {
  return a.cellSize == b.cellSize && a.cellHeight == b.cellHeight && a.agentRadius == b.agentRadius &&
         a.agentHeight == b.agentHeight && a.agentClimb == b.agentClimb && a.maxSlope == b.maxSlope &&
         a.maxCells == b.maxCells;
}

// Order counts: the same cuts listed differently compare unequal, which costs a fresh build but
// never gives a wrong mesh.
bool sameCuts(const std::vector<Cut>& a, const std::vector<Cut>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].footprint != b[i].footprint || a[i].bottom != b[i].bottom || a[i].top != b[i].top) return false;
  return true;
}

// A Detour mesh over its own copy of `bytes`, which it frees.
NavMeshPtr meshOver(const unsigned char* bytes, size_t size) {
  // Comes from dtAlloc because DT_TILE_FREE_DATA makes the mesh release it with dtFree.
  auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(size), DT_ALLOC_PERM));
  if (!data) return nullptr;
  std::memcpy(data, bytes, size);
  NavMeshPtr mesh(dtAllocNavMesh());
  // The mesh owns the bytes only once init succeeds; until then they must be freed here.
  if (!mesh || dtStatusFailed(mesh->init(data, static_cast<int>(size), DT_TILE_FREE_DATA))) {
    dtFree(data);
    return nullptr;
  }
  return mesh;
}

// Recast reports trouble through its context; the game's log is where it belongs.
class BuildLog : public rcContext {
 public:
  BuildLog() : rcContext(true) {}

 protected:
  // Progress messages are dropped; only errors and warnings reach the log.
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    std::string text = "navigation: " + std::string(msg, static_cast<size_t>(len));
    if (category == RC_LOG_ERROR)
      log::error(text);
    else if (category == RC_LOG_WARNING)
      log::warning(text);
  }
};

}  // namespace

Box worldBox(const Transform& transform, glm::vec3 center, glm::vec3 size) {
  glm::mat4 m = transform.localToWorld();
  Box box;
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the sides: bit 0 is x, bit 1 is y, bit 2 is z. Corner 5 (binary 101) is
    // +x, -y, +z. The face table in addBoxTriangles relies on this numbering.
    glm::vec3 sign((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    box.corners[static_cast<size_t>(i)] = glm::vec3(m * glm::vec4(center + size * sign, 1.0f)) * kScale;
  }
  return box;
}

// A box's twelve triangles, each wound so its normal points out of the box: Recast tells
// walkable from steep by the normal, and a mirrored object would flip the winding otherwise.
void addBoxTriangles(const Box& box, std::vector<float>& verts, std::vector<int>& tris, bool underside) {
  static constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                       {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  // Indices start after the vertices already present, so several boxes can share one pair of
  // arrays.
  int base = static_cast<int>(verts.size() / 3);
  glm::vec3 middle(0.0f);
  for (const glm::vec3& c : box.corners) {
    verts.insert(verts.end(), {c.x, c.y, c.z});
    middle += c / 8.0f;
  }
  for (const auto& face : kFaces) {
    for (const std::array<int, 3>& t :
         {std::array<int, 3>{face[0], face[1], face[2]}, std::array<int, 3>{face[0], face[2], face[3]}}) {
      const glm::vec3& a = box.corners[static_cast<size_t>(t[0])];
      const glm::vec3& b = box.corners[static_cast<size_t>(t[1])];
      const glm::vec3& c = box.corners[static_cast<size_t>(t[2])];
      const glm::vec3 normal = glm::cross(b - a, c - a);
      // Outward means pointing away from the box's middle. When it does not, the last two indices
      // are swapped below, so the winding in the table does not matter.
      bool outward = glm::dot(normal, (a + b + c) / 3.0f - middle) >= 0.0f;
      // Without the underside, triangles facing within about 45 degrees of straight down are left
      // out; their corners stay in verts.
      if (!underside && (outward ? normal.y : -normal.y) < -0.7f * glm::length(normal)) continue;
      tris.insert(tris.end(), {base + t[0], base + (outward ? t[1] : t[2]), base + (outward ? t[2] : t[1])});
    }
  }
}

// The footprint of a box seen from above: the convex hull of its corners on the ground plane.
std::vector<float> footprint(const Box& box) {
  std::vector<glm::vec2> pts;
  for (const glm::vec3& c : box.corners) pts.emplace_back(c.x, c.z);
  std::sort(pts.begin(), pts.end(),
            [](glm::vec2 a, glm::vec2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  auto cross = [](glm::vec2 o, glm::vec2 a, glm::vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  // Builds the hull as two chains over the sorted points. Popping on a cross product of 0 also
  // drops collinear and repeated points: an upright box projects its eight corners onto four
  // spots, two on each.
  std::vector<glm::vec2> hull(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  // Walks back from the second-last point; `lower` keeps this chain from popping the finished one.
  // It ends on the starting point, so an upright box gives k = 5.
  for (size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  std::vector<float> out;
  if (k < 4) return out;  // a flat box has no footprint to cut
  // Skips that repeated last point, leaving four vertices for an upright box. Their y is 0 because
  // the cut takes its heights separately.
  for (size_t i = 0; i + 1 < k; ++i) out.insert(out.end(), {hull[i].x, 0.0f, hull[i].y});
  return out;
}

// Voxelises the surfaces, cuts the obstacles out, and turns what is left into a Detour mesh.
NavMeshPtr buildMesh(const NavMeshBuildSettings& s, const std::vector<float>& verts,
                     const std::vector<int>& tris, const std::vector<Cut>& cuts, int* polygons) {
  // Written as a negated test so that NaN is refused too.
  if (!(s.cellSize > 0 && s.cellHeight > 0 && s.agentHeight > 0 && s.agentRadius >= 0 && s.agentClimb >= 0)) {
    log::error("navigation: cell sizes and agent height must be positive, radius and climb not negative");
    return nullptr;
  }
  if (last.valid && sameSettings(last.settings, s) && last.verts == verts && last.tris == tris &&
      sameCuts(last.cuts, cuts)) {
    *polygons = last.polygons;
    return meshOver(last.data.data(), last.data.size());
  }
  // Cleared before any work, so a build that fails midway cannot leave new bytes paired with an
  // old input.
  last.valid = false;
  BuildLog ctx;
  rcConfig cfg{};
  cfg.cs = s.cellSize * kScale;
  cfg.ch = s.cellHeight * kScale;
  cfg.walkableSlopeAngle = s.maxSlope;
  // Voxel counts divide two unscaled lengths, so kScale cancels. Height and radius round up and
  // climb rounds down, erring towards more clearance and lower steps. The defaults give 20, 4 and
  // 4 cells.
  cfg.walkableHeight = std::max(3, static_cast<int>(std::ceil(s.agentHeight / s.cellHeight)));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / s.cellHeight));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
  cfg.maxEdgeLen = static_cast<int>(20.0f * s.agentRadius / s.cellSize);
  cfg.maxSimplificationError = 1.3f;
  // Counted in cells: at 5 mm, isolated regions under 64 cells (4 × 4 cm) are dropped, and regions
  // under 400 cells (10 × 10 cm) are merged into neighbours where possible.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.detailSampleDist = cfg.cs * 6.0f;
  cfg.detailSampleMaxError = cfg.ch;
  const int nverts = static_cast<int>(verts.size() / 3), ntris = static_cast<int>(tris.size() / 3);
  rcCalcBounds(verts.data(), nverts, cfg.bmin, cfg.bmax);
  // Checked before counting cells in integers, which a ground far too big would overflow.
  const double across = (cfg.bmax[0] - cfg.bmin[0]) / cfg.cs + 1,
               deep = (cfg.bmax[2] - cfg.bmin[2]) / cfg.cs + 1;
  // A 2 × 2 m ground at 5 mm counts 401 × 401 = 160,801 cells, far below the default limit. The
  // negation also refuses NaN.
  if (!(across * deep <= static_cast<double>(s.maxCells))) {
    log::error("navigation: the walkable ground needs " +
               std::to_string(static_cast<long long>(across * deep)) +
               " cells, more than the limit; no mesh was built");
    return nullptr;
  }
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  Owned<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
  // Triangles start unwalkable; the marking step below changes only those within the slope limit.
  std::vector<unsigned char> areas(static_cast<size_t>(ntris), RC_NULL_AREA);
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return nullptr;
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nverts, tris.data(), ntris,
                          areas.data());
  if (!rcRasterizeTriangles(&ctx, verts.data(), nverts, tris.data(), areas.data(), ntris, *solid,
                            cfg.walkableClimb))
    return nullptr;
  // This filter can make spans walkable while the next two only take that away, so it must run
  // first or it could undo their work.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  Owned<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
    return nullptr;
  solid.reset();
  // Obstacles are cut before erosion, so agents keep their radius away from walls as from edges.
  for (const Cut& cut : cuts)
    rcMarkConvexPolyArea(&ctx, cut.footprint.data(), static_cast<int>(cut.footprint.size() / 3), cut.bottom,
                         cut.top, RC_NULL_AREA, *chf);
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return nullptr;
  // The region step grows its regions from these distances, so they must be computed after erosion
  // and before it.
  if (!rcBuildDistanceField(&ctx, *chf)) return nullptr;
  if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return nullptr;

  Owned<rcContourSet, rcFreeContourSet> contours(rcAllocContourSet());
  if (!contours || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
    return nullptr;
  Owned<rcPolyMesh, rcFreePolyMesh> poly(rcAllocPolyMesh());
  if (!poly || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *poly)) return nullptr;
  Owned<rcPolyMeshDetail, rcFreePolyMeshDetail> detail(rcAllocPolyMeshDetail());
  if (!detail ||
      !rcBuildPolyMeshDetail(&ctx, *poly, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail))
    return nullptr;
  // Everything was cut, eroded or too small: null is returned without a log line here.
  if (poly->npolys == 0) return nullptr;
  for (int i = 0; i < poly->npolys; ++i)
    poly->flags[i] = poly->areas[i] == RC_WALKABLE_AREA ? kWalkableFlag : 0;

  dtNavMeshCreateParams params{};
  params.verts = poly->verts;
  params.vertCount = poly->nverts;
  params.polys = poly->polys;
  params.polyAreas = poly->areas;
  params.polyFlags = poly->flags;
  params.polyCount = poly->npolys;
  params.nvp = poly->nvp;
  params.detailMeshes = detail->meshes;
  params.detailVerts = detail->verts;
  params.detailVertsCount = detail->nverts;
  params.detailTris = detail->tris;
  params.detailTriCount = detail->ntris;
  // Detour wants these as lengths in mesh units, not the voxel counts Recast used.
  params.walkableHeight = s.agentHeight * kScale;
  params.walkableRadius = s.agentRadius * kScale;
  params.walkableClimb = s.agentClimb * kScale;
  rcVcopy(params.bmin, poly->bmin);
  rcVcopy(params.bmax, poly->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) return nullptr;
  // Kept apart from any live mesh, because Detour writes its links into the bytes it is given.
  last.data.assign(data, data + size);
  dtFree(data);
  NavMeshPtr mesh = meshOver(last.data.data(), last.data.size());
  if (!mesh) return nullptr;
  last.settings = s;
  last.verts = verts;
  last.tris = tris;
  last.cuts = cuts;
  last.polygons = *polygons = poly->npolys;
  // Set last, once the input, bytes and polygon count all belong to the same build.
  last.valid = true;
  return mesh;
}

}  // namespace cc::detail
