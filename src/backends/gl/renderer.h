#pragma once
// The OpenGL 3.3 core renderer: replays a `DrawList` into the current context. Passes: the sun's
// shadow map, the scene (sky, instanced meshes, particles) and the canvas into an off-screen
// back buffer (multisampled when asked), then the resolve and the scale-up to the window.
// Meshes and textures are uploaded once per asset and again when their `version` changes (or a
// texture is wanted at another size or filtering); a texture whose pixels its owner released keeps
// what was uploaded, and says so (lackedPixels).
//
// Needs a current GL 3.3 core context on the calling thread for every call, and the same one
// for its whole life. Not thread-safe.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/draw_list.h"

namespace cc::gl {

/// Where a frame's time went, milliseconds of wall time (measured only while profiling, when
/// each pass is waited for).
struct PassTimes {
  double shadow = 0, scene = 0, canvas = 0, resolve = 0;
  bool shadowSkipped = false;  ///< the casters had not changed: last frame's map was kept
};

/// What the renderer drew: counters over its life and the last frame's back buffer, so a test can
/// tell a cheaper quality from the outside.
struct RenderCounters {
  uint64_t frames = 0;        ///< frames rendered
  uint64_t shadowPasses = 0;  ///< of them, frames that drew the sun's shadow map
  bool lastShadowPass = false;
  int lastShadowSide = 0;  ///< texels a side of the shadow map the last drawn one was drawn into
  int lastWidth = 0, lastHeight = 0;  ///< the last frame's back buffer, pixels
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// Compiles the programs. False with *error when the context cannot run them.
  bool init(std::string* error);
  /// Draws `list` (built for a back buffer of list.view.width × height) and scales it up to the
  /// window's drawable of windowWidth × windowHeight pixels, into the default framebuffer.
  void render(const DrawList& list, int windowWidth, int windowHeight);
  /// Samples per pixel of the back buffer now (0: no multisampling): the count asked for where
  /// the driver has it, else the next one up, else the driver's largest.
  int samplesInUse() const { return samples_; }
  /// Waits until the GPU has drawn everything asked of it so far.
  void finish();
  /// Waits for each pass and times it (for the benchmark).
  void setProfiling(bool on) { profiling_ = on; }
  const PassTimes& lastPassTimes() const { return times_; }
  const RenderCounters& counters() const { return counters_; }
  /// Draw calls and blits the last frame took, as the driver saw them.
  int lastDrawCalls() const { return drawCalls_; }
  /// The last frame wanted `texture` uploaded again (another size or filtering) while its pixels
  /// were released (empty `rgba`, sides kept): it drew what was uploaded before.
  bool lackedPixels(const Texture& texture) const;
  /// This version of `texture` is uploaded, so its owner may release the CPU pixels.
  bool holds(const Texture& texture) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int samples_ = 0;
  int drawCalls_ = 0;
  bool trimmed_ = false;
  bool profiling_ = false;
  PassTimes times_;
  RenderCounters counters_;
};

/// The rows [*bottom, *top) of a back buffer of width × height pixels that the scene must draw:
/// all but those that opaque solid canvas bars spanning the whole width (`ui`, quads of six
/// vertices) paint over from the bottom or the top edge inward. *bottom >= *top when they hide
/// it all.
void sceneRows(const std::vector<UiVertex>& ui, int width, int height, int* bottom, int* top);

/// A rectangle of shadow-map texels: [x0, x1) × [y0, y1); empty when either side is not positive.
struct TexelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  long long area() const { return empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
  /// The smallest rectangle holding both (an empty one adds nothing).
  TexelRect joined(const TexelRect& o) const;
  bool operator==(const TexelRect&) const = default;
};

/// The texels of a side × side shadow map a caster may cover: the box `low`..`high` (metres, in
/// its mesh's space) grown by a quarter of its diagonal every way (a walking cat's legs and tail
/// swing out of its resting shape), placed by `model` and seen through the sun's orthographic
/// `sun`, plus a texel of rounding; clamped to the map, so empty when it falls outside.
TexelRect casterTexels(glm::vec3 low, glm::vec3 high, const glm::mat4& model, const glm::mat4& sun, int side);

/// The part of a side × side shadow map a frame's casters fall in, drawn as a map of its own: a
/// square of `side` texels (a multiple of 64 up to the whole map's side) whose corner is texel
/// (x, y) of the whole map, on the same texel grid, so every shadow falls on the same texels as in
/// the whole map. `fromMap` takes the whole map's clip space to the square's.
struct ShadowCrop {
  int x = 0, y = 0, side = 0;
  glm::mat4 fromMap{1.0f};
};

/// The smallest such square holding `cast` (texels of the whole map) and at least `least` texels
/// a side, centred on it where the map's edges allow; the smallest square (64 texels) at the corner when
/// nothing casts.
ShadowCrop shadowCrop(const TexelRect& cast, int side, int least = 0);

/// Which part of the canvas shader a run of quads takes: the software rasteriser runs both ways
/// of a branch that differs between pixels, so pictures and glyphs drawn apart each skip the
/// other's texture reads.
enum class CanvasPath { Pictures, Glyphs, Both };

/// Canvas quads drawn in one call: one batch's textures, one shader path.
struct CanvasRun {
  size_t batch = 0;
  CanvasPath path = CanvasPath::Pictures;
  bool costly = false;          ///< radial fills or dissolves (the shader's costly part)
  std::vector<uint32_t> quads;  ///< the first vertex of each quad in `ui`, in drawing order
};

/// At most this many runs part pictures from glyphs; past it quads keep to the canvas's order,
/// both paths in one run. [Limit: 24]
inline constexpr size_t kMostCanvasRuns = 24;

/// The runs the canvas `ui` (quads of six vertices, in `batches`) draws in: wholly see-through
/// quads left out (blending them changes no pixel), and so are quads wholly under an opaque solid
/// rectangle drawn after them (the ad banner paints over them); a quad moved back to the last run
/// of its kind when it overlaps no quad drawn after that run, so what overlaps keeps its order.
void canvasRuns(const std::vector<UiVertex>& ui, const std::vector<UiBatch>& batches, std::vector<CanvasRun>* runs);

/// The sample count the renderer takes for `asked` from the counts a driver offers: 0 stays 0;
/// otherwise the smallest offered count >= asked, else the largest offered (0 when none).
int pickSamples(int asked, const std::vector<int>& offered);

}  // namespace cc::gl
