#pragma once
// One frame's description: what the window's renderer draws, built from the scene without any
// graphics API, so that a test can read it headless. Meshes are batched by mesh and pass (one
// instanced draw per batch: the cost of a frame follows its pixels, not how many cubes or cats
// there are), the canvas is one vertex list in draw order with a batch wherever the picture's
// texture changes, and particles are one instanced batch of billboards.
//
// Coordinates: world metres for instances and particles; back-buffer pixels from the bottom-left
// corner for the canvas, whose 1080 × 1920 reference is scaled to fit the back buffer whole
// (matching its width or its height, whichever keeps every control on screen).

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/assets.h"
#include "engine/render_quality.h"

namespace cc {

class GlyphAtlas;
class Runtime;

/// One copy of a mesh. `pose` drives the walk in the vertex shader: x the stride's phase
/// (radians), y the legs' swing (radians either way), z the body's bob (metres), w sitting (0
/// or 1). Meshes without legs ignore it.
struct MeshInstance {
  glm::mat4 model{1.0f};
  glm::vec4 color{1.0f};  ///< linear tint, multiplies the vertex colours; alpha < 1 is see-through
  glm::vec4 pose{0.0f};
};

struct MeshBatch {
  MeshHandle mesh;
  bool transparent = false;  ///< drawn after the opaque ones, blended, casting no shadow
  bool castsShadow = true;   ///< drawn into the shadow map (opaque batches only)
  bool receivesShadow = true;  ///< shaded with the shadow map (when the quality draws one)
  std::vector<MeshInstance> instances;
};

/// A round billboard facing the camera.
struct Particle {
  glm::vec3 position{0.0f};  ///< world metres
  float size = 0;            ///< diameter, metres
  glm::vec4 color{1.0f};
};

/// How a canvas vertex is shaded (`UiVertex::params.x`).
enum class UiMode { Picture = 0, Glyph = 1, RadialPicture = 2 };

struct UiVertex {
  glm::vec2 position{0.0f};  ///< back-buffer pixels from the bottom-left corner
  glm::vec2 uv{0.0f};        ///< into the batch's picture, or its glyph atlas for glyphs
  glm::vec2 local{0.0f};     ///< 0 to 1 across the whole image (radial fill and dissolve)
  glm::vec4 color{1.0f};     ///< straight alpha
  /// x the `UiMode`; y the dissolve (0 shown to 1 gone); z the radial fill (0 to 1) or a glyph's
  /// outline width in atlas pixels; w the colour saturation (1 full, 0 grey).
  glm::vec4 params{0.0f, 0.0f, 1.0f, 1.0f};
};

/// A run of canvas triangles drawn with one picture texture and one glyph atlas.
struct UiBatch {
  TextureHandle picture;  ///< null: solid colour
  TextureHandle glyphs;   ///< null: no text in the run
  uint32_t first = 0;     ///< first vertex
  uint32_t count = 0;     ///< vertices, three per triangle
};

struct FrameView {
  int width = 1, height = 1;  ///< back buffer, pixels
  bool hasCamera = false;     ///< false: only the sky and the canvas
  glm::mat4 view{1.0f}, projection{1.0f};
  glm::vec3 cameraPosition{0.0f};
  glm::vec3 toSun{0.0f, 1.0f, 0.0f};  ///< unit vector toward the sun
  glm::mat4 sunViewProjection{1.0f};  ///< world to the shadow map's clip space
  float canvasScale = 1;              ///< back-buffer pixels per canvas unit
};

struct DrawList {
  FrameView view;
  RenderQuality quality;
  std::vector<MeshBatch> opaque;       ///< sorted by mesh
  std::vector<MeshBatch> transparent;  ///< sorted by mesh
  std::vector<Particle> particles;
  std::vector<UiVertex> ui;
  std::vector<UiBatch> uiBatches;

  /// Opaque batches that cast a shadow.
  int shadowCasters() const;
  /// Draw calls replaying this list takes: sky, shadow casters (when shadows are on), opaque and
  /// transparent batches, particles, canvas batches and the final scale-up.
  int drawCalls() const;
  /// Instances over every mesh batch.
  size_t instanceCount() const;
};

/// Builds frames from the live scene. Keeps the glyph atlases between frames.
class DrawListBuilder {
 public:
  DrawListBuilder();
  ~DrawListBuilder();
  /// The faces text is set in where a label names none: the first that has a glyph wins.
  void setDefaultFonts(std::vector<FontHandle> faces);
  /// Builds the default faces' glyph atlas now rather than at the first label (a window opening
  /// may do it on another thread while it paints its pictures; nothing else may use the builder
  /// meanwhile).
  void prewarm() { atlasFor(nullptr); }
  /// Adds a solid rectangle (back-buffer pixels: left, bottom, right, top) over everything in
  /// `list`, for what the app draws above the scene (the test ads).
  void overlayRect(DrawList& list, glm::vec4 pixels, glm::vec4 color);
  /// Adds a line of text in the default faces, centred on `centre`, `pixels` high, over
  /// everything in `list`.
  void overlayText(DrawList& list, std::string_view text, glm::vec2 centre, float pixels, glm::vec4 color);
  /// Describes the scene of `runtime` as seen by its main camera on a back buffer of
  /// width × height pixels [Limit: >= 1 each]. Reuses `out`'s storage.
  void build(Runtime& runtime, const RenderQuality& quality, int width, int height, DrawList& out);

 private:
  const GlyphAtlas* atlasFor(const FontHandle& font);
  std::vector<FontHandle> defaultFonts_;
  std::unordered_map<uint64_t, std::shared_ptr<const GlyphAtlas>> atlases_;  // by font id, 0 the default
};

/// Pixels of a frame `height` pixels tall that one metre across the view spans at the world point
/// `at`, seen through `projection` × `view`; 0 on or behind the camera's plane.
float pixelsPerMetre(const glm::mat4& view, const glm::mat4& projection, glm::vec3 at, int height);
/// The mesh a copy of `mesh` is drawn with where one metre of the mesh's own space spans `pixels`
/// (0: keeps `mesh`): down its chain of coarser meshes while its detail span covers fewer
/// pixels than the next one's threshold.
const MeshHandle& detailFor(const MeshHandle& mesh, float pixels);

/// Canvas units (from the canvas centre, the 1080 × 1920 reference) to back-buffer pixels.
glm::vec2 canvasToPixels(glm::vec2 canvas, int width, int height);
/// Back-buffer pixels per canvas unit of the game's screen canvases (engine/canvas.h's
/// references, portrait or landscape) for a back buffer of that size.
float canvasScale(int width, int height);

}  // namespace cc
