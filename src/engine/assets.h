#pragma once
// CPU-side assets: meshes, textures, sprites and fonts (sound clips are `AudioClip`). Scene code
// makes them (procedural meshes and pictures) and a decoder makes textures from downloaded
// images; components hold them through shared handles and never by a name that a backend must
// resolve. A backend uploads an asset once, keyed by its `id`, and again only when `version`
// changes. Headless runs keep the assets and draw nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace cc {

/// A fresh asset number, never 0 and never reused within a process. Thread-safe.
uint64_t nextAssetId();

/// An sRGB channel value (0 to 1, as a texture's bytes over 255 hold it) in linear light.
float srgbToLinear(float c);

/// One corner of a triangle.
struct MeshVertex {
  glm::vec3 position{0.0f};  ///< metres, in the mesh's own space
  glm::vec3 normal{0.0f, 1.0f, 0.0f};  ///< unit length
  glm::vec4 color{1.0f};     ///< linear red, green, blue, alpha; 0 to 1; multiplied by the renderer's tint
  glm::vec2 uv{0.0f};        ///< texture coordinates, 0 to 1
};

/// Pixels in memory: 8-bit sRGB red, green, blue and straight (not premultiplied) alpha, rows
/// from the top.
struct Texture {
  std::string name;
  int width = 0;   ///< pixels [Limit: 0 to 4096]
  int height = 0;  ///< pixels [Limit: 0 to 4096]
  std::vector<uint8_t> rgba;  ///< width × height × 4 bytes
  /// Smooth (bilinear, mipmapped) sampling; false for crisp pixel art and glyph atlases.
  bool smooth = true;
  uint64_t id = nextAssetId();
  uint32_t version = 0;
};

/// Triangles with their corners. Front faces wind counter-clockwise seen from outside.
struct Mesh {
  std::string name;  ///< for dumps and error lines only
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;  ///< three per triangle [Limit: each < vertices.size()]
  uint64_t id = nextAssetId();
  /// Raised by whoever edits the geometry or the picture after the first draw, so the backend
  /// uploads it again.
  uint32_t version = 0;
  /// A picture laid on the faces that look up, as seen from straight above (optional): its
  /// colours multiply the vertex colours there. It spans `pictureArea`, metres of mesh space:
  /// x and z of its first texel's outer corner, then its width along x and depth along z (> 0);
  /// the first row lies at the smallest z. Few large triangles under a picture cost the software
  /// rasteriser far less than a fine grid of coloured ones, and look the same.
  std::shared_ptr<const Texture> picture;
  glm::vec4 pictureArea{0.0f, 0.0f, 1.0f, 1.0f};

  /// The same shape in fewer facets (its silhouette and colours kept), drawn instead of this one
  /// wherever `detailSpan` metres of the mesh, scaled as the copy is, would span fewer than
  /// `coarserBelow` pixels of the frame's height. A cat a few dozen pixels tall is drawn from a
  /// few hundred triangles rather than a thousand of less than a pixel each, which the software
  /// rasteriser pays for one by one. The coarser mesh may have a coarser one of its own.
  std::shared_ptr<const Mesh> coarser;
  float detailSpan = 0;    ///< metres of mesh space [Limit: >= 0]
  float coarserBelow = 0;  ///< pixels [Limit: >= 0]

  /// Leaves the geometry to be made when the mesh is next drawn, for a mesh that changes more
  /// often than anyone looks at it (the house rises with the deliveries, and a headless run
  /// draws nothing): `build` fills the mesh in and raises `version`. It replaces a build still
  /// waiting; until it has run, the vertices and indices are what they were. Main thread only.
  void buildWhenDrawn(std::function<void(Mesh&)> build) { pendingBuild_ = std::move(build); }
  /// Runs the waiting build, if any: the frame's draw list calls it before the mesh is drawn.
  /// Const because drawing sees meshes through const handles; a build can only be waiting on a
  /// mesh that `buildWhenDrawn` reached as mutable, so the build may change it.
  void readyToDraw() const;
  bool buildPending() const { return static_cast<bool>(pendingBuild_); }

 private:
  mutable std::function<void(Mesh&)> pendingBuild_;
};

/// A rectangle of a texture, drawn on a UI image. `border` makes it a nine-slice picture whose
/// corners keep their size when the image is stretched.
struct Sprite {
  std::string name;
  std::shared_ptr<const Texture> texture;
  glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};  ///< x, y, width, height in texture coordinates (0 to 1, y down)
  glm::vec4 border{0.0f};                     ///< left, bottom, right, top, in texture pixels
  /// Canvas units the picture takes where its image has no rectangle of its own (its native size).
  glm::vec2 size{100.0f, 100.0f};
  /// Texture pixels per canvas unit: how large a nine-slice border draws. [Limit: > 0]
  float pixelsPerUnit = 1.0f;
  /// Drawn over the whole screen whatever its place (the fade screen, full-screen panels).
  bool coverScreen = false;
  /// A popup: a dim backdrop covers the screen beneath it.
  bool backdrop = false;
  glm::vec2 pivot{0.5f, 0.5f};                ///< the point it is placed by, 0 to 1 of its rectangle
  uint64_t id = nextAssetId();
};

/// A TrueType font file in memory, shared by every label that uses it.
struct Font {
  std::string name;           ///< family and style, e.g. "Comfortaa Bold"
  std::string path;           ///< where it was read from, for error lines
  std::vector<uint8_t> data;  ///< the whole .ttf file
  uint64_t id = nextAssetId();
};

using MeshHandle = std::shared_ptr<const Mesh>;
using TextureHandle = std::shared_ptr<const Texture>;
using SpriteHandle = std::shared_ptr<const Sprite>;
using FontHandle = std::shared_ptr<const Font>;

}  // namespace cc
