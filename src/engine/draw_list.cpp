/*
 * Turns the live scene into one flat list for a renderer: meshes grouped into instanced batches,
 * particles, and canvas quads in drawing order. build() fills the view, walks the components once,
 * and sets world labels and pictures aside; then it writes quads through a UiWriter, world items
 * before canvases. Glyph atlases are made on first use and kept between builds. The overlay calls
 * append to a finished list, so they belong after build(), which clears it.
 */
#include "engine/draw_list.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/canvas.h"
#include "engine/input.h"
#include "engine/facades.h"
#include "engine/glyph_atlas.h"
#include "engine/material.h"
#include "engine/mesh_renderer.h"
#include "engine/particles.h"
#include "engine/rect.h"
#include "engine/runtime.h"
#include "engine/ui.h"

namespace cc {

namespace {

// The sun stands to the upper left of the game's view (which looks along +x, so its left is +z)
// and a little toward the camera: shadows fall back and to the right, away from the player.
const glm::vec3 kToSun = glm::normalize(glm::vec3(-0.35f, 1.0f, 0.6f));
// The yard the sun's shadow map covers: the ground's middle; the quality's shadow distance is
// the radius (1.9 m takes it all in).
constexpr glm::vec3 kShadowCentre{0.2f, 0.0f, 0.0f};
// A stride: legs swing this far at this rate while walking; running doubles both.
constexpr float kStrideHz = 2.2f;
constexpr float kSwing = 0.55f;
constexpr float kBob = 0.003f;
// Text outline, as a share of the text's height, and never thinner than this many pixels.
constexpr float kOutlineShare = 0.07f;
constexpr float kOutlineMinPixels = 1.2f;

// Derives a phase offset from an address, so that figures do not step in time with each other. The
// result runs from 0 to 6.282, just under a full turn, and stays the same for as long as the
// object lives at that address.
float seedOf(const void* p) {
  // The lowest four bits are dropped because alignment makes them much alike between objects; the
  // mixing below spreads the rest.
  auto n = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) >> 4);
  n ^= n >> 13;
  n *= 0x5bd1e995u;
  n ^= n >> 15;
  return static_cast<float>(n % 6283u) / 1000.0f;
}

// Packs the movement as phase, swing, bob and a sitting flag; all zero means standing still.
glm::vec4 poseOf(const GameObject& object, float time) {
  const Animator* animator = object.GetComponent<Animator>();
  // Body parts without an Animator use their direct parent's, one level up and no further.
  if (!animator)
    if (GameObject* parent = object.transform.parent()) animator = parent->GetComponent<Animator>();
  if (!animator) return glm::vec4(0.0f);
  const std::string& state = animator->state();
  // Seeded by the animator and not by the part, so all parts driven by one animator share a phase.
  const float phase = time * kStrideHz * 2 * std::numbers::pi_v<float> + seedOf(animator);
  if (state == "walk") return {phase, kSwing, kBob, 0};
  // Running doubles the rate and the bob, while the swing grows by half, from 0.55 to 0.825.
  if (state == "run") return {phase * 2, kSwing * 1.5f, kBob * 2, 0};
  if (state == "sit") return {0, 0, 0, 1};
  return glm::vec4(0.0f);
}

// Far wider than a screen, so a quad on it comes through rect() uncut.
constexpr glm::vec4 kNoClip{-1e30f, -1e30f, 1e30f, 1e30f};

/// Collects canvas quads into vertex runs, starting a run only where a texture changes. Quads are
/// cut to `clip` (pixels: left, bottom, right, top) here rather than scissored by the renderer, so
/// a scroll view's edge costs no extra draw call and a test can see the cut in the list.
struct UiWriter {
  DrawList& out;
  glm::vec4 clip = kNoClip;

  // Appends one quad as two triangles. A run can hold one picture texture and one glyph texture at
  // a time, so a label over a picture needs no new run.
  void quad(const TextureHandle& picture, const TextureHandle& glyphs, const UiVertex (&corners)[4]) {
    UiBatch* batch = out.uiBatches.empty() ? nullptr : &out.uiBatches.back();
    // A texture fits if its slot is free or already holds the same one: picture A, glyphs G,
    // picture A make one run, and picture B then starts another. Only the last run is tried, since
    // joining an earlier one would change what is drawn over what.
    const bool fits = batch && (!picture || !batch->picture || batch->picture->id == picture->id) &&
                      (!glyphs || !batch->glyphs || batch->glyphs->id == glyphs->id);
    if (!fits) {
      out.uiBatches.push_back(UiBatch{.picture = {}, .glyphs = {}, .first = static_cast<uint32_t>(out.ui.size()), .count = 0});
      // Taken again after push_back, which may have moved the runs in memory.
      batch = &out.uiBatches.back();
    }
    if (picture && !batch->picture) batch->picture = picture;
    if (glyphs && !batch->glyphs) batch->glyphs = glyphs;
    for (int i : {0, 1, 2, 0, 2, 3}) out.ui.push_back(corners[i]);
    batch->count += 6;
  }

  /// An axis-aligned quad from (x0, y0) to (x1, y1) pixels with texture coordinates u0 v0 (at
  /// the lower left) to u1 v1, and local coordinates l0 to l1.
  void rect(const TextureHandle& picture, glm::vec4 px, glm::vec4 uv, glm::vec4 local, glm::vec4 color,
            glm::vec4 params) {
    const glm::vec4 cut{std::max(px.x, clip.x), std::max(px.y, clip.y), std::min(px.z, clip.z), std::min(px.w, clip.w)};
    // Drops quads that lie outside the clip or have no area; the negated form also drops those
    // with a NaN edge. From here on px has a positive width and height, so the divisions below are
    // sound.
    if (!(cut.x < cut.z && cut.y < cut.w)) return;
    if (cut != px) {
      // Texture and local coordinates follow the cut edges, so the visible part looks unchanged.
      const glm::vec4 f{(cut.x - px.x) / (px.z - px.x), (cut.y - px.y) / (px.w - px.y), (cut.z - px.x) / (px.z - px.x),
                        (cut.w - px.y) / (px.w - px.y)};
      // Each edge is placed at its fraction of the old span: a quad from 0 to 100 cut at 25 has
      // f.x = 0.25, so coordinates 0 to 1 become 0.25 to 1. It works as well where the second
      // value is the smaller, as with v.
      auto lerp4 = [&f](glm::vec4 v) {
        return glm::vec4(v.x + (v.z - v.x) * f.x, v.y + (v.w - v.y) * f.y, v.x + (v.z - v.x) * f.z, v.y + (v.w - v.y) * f.w);
      };
      uv = lerp4(uv);
      local = lerp4(local);
      px = cut;
    }
    UiVertex c[4];
    const glm::vec2 p[4] = {{px.x, px.y}, {px.z, px.y}, {px.z, px.w}, {px.x, px.w}};
    const glm::vec2 t[4] = {{uv.x, uv.y}, {uv.z, uv.y}, {uv.z, uv.w}, {uv.x, uv.w}};
    const glm::vec2 l[4] = {{local.x, local.y}, {local.z, local.y}, {local.z, local.w}, {local.x, local.w}};
    for (int i = 0; i < 4; ++i) c[i] = UiVertex{.position = p[i], .uv = t[i], .local = l[i], .color = color, .params = params};
    // The mode in params decides which of the run's two texture slots the texture goes to.
    const bool glyph = params.x == static_cast<float>(UiMode::Glyph);
    quad(glyph ? TextureHandle() : picture, glyph ? picture : TextureHandle(), c);
  }
};

/// `text` centred on `centre` (pixels), `pixels` high from ascent to descent, lines split at '\n'.
void writeText(UiWriter& ui, const GlyphAtlas& atlas, std::string_view text, glm::vec2 centre, float pixels,
               glm::vec4 color) {
  if (text.empty() || pixels < 1) return;
  // Screen pixels per atlas pixel; glyph sizes, offsets and advances are in atlas pixels until
  // multiplied by it.
  const float scale = pixels / GlyphAtlas::kPixelHeight;
  // Worked out in screen pixels, then turned into atlas pixels. At a height of 100 the share gives
  // 7 pixels; at 10 it gives 0.7, so the minimum of 1.2 applies. The cap keeps it below the
  // atlas's spread.
  const float outline = std::min(std::max(kOutlineMinPixels, pixels * kOutlineShare) / scale, GlyphAtlas::kSpread - 1);
  std::vector<std::string_view> lines;
  // Empty lines are kept, also one after a final '\n', and take up a full line's height.
  for (size_t start = 0;;) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const float lineHeight = (atlas.ascent() + atlas.descent()) * scale;
  // The block of lines is centred on the label's place; each line on the centre line.
  float baseline = centre.y + lineHeight * static_cast<float>(lines.size()) / 2 - atlas.ascent() * scale;
  for (std::string_view line : lines) {
    float pen = centre.x - atlas.measure(line) * scale / 2;
    for (size_t at = 0; at < line.size();) {
      // nextCodepoint moves `at` past the character it read; the loop has no step of its own.
      char32_t cp = nextCodepoint(line, &at);
      const Glyph* g = atlas.glyph(cp);
      const float advance = atlas.advance(cp) * scale;
      // A character with no glyph or an empty one, such as a space, draws nothing but still moves
      // the pen.
      if (g && g->size.x > 0) {
        // Digits sit centred in the shared digit advance.
        const float shift = (advance - g->advance * scale) / 2;
        // Pixels run upward while glyph offsets run downward, hence the subtraction; the v
        // coordinates below are swapped for the same reason.
        const float x0 = pen + shift + g->offset.x * scale, top = baseline - g->offset.y * scale;
        ui.rect(atlas.texture(), {x0, top - g->size.y * scale, x0 + g->size.x * scale, top},
                {g->uvMin.x, g->uvMax.y, g->uvMax.x, g->uvMin.y}, {0, 0, 1, 1}, color,
                {static_cast<float>(UiMode::Glyph), 0, outline, 1});
      }
      pen += advance;
    }
    baseline -= lineHeight;
  }
}

// The lengths of the matrix's x and y columns, which give the scale whatever the rotation; a
// mirrored axis still counts as positive.
glm::vec2 axisScale(const glm::mat4& m) { return {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1]))}; }

}  // namespace

float pixelsPerMetre(const glm::mat4& view, const glm::mat4& projection, glm::vec3 at, int height) {
  // For a perspective projection w is the depth in front of the camera. At 60 degrees, 1920 pixels
  // high and 2 m away, the result is 1.732 × 1920 / 4 = 831 pixels a metre.
  const float w = (projection * view * glm::vec4(at, 1.0f)).w;
  // Points at or behind the camera give 0, which detailFor takes as a reason to keep the finest
  // mesh.
  if (!(w > 1e-6f)) return 0;
  return std::abs(projection[1][1]) * static_cast<float>(height) / (2 * w);
}

const MeshHandle& detailFor(const MeshHandle& mesh, float pixels) {
  // Steps down the chain while the mesh's detail would be smaller on screen than its threshold: a
  // span of 0.1 at 200 pixels is 20, so a threshold of 30 moves on to the coarser one. The
  // returned reference points into the chain, so the mesh passed in must outlive it.
  const MeshHandle* m = &mesh;
  while (*m && (*m)->coarser && pixels > 0 && (*m)->detailSpan * pixels < (*m)->coarserBelow) m = &(*m)->coarser;
  return *m;
}

float canvasScale(int width, int height) {
  return ArrangedScaleFactor(glm::vec2(width, height), kReferenceResolution, kLandscapeReference);
}

glm::vec2 canvasToPixels(glm::vec2 canvas, int width, int height) {
  // The same mapping as CanvasToScreenPoint, but for the given size and the game's own references,
  // without a canvas or `Screen`.
  return glm::vec2(width, height) * 0.5f + canvas * canvasScale(width, height);
}

void DrawListBuilder::overlayRect(DrawList& list, glm::vec4 pixels, glm::vec4 color) {
  UiWriter ui{list};
  // With no texture the quad fits whichever run is last and starts a new one only in an empty
  // list.
  ui.rect(nullptr, pixels, glm::vec4(-1.0f), {0, 0, 1, 1}, color, {static_cast<float>(UiMode::Picture), 0, 1, 1});
}

void DrawListBuilder::overlayText(DrawList& list, std::string_view text, glm::vec2 centre, float pixels, glm::vec4 color) {
  UiWriter ui{list};
  if (const GlyphAtlas* atlas = atlasFor(nullptr)) writeText(ui, *atlas, text, centre, pixels, color);
}

int DrawList::drawCalls() const {
  const auto meshes = static_cast<int>(opaque.size() + transparent.size());
  // Casters are counted on top of their own batch, being drawn into the shadow map as well. Ten
  // opaque batches with six casters, two transparent ones, particles and three runs make 1 + 6 +
  // 12 + 1 + 3 + 1 = 24.
  const int casters = quality.shadows == ShadowType::None ? 0 : shadowCasters();
  return 1 + casters + meshes + (particles.empty() ? 0 : 1) + static_cast<int>(uiBatches.size()) + 1;
}

int DrawList::shadowCasters() const {
  // Looking at the opaque list is enough, because build() never marks a transparent batch as
  // casting.
  return static_cast<int>(std::count_if(opaque.begin(), opaque.end(), [](const MeshBatch& b) { return b.castsShadow; }));
}

size_t DrawList::instanceCount() const {
  size_t n = 0;
  for (const auto* list : {&opaque, &transparent})
    for (const MeshBatch& b : *list) n += b.instances.size();
  return n;
}

DrawListBuilder::DrawListBuilder() = default;
DrawListBuilder::~DrawListBuilder() = default;

void DrawListBuilder::setDefaultFonts(std::vector<FontHandle> faces) {
  defaultFonts_ = std::move(faces);
  // Every atlas has the default faces built in as fallbacks, so all of them are out of date.
  // Pointers from atlasFor must not be kept across this call.
  atlases_.clear();
}

const GlyphAtlas* DrawListBuilder::atlasFor(const FontHandle& font) {
  const uint64_t key = font ? font->id : 0;
  // Key 0 stands for text without a font of its own. A build that returns null is remembered too,
  // and is not tried again until the default fonts are set.
  auto [it, made] = atlases_.try_emplace(key);
  if (made) {
    std::vector<FontHandle> faces;
    // The text's own font goes ahead of the defaults in the list the atlas is built from.
    if (font) faces.push_back(font);
    faces.insert(faces.end(), defaultFonts_.begin(), defaultFonts_.end());
    it->second = GlyphAtlas::build(faces);
  }
  return it->second.get();
}

void DrawListBuilder::build(Runtime& runtime, const RenderQuality& quality, int width, int height, DrawList& out) {
  // At least one pixel each way, so that no later division by the size meets zero.
  width = std::max(width, 1);
  height = std::max(height, 1);
  for (auto* list : {&out.opaque, &out.transparent}) list->clear();
  out.particles.clear();
  out.ui.clear();
  out.uiBatches.clear();
  out.quality = quality;
  // The limits come from the clamped settings, while the list carries the settings as they were
  // given.
  const float shadowRadius = quality.clamped().shadowDistance;
  const size_t maxParticles = static_cast<size_t>(quality.clamped().maxParticles);
  FrameView& view = out.view;
  // Reset in full, so a build without a camera does not keep the last one's matrices or its
  // hasCamera.
  view = FrameView{};
  view.width = width;
  view.height = height;
  view.canvasScale = canvasScale(width, height);
  view.toSun = kToSun;
  // The sun's eye is 4 m from the yard's centre, so the depth range of 0.5 to 8 below reaches 3.5
  // m toward the sun and 4 m past the centre.
  const glm::mat4 sunView = glm::lookAt(kShadowCentre + kToSun * 4.0f, kShadowCentre, glm::vec3(0, 1, 0));
  view.sunViewProjection =
      glm::ortho(-shadowRadius, shadowRadius, -shadowRadius, shadowRadius, 0.5f, 8.0f) * sunView;

  // Without a camera the meshes, world labels and world pictures are left out; particles and
  // canvases are still gathered.
  const Camera* camera = Camera::main();
  if (camera) {
    view.hasCamera = true;
    view.view = camera->worldToCameraMatrix();
    view.projection = camera->projectionMatrix();
    view.cameraPosition = camera->transform().position();
  }
  const float time = static_cast<float>(Time::time());

  // --- The scene: instances grouped by mesh and pass.
  std::unordered_map<uint64_t, size_t> slots;  // mesh id × 4 + receives × 2 + transparent → index in its list
  struct WorldLabel {
    const Text* text;
    glm::vec3 at;
  };
  // Held back until the walk is over, because every world picture has to be written before the
  // first label.
  std::vector<WorldLabel> worldLabels;
  struct WorldPicture {
    const Image* image;
    glm::vec3 at;
  };
  std::vector<WorldPicture> worldPictures;
  runtime.forEachComponent([&](Component& c) {
    if (!c.isActiveAndEnabled()) return;
    if (auto* renderer = dynamic_cast<MeshRenderer*>(&c)) {
      if (!renderer->mesh || !camera) return;
      const bool transparent = renderer->color.a < 0.999f;
      std::vector<MeshBatch>& list = transparent ? out.transparent : out.opaque;
      const glm::mat4 model = renderer->transform().localToWorld();
      const MeshHandle* mesh = &renderer->mesh;
      if (renderer->mesh->coarser) {
        // The largest axis scale is used, so a stretched object is judged by its most magnified
        // side and not made coarse too early.
        const float scale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                                      glm::length(glm::vec3(model[2]))});
        mesh = &detailFor(renderer->mesh, scale * pixelsPerMetre(view.view, view.projection, glm::vec3(model[3]), height));
      }
      // Built from the mesh chosen for the distance, so the same model near and far lands in
      // different batches.
      const uint64_t key = (*mesh)->id * 4 + (renderer->receiveShadows ? 2 : 0) + (transparent ? 1 : 0);
      auto [slot, fresh] = slots.try_emplace(key, list.size());
      if (fresh) {
        (*mesh)->readyToDraw();
        list.push_back(MeshBatch{.mesh = *mesh, .transparent = transparent,
                                 .castsShadow = renderer->castShadows && !transparent,
                                 .receivesShadow = renderer->receiveShadows, .instances = {}});
      }
      list[slot->second].instances.push_back(
          MeshInstance{.model = model, .color = renderer->color, .pose = poseOf(renderer->gameObject(), time)});
    } else if (auto* burst = dynamic_cast<ParticleBurst*>(&c)) {
      const int count = std::clamp(burst->count, 0, 256);
      // The particle limit is shared by all bursts: those met first in the walk fill it, and the
      // later ones get what is left.
      for (int i = 0; i < count && out.particles.size() < maxParticles; ++i) {
        glm::vec4 p = burst->particle(i);
        // A particle with no size is skipped and does not use up the limit; the three colours are
        // dealt out in turn.
        if (p.w > 0) out.particles.push_back(Particle{.position = glm::vec3(p), .size = p.w, .color = burst->colors[i % 3]});
      }
    } else if (auto* text = dynamic_cast<Text*>(&c); text && text->worldSpace && camera) {
      worldLabels.push_back({text, text->transform().position()});
    } else if (auto* image = dynamic_cast<Image*>(&c);
               image && image->worldSize.x > 0 && image->worldSize.y > 0 && camera) {
      worldPictures.push_back({image, image->transform().position()});
    }
  });
  // Sorting by id puts batches of one mesh side by side when they differ only in receiving
  // shadows.
  auto byMesh = [](const MeshBatch& a, const MeshBatch& b) { return a.mesh->id < b.mesh->id; };
  std::sort(out.opaque.begin(), out.opaque.end(), byMesh);
  std::sort(out.transparent.begin(), out.transparent.end(), byMesh);

  // --- The canvas: what stands in the world first (below), then every canvas over it.
  UiWriter ui{out};
  auto emitText = [&](const Text& text, glm::vec2 centre, float pixels) {
    if (const GlyphAtlas* atlas = atlasFor(text.font)) writeText(ui, *atlas, text.text, centre, pixels, text.color);
  };

  // Nine slices: the border keeps its size in canvas units while the middle stretches.
  auto emitSliced = [&](const Sprite& sprite, glm::vec4 px, glm::vec4 uv, glm::vec4 color, glm::vec4 params,
                        float unitScale) {
    // Border widths in texture pixels: left, bottom, right, top.
    const glm::vec4 b = sprite.border;
    if (b == glm::vec4(0.0f)) {
      ui.rect(sprite.texture, px, uv, {0, 0, 1, 1}, color, params);
      return;
    }
    const float texW = static_cast<float>(sprite.texture->width), texH = static_cast<float>(sprite.texture->height);
    // Screen pixels per texture pixel of border: a border of 20 at a unit scale of 0.5 and 1 pixel
    // per unit is 10 pixels wide.
    const float k = unitScale / std::max(1e-3f, sprite.pixelsPerUnit);
    const float w = px.z - px.x, h = px.w - px.y;
    if (w <= 0 || h <= 0) return;
    // Shrinks the borders of a control too small to hold them: two of 20 in a width of 30 give
    // 0.75, so each is 15 and the empty middle is dropped by rect().
    const float fit = std::min({1.0f, w / std::max(1e-3f, (b.x + b.z) * k), h / std::max(1e-3f, (b.y + b.w) * k)});
    const float xs[4] = {px.x, px.x + b.x * k * fit, px.z - b.z * k * fit, px.z};
    const float ys[4] = {px.y, px.y + b.y * k * fit, px.w - b.w * k * fit, px.w};
    // Not scaled by fit: a shrunken border still shows all of its part of the texture.
    const float us[4] = {uv.x, uv.x + b.x / texW, uv.z - b.z / texW, uv.z};
    const float vs[4] = {uv.y, uv.y - b.y / texH, uv.w + b.w / texH, uv.w};
    // Local coordinates run on from 0 to 1 across all nine pieces, as they would over a single
    // quad.
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        ui.rect(sprite.texture, {xs[i], ys[j], xs[i + 1], ys[j + 1]}, {us[i], vs[j], us[i + 1], vs[j + 1]},
                {(xs[i] - px.x) / w, (ys[j] - px.y) / h, (xs[i + 1] - px.x) / w, (ys[j + 1] - px.y) / h}, color, params);
  };
  auto spriteUv = [](const Sprite& sprite) {
    // Lower left to upper right; texture rows run down.
    return glm::vec4(sprite.uvRect.x, sprite.uvRect.y + sprite.uvRect.w, sprite.uvRect.x + sprite.uvRect.z, sprite.uvRect.y);
  };
  // The mode, no fade, full fill and full colour, in the order emitImage sets them.
  const glm::vec4 plain{static_cast<float>(UiMode::Picture), 0, 1, 1};
  auto emitSlider = [&](const Slider& slider, const Rect& r, float unitScale) {
    if (r.width <= 0 || r.height <= 0) return;
    const float span = slider.maxValue - slider.minValue;
    // An empty or reversed range reads as zero instead of dividing by it.
    float t = span > 0 ? (slider.value - slider.minValue) / span : 0.0f;
    t = t >= 0 ? std::min(t, 1.0f) : 0.0f;  // NaN reads as empty
    const glm::vec4 px{r.x, r.y, r.x + r.width, r.y + r.height};
    // The handle travels inside the track, so that at either end it stays on it; the fill reaches
    // the handle's centre.
    const float half = std::min(r.height * std::max(0.0f, slider.handleScale), r.width) / 2;
    // On a track 200 × 20 at x = 0 with a handle scale of 2, half is 20, so t = 0.25 puts the
    // centre at 20 + 160 × 0.25 = 60.
    const float at = px.x + half + (r.width - 2 * half) * t;
    if (const Sprite* track = slider.track.get(); track && track->texture)
      emitSliced(*track, px, spriteUv(*track), glm::vec4(1.0f), plain, unitScale);
    // Left out at zero, where it would otherwise still reach the handle's centre.
    if (const Sprite* fill = slider.fill.get(); fill && fill->texture && t > 0)
      emitSliced(*fill, {px.x, px.y, at, px.w}, spriteUv(*fill), glm::vec4(1.0f), plain, unitScale);
    if (const Sprite* handle = slider.handle.get(); handle && handle->texture) {
      const float middle = r.y + r.height / 2;
      ui.rect(handle->texture, {at - half, middle - half, at + half, middle + half}, spriteUv(*handle), {0, 0, 1, 1},
              glm::vec4(1.0f), plain);
    }
  };

  auto emitImage = [&](const Image& image, const UiElement& element, float unitScale) {
    const Sprite* sprite = image.sprite.get();
    if (!sprite || !sprite->texture) return;
    glm::vec4 px;
    if (sprite->coverScreen) {
      px = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    } else {
      const Rect& r = element.screenRect;
      px = {r.x, r.y, r.x + r.width, r.y + r.height};
      if (r.width <= 0 || r.height <= 0) return;
    }
    // World pictures come without a RectTransform, so for them the sprite's own flag decides.
    const bool veil = element.rect ? element.rect->backdrop : sprite->backdrop;
    const glm::vec4 clip = ui.clip;
    ui.clip = kNoClip;  // a modal veil covers the whole screen, wherever its popup lies
    // Written before the picture, which then lies over it, and tied to the image's alpha, so the
    // veil fades along with its popup.
    if (veil)
      ui.rect(sprite->texture, {0, 0, static_cast<float>(width), static_cast<float>(height)}, glm::vec4(-1.0f),
              glm::vec4(0, 0, 1, 1), glm::vec4(0.18f, 0.19f, 0.26f, 0.55f * image.color.a),
              {static_cast<float>(UiMode::Picture), 0, 1, 1});
    ui.clip = clip;

    glm::vec4 params{static_cast<float>(UiMode::Picture), 0, 1, 1};
    if (image.material) params.y = std::clamp(image.material->GetFloat("_FadeAmount"), 0.0f, 1.0f);
    glm::vec4 color = image.color;
    if (const auto* button = image.gameObject().GetComponent<Button>()) {
      if (!button->interactable) params.w = 0.15f;  // the grey look of what cannot be pressed
      // Compared with the image's own object, so pictures on a button's children keep their size
      // and shade.
      if (Input::pressedControl() == &image.gameObject()) {
        // Pressed: a shade darker and a little smaller round its centre.
        color *= glm::vec4(0.85f, 0.85f, 0.85f, 1);
        const glm::vec2 c{(px.x + px.z) / 2, (px.y + px.w) / 2};
        // Scaling about the centre leaves the middle in place: 0 to 100 becomes 2.5 to 97.5.
        px = glm::vec4(c, c) + (px - glm::vec4(c, c)) * 0.95f;
      }
    }
    const glm::vec4 uv{sprite->uvRect.x, sprite->uvRect.y + sprite->uvRect.w, sprite->uvRect.x + sprite->uvRect.z,
                       sprite->uvRect.y};  // lower left to upper right; texture rows run down
    const float fill = std::clamp(image.fillAmount, 0.0f, 1.0f);
    if (fill <= 0) return;
    // A wedge cannot be cut from a rectangle here, so the whole quad is written and the share
    // travels in params.z.
    if (image.fillMethod == FillMethod::Radial360 && fill < 1) {
      params.x = static_cast<float>(UiMode::RadialPicture);
      params.z = fill;
      ui.rect(sprite->texture, px, uv, {0, 0, 1, 1}, color, params);
      return;
    }
    if (fill < 1) {
      // Cuts from the right: 200 pixels at 0.25 keep the left 50. Texture and local coordinates
      // are cut by the same share, so the picture is uncovered and not squeezed.
      const float cut = px.x + (px.z - px.x) * fill;
      ui.rect(sprite->texture, {px.x, px.y, cut, px.w}, {uv.x, uv.y, uv.x + (uv.z - uv.x) * fill, uv.w},
              {0, 0, fill, 1}, color, params);
      return;
    }
    emitSliced(*sprite, px, uv, color, params, unitScale);
  };

  // What stands in the world comes first, under every control: pictures, then the labels over them.
  if (camera) {
    // Heights are measured along the camera's own up, square to its view, so its tilt does not
    // shorten them.
    const glm::vec3 up = camera->transform().rotation() * glm::vec3(0, 1, 0);
    for (const WorldPicture& picture : worldPictures) {
      const glm::vec3 a = camera->WorldToScreenPoint(picture.at);
      const glm::vec3 b = camera->WorldToScreenPoint(picture.at + up * picture.image->worldSize.y);
      if (a.z <= 0 || b.z <= 0) continue;
      const float h = glm::length(glm::vec2(b - a));
      // The width follows from the height on screen: 0.4 × 0.2 m shown 100 pixels high is 200
      // wide.
      const float w = h * picture.image->worldSize.x / picture.image->worldSize.y;
      UiElement element;
      element.object = &picture.image->gameObject();
      element.screenRect = Rect{a.x - w / 2, a.y - h / 2, w, h};
      emitImage(*picture.image, element, view.canvasScale);
    }
    for (const WorldLabel& label : worldLabels) {
      glm::vec3 a = camera->WorldToScreenPoint(label.at);
      // For a world label fontSize is a height in metres.
      glm::vec3 b = camera->WorldToScreenPoint(label.at + up * label.text->fontSize);
      if (a.z <= 0 || b.z <= 0) continue;
      emitText(*label.text, glm::vec2(a), glm::length(glm::vec2(b - a)));
    }
  }

  // Canvases in their order, each depth first: what comes later is drawn over what came before.
  for (Canvas* canvas : Canvas::InDrawOrder()) {
    const float unit = canvas->scaleFactor();
    ForEachInDrawOrder(*canvas, [&](const UiElement& element) {
      const Rect& clip = element.clip;
      const Rect& r = element.screenRect;
      // Skips this element only; the walk still calls for its children, which may reach back into
      // view.
      if (r.x > clip.x + clip.width || r.y > clip.y + clip.height || r.x + r.width < clip.x || r.y + r.height < clip.y)
        return;  // scrolled out of its view
      ui.clip = {clip.x, clip.y, clip.x + clip.width, clip.y + clip.height};
      // Components are written in their order on the object, so a later one is drawn over an
      // earlier one.
      for (const auto& component : element.object->components()) {
        if (!component->isActiveAndEnabled()) continue;
        const glm::vec2 scale = axisScale(element.object->transform.localToWorld());
        if (auto* image = dynamic_cast<Image*>(component.get())) {
          emitImage(*image, element, unit * std::min(scale.x, scale.y));
        } else if (auto* slider = dynamic_cast<Slider*>(component.get())) {
          emitSlider(*slider, r, unit * std::min(scale.x, scale.y));
        } else if (auto* text = dynamic_cast<Text*>(component.get()); text && !text->worldSpace) {
          // A size of 40 units under a scale of 1.5 at 0.48 pixels a unit is 28.8 pixels high.
          // World texts are passed over here, having been written above.
          emitText(*text, r.center(), text->fontSize * scale.y * unit);
        }
      }
    });
  }
}

}  // namespace cc
