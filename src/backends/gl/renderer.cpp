#include "backends/gl/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <thread>
#include <utility>
#include <unordered_map>

#include <malloc.h>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "backends/gl/shaders.h"
#include "core/log.h"
#include "engine/assets.h"

namespace cc::gl {

namespace {

using Clock = std::chrono::steady_clock;

GLuint compile(GLenum kind, const char* source, std::string* error) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char text[2048] = {};
    glGetShaderInfoLog(shader, sizeof text, nullptr, text);
    *error = std::string("a shader does not compile: ") + text;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint program(const char* vertex, const char* fragment, std::string* error) {
  GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char text[2048] = {};
    glGetProgramInfoLog(p, sizeof text, nullptr, text);
    *error = std::string("a shader program does not link: ") + text;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ebo = 0;
  GLuint picture = 0;  // the mesh's picture (linear light, sampled smoothly), 0 when it has none
  GLsizei indices = 0;
  uint32_t version = 0;
  glm::vec3 low{0.0f}, high{0.0f};  // the vertices' bounds, metres in the mesh's space
  std::weak_ptr<const Mesh> source;
};

struct GpuTexture {
  GLuint name = 0;
  uint32_t version = 0;
  int halvings = 0;  // the upload's size: the picture's, halved this many times
  bool mipmaps = false;  // the upload carries its chain of smaller copies
  glm::vec2 uvScale{1.0f};  // the picture's texture coordinates to the upload's (padded odd sides)
  bool uploaded = false;  // holds the pixels of `version` (not the blank stand-in)
  std::weak_ptr<const Texture> source;
};

/// An off-screen colour and depth target.
struct Target {
  GLuint fbo = 0, color = 0, depth = 0;  // color: a renderbuffer when multisampled, else a texture
  int width = 0, height = 0, samples = 0;
  void release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (samples > 0 && color) glDeleteRenderbuffers(1, &color);
    if (samples == 0 && color) glDeleteTextures(1, &color);
    if (depth) glDeleteRenderbuffers(1, &depth);
    *this = Target{};
  }
};

constexpr GLsizei kInstanceStride = sizeof(MeshInstance);
static_assert(sizeof(MeshInstance) == 24 * sizeof(float));
static_assert(sizeof(UiVertex) == 14 * sizeof(float));
static_assert(sizeof(Particle) == 8 * sizeof(float));

/// Whether a picture can go up as it is: sides the driver takes and every pixel present.
bool wholePixels(const Texture& t) {
  return t.width > 0 && t.height > 0 && t.width <= 4096 && t.height <= 4096 &&
         t.rgba.size() == static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 4;
}

/// Each texel of the `outW` × `outH` picture `out` is the alpha-weighted mean of the two by two
/// under it in the `w` × `h` picture `in`, so see-through neighbours do not darken an edge.
/// Texels past the source's side count as see-through, or with `clampEdge` repeat its last row
/// and column. Large pictures are split over a few threads by rows.
void reduce(const uint8_t* in, int w, int h, uint8_t* out, int outW, int outH, bool clampEdge) {
  auto rows = [=](int from, int to) {
    const size_t stride = static_cast<size_t>(w) * 4;
    for (int y = from; y < to; ++y) {
      const int y0 = std::min(h - 1, y * 2), y1 = y * 2 + 1 < h ? y * 2 + 1 : (clampEdge ? h - 1 : -1);
      const uint8_t* r0 = in + static_cast<size_t>(y0) * stride;
      const uint8_t* r1 = y1 >= 0 ? in + static_cast<size_t>(y1) * stride : nullptr;
      uint8_t* q = out + static_cast<size_t>(y) * static_cast<size_t>(outW) * 4;
      for (int x = 0; x < outW; ++x, q += 4) {
        const int x0 = std::min(w - 1, x * 2), x1 = x * 2 + 1 < w ? x * 2 + 1 : (clampEdge ? w - 1 : -1);
        unsigned r = 0, g = 0, b = 0, a = 0;
        auto add = [&](const uint8_t* p) {
          const unsigned pa = p[3];
          r += p[0] * pa;
          g += p[1] * pa;
          b += p[2] * pa;
          a += pa;
        };
        add(r0 + x0 * 4);
        if (x1 >= 0) add(r0 + x1 * 4);
        if (r1) {
          add(r1 + x0 * 4);
          if (x1 >= 0) add(r1 + x1 * 4);
        }
        if (a == 0) {
          q[0] = q[1] = q[2] = q[3] = 0;
          continue;
        }
        q[0] = static_cast<uint8_t>((r + a / 2) / a);
        q[1] = static_cast<uint8_t>((g + a / 2) / a);
        q[2] = static_cast<uint8_t>((b + a / 2) / a);
        q[3] = static_cast<uint8_t>((a + 2) / 4);
      }
    }
  };
  const int parts = static_cast<size_t>(outW) * static_cast<size_t>(outH) >= (size_t{1} << 18) ? 4 : 1;
  std::vector<std::thread> helpers;
  for (int i = 1; i < parts; ++i) helpers.emplace_back(rows, outH * i / parts, outH * (i + 1) / parts);
  rows(0, outH / parts);
  for (std::thread& t : helpers) t.join();
}

/// An RGBA picture of *width × *height at half the size, alpha-weighted. An odd side gains a
/// see-through texel first (the texture coordinates then scale by the upload's `uvScale`).
std::vector<uint8_t> halve(const std::vector<uint8_t>& rgba, int* width, int* height) {
  const int w = *width, h = *height, hw = (w + 1) / 2, hh = (h + 1) / 2;
  std::vector<uint8_t> out(static_cast<size_t>(hw) * static_cast<size_t>(hh) * 4);
  reduce(rgba.data(), w, h, out.data(), hw, hh, false);
  *width = hw;
  *height = hh;
  return out;
}

/// The next level of a mipmap chain under an RGBA picture of *width × *height: each side halved
/// and rounded down as GL sizes the levels, alpha-weighted (an odd side's last row or column is
/// left out). Made here rather than by the driver: the software rasteriser's own mipmaps cost
/// more than the rest of the first frame.
std::vector<uint8_t> nextMipLevel(const uint8_t* rgba, int* width, int* height) {
  const int w = *width, h = *height, hw = std::max(1, w / 2), hh = std::max(1, h / 2);
  std::vector<uint8_t> out(static_cast<size_t>(hw) * static_cast<size_t>(hh) * 4);
  reduce(rgba, w, h, out.data(), hw, hh, true);
  *width = hw;
  *height = hh;
  return out;
}

/// A mesh's picture in linear light, 8 bits a channel. Uploaded as sRGB, the software rasteriser
/// would turn every texel it reads into linear light on every pixel of the ground; decoded once
/// here, the picture takes the driver's fast path for plain 8-bit texels. The yard's and grass's
/// colours are light enough that 8 linear bits hold them within a step of the screen's 8 bits.
std::vector<uint8_t> linearPicture(const Texture& t) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i)
    table[i] = static_cast<uint8_t>(std::lround(srgbToLinear(static_cast<float>(i) / 255.0f) * 255.0f));
  std::vector<uint8_t> out(t.rgba);
  for (size_t i = 0; i < out.size(); ++i)
    if (i % 4 != 3) out[i] = table[out[i]];
  return out;
}

/// The mesh's triangles, each turned (two corners swapped) where needed so that it runs
/// counter-clockwise seen from the side its vertex normals face. The art's builders wind some
/// shapes one way and some the other; turned alike, the back faces of closed shapes can be culled,
/// which spares the rasteriser the far side of every tree, cat and coin. Indices that point past
/// the vertices are dropped with their triangle.
std::vector<uint32_t> outwardIndices(const Mesh& mesh) {
  std::vector<uint32_t> out;
  out.reserve(mesh.indices.size());
  const size_t count = mesh.vertices.size();
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
    if (a >= count || b >= count || c >= count) continue;
    const MeshVertex &va = mesh.vertices[a], &vb = mesh.vertices[b], &vc = mesh.vertices[c];
    const glm::vec3 face = glm::cross(vb.position - va.position, vc.position - va.position);
    if (glm::dot(face, va.normal + vb.normal + vc.normal) < 0) std::swap(b, c);
    out.insert(out.end(), {a, b, c});
  }
  return out;
}

/// Whether the canvas quad at vertex `q` of `ui` is an opaque rectangle of one colour (no
/// picture, no glyph, no dissolve), which paints every pixel it covers; *lo and *hi get its
/// bounds (pixels) either way.
bool solidRectangle(const std::vector<UiVertex>& ui, size_t q, glm::vec2* lo, glm::vec2* hi) {
  bool opaque = true;
  for (size_t v = q; v < q + 6; ++v) {
    const UiVertex& u = ui[v];
    opaque = opaque && u.color.a >= 1.0f && u.uv.x < 0.0f && u.params.x == static_cast<float>(UiMode::Picture) &&
             u.params.y <= 0.0f;
    *lo = glm::min(*lo, u.position);
    *hi = glm::max(*hi, u.position);
  }
  // Two triangles filling their bounds: every corner on the rectangle's corners.
  for (size_t v = q; v < q + 6 && opaque; ++v)
    opaque = (ui[v].position.x == lo->x || ui[v].position.x == hi->x) && (ui[v].position.y == lo->y || ui[v].position.y == hi->y);
  return opaque;
}

}  // namespace

void sceneRows(const std::vector<UiVertex>& ui, int width, int height, int* bottom, int* top) {
  struct Bar {
    float y0, y1;
  };
  std::vector<Bar> bars;
  for (size_t q = 0; q + 6 <= ui.size(); q += 6) {
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    if (solidRectangle(ui, q, &lo, &hi) && lo.x <= 0.0f && hi.x >= static_cast<float>(width)) bars.push_back({lo.y, hi.y});
  }
  // A pixel row is drawn by a bar when its centre lies within it.
  int b = 0, t = height;
  for (bool grew = true; grew && b < t;) {
    grew = false;
    for (const Bar& bar : bars) {
      if (bar.y0 <= static_cast<float>(b) + 0.5f && static_cast<int>(std::floor(bar.y1 + 0.5f)) > b)
        b = static_cast<int>(std::floor(bar.y1 + 0.5f)), grew = true;
      if (bar.y1 >= static_cast<float>(t) - 0.5f && static_cast<int>(std::ceil(bar.y0 - 0.5f)) < t)
        t = static_cast<int>(std::ceil(bar.y0 - 0.5f)), grew = true;
    }
  }
  *bottom = std::clamp(b, 0, height);
  *top = std::clamp(t, *bottom, height);
}

TexelRect TexelRect::joined(const TexelRect& o) const {
  if (empty()) return o;
  if (o.empty()) return *this;
  return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

TexelRect casterTexels(glm::vec3 low, glm::vec3 high, const glm::mat4& model, const glm::mat4& sun, int side) {
  const glm::vec3 grow(glm::length(high - low) * 0.25f);
  const glm::vec3 centre = (low + high) * 0.5f, half = (high - low) * 0.5f + grow;
  // The sun's projection is orthographic, so the box's corners land around its centre's image
  // by at most the absolute sum of the transformed half sides.
  const glm::mat4 toMap = sun * model;
  const glm::vec4 c = toMap * glm::vec4(centre, 1.0f);
  const float scale = 0.5f * static_cast<float>(side);
  glm::vec2 reach(0.0f);
  for (int axis = 0; axis < 3; ++axis) reach += glm::abs(glm::vec2(toMap[axis])) * half[axis];
  const glm::vec2 a = (glm::vec2(c) - reach + 1.0f) * scale, b = (glm::vec2(c) + reach + 1.0f) * scale;
  auto texel = [side](float v, float round) {
    return static_cast<int>(std::clamp(v + round, 0.0f, static_cast<float>(side)));
  };
  return {texel(std::floor(a.x), -1.0f), texel(std::floor(a.y), -1.0f), texel(std::ceil(b.x), 1.0f),
          texel(std::ceil(b.y), 1.0f)};
}

ShadowCrop shadowCrop(const TexelRect& cast, int side, int least) {
  constexpr int kStep = 64;
  ShadowCrop c;
  const int need = std::max({cast.x1 - cast.x0, cast.y1 - cast.y0, least, 1});
  c.side = std::min(side, (need + kStep - 1) / kStep * kStep);
  auto corner = [&](int lo, int hi) { return cast.empty() ? 0 : std::clamp(lo - (c.side - (hi - lo)) / 2, 0, side - c.side); };
  c.x = corner(cast.x0, cast.x1);
  c.y = corner(cast.y0, cast.y1);
  const float n = static_cast<float>(c.side), whole = static_cast<float>(side);
  c.fromMap[0][0] = c.fromMap[1][1] = whole / n;
  c.fromMap[3][0] = (whole - 2.0f * static_cast<float>(c.x)) / n - 1.0f;
  c.fromMap[3][1] = (whole - 2.0f * static_cast<float>(c.y)) / n - 1.0f;
  return c;
}

void canvasRuns(const std::vector<UiVertex>& ui, const std::vector<UiBatch>& batches, std::vector<CanvasRun>* runs) {
  runs->clear();
  struct Placed {
    glm::vec2 lo, hi;
    size_t run;
  };
  std::vector<Placed> placed;
  // Solid opaque rectangles (the ad banner): what lies wholly under one drawn later is painted
  // over, every pixel of it, and is left out.
  struct Cover {
    glm::vec2 lo, hi;
    size_t first;
  };
  std::vector<Cover> covers;
  for (size_t q = 0; q + 6 <= ui.size(); q += 6) {
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    if (solidRectangle(ui, q, &lo, &hi)) covers.push_back({lo, hi, q});
  }
  for (size_t b = 0; b < batches.size(); ++b) {
    const size_t end = std::min<size_t>(size_t{batches[b].first} + batches[b].count, ui.size());
    for (size_t q = batches[b].first; q + 6 <= end; q += 6) {
      bool seen = false;
      glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
      for (size_t v = q; v < q + 6; ++v) {
        seen = seen || ui[v].color.a > 0.0f;
        lo = glm::min(lo, ui[v].position);
        hi = glm::max(hi, ui[v].position);
      }
      if (!seen) continue;
      if (std::any_of(covers.begin(), covers.end(), [&](const Cover& c) {
            return c.first > q && c.lo.x <= lo.x && c.lo.y <= lo.y && hi.x <= c.hi.x && hi.y <= c.hi.y;
          }))
        continue;
      const glm::vec4& p = ui[q].params;
      const bool costly = p.x == static_cast<float>(UiMode::RadialPicture) || p.y > 0.0f;
      const CanvasPath path = p.x == static_cast<float>(UiMode::Glyph) ? CanvasPath::Glyphs : CanvasPath::Pictures;
      size_t into = runs->size();
      if (runs->size() + 1 >= kMostCanvasRuns) {
        // Too many turns between pictures and glyphs: on in order, the last run taking both.
        if (!runs->empty() && runs->back().batch == b && runs->back().costly == costly) {
          into = runs->size() - 1;
          if (runs->back().path != path) runs->back().path = CanvasPath::Both;
        }
      } else {
        size_t like = runs->size();
        for (size_t r = runs->size(); r-- > 0;)
          if ((*runs)[r].batch == b && (*runs)[r].costly == costly && (*runs)[r].path == path) {
            like = r;
            break;
          }
        const bool blocked = like < runs->size() && std::any_of(placed.begin(), placed.end(), [&](const Placed& o) {
          return o.run > like && lo.x < o.hi.x && o.lo.x < hi.x && lo.y < o.hi.y && o.lo.y < hi.y;
        });
        if (like < runs->size() && !blocked) into = like;
      }
      if (into == runs->size()) runs->push_back({b, path, costly, {}});
      (*runs)[into].quads.push_back(static_cast<uint32_t>(q));
      placed.push_back({lo, hi, into});
    }
  }
}

int pickSamples(int asked, const std::vector<int>& offered) {
  if (asked <= 0) return 0;
  int up = 0, largest = 0;
  for (int n : offered) {
    largest = std::max(largest, n);
    if (n >= asked && (up == 0 || n < up)) up = n;
  }
  return up ? up : largest;
}

struct Renderer::Impl {
  // The mesh programs: [with the mesh's picture on its upward faces][shaded with the shadow map].
  GLuint meshPrograms[2][2] = {{0, 0}, {0, 0}};
  GLuint depthProgram = 0, skyProgram = 0, particleProgram = 0;
  GLuint uiPrograms[3] = {0, 0, 0};  // by CanvasPath
  // What each canvas run sets of its program, looked up once.
  struct UiUniforms {
    GLint uvScale = -1, hasPicture = -1, special = -1;
  };
  UiUniforms uiUniforms[3];
  GLuint emptyVao = 0, instanceBuffer = 0, particleVao = 0, particleCorners = 0, particleBuffer = 0;
  GLuint uiVao = 0, uiBuffer = 0, whiteTexture = 0;
  GLuint shadowFbo = 0, shadowMap = 0;
  int shadowSide = 0;      // texels a side of the map as allocated: the crop's
  int shadowWhole = 0;     // texels a side of the whole map the quality asks for
  int shadowSmaller = 0;   // frames in a row whose casters would fit a smaller map
  glm::mat4 shadowSun{1.0f};  // world to the map's clip space: the sun's, cropped
  Target scene, resolved;
  std::unordered_map<uint64_t, GpuMesh> meshes;
  std::unordered_map<uint64_t, GpuTexture> textures;
  std::vector<int> offeredSamples;
  std::vector<uint64_t> lacking;  // textures this frame wanted uploaded while their pixels were gone
  int askedSamples = -1;
  std::vector<size_t> order;  // drawBatches' scratch
  // What the shadow map was last drawn from (sun, size, casters' meshes and instances), and this
  // frame's, compared byte for byte.
  std::vector<unsigned char> shadowKey, shadowKeyNext;
  std::vector<UiVertex> uiKept;  // the frame's canvas vertices, run after run
  std::vector<CanvasRun> uiRuns;
  int drawCalls = 0;          // draws and blits of the frame so far
  // Whether the driver resolves the samples straight into the window (same size and format);
  // found at the first try, and the picture goes through a resolved copy where it cannot.
  bool directResolve = true;

  ~Impl() {
    for (auto& [id, m] : meshes) {
      glDeleteVertexArrays(1, &m.vao);
      glDeleteBuffers(1, &m.vbo);
      glDeleteBuffers(1, &m.ebo);
      if (m.picture) glDeleteTextures(1, &m.picture);
    }
    for (auto& [id, t] : textures) glDeleteTextures(1, &t.name);
    for (GLuint p : {meshPrograms[0][0], meshPrograms[0][1], meshPrograms[1][0], meshPrograms[1][1], depthProgram,
                     skyProgram, particleProgram, uiPrograms[0], uiPrograms[1], uiPrograms[2]})
      if (p) glDeleteProgram(p);
    for (GLuint* vao : {&emptyVao, &particleVao, &uiVao})
      if (*vao) glDeleteVertexArrays(1, vao);
    for (GLuint* b : {&instanceBuffer, &particleCorners, &particleBuffer, &uiBuffer})
      if (*b) glDeleteBuffers(1, b);
    if (whiteTexture) glDeleteTextures(1, &whiteTexture);
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    if (shadowMap) glDeleteTextures(1, &shadowMap);
    scene.release();
    resolved.release();
  }

  GpuMesh& mesh(const MeshHandle& m) {
    GpuMesh& g = meshes[m->id];
    if (!g.vao) {
      glGenVertexArrays(1, &g.vao);
      glGenBuffers(1, &g.vbo);
      glGenBuffers(1, &g.ebo);
      glBindVertexArray(g.vao);
      glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
      const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, position)));
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, color)));
      glEnableVertexAttribArray(3);
      glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
      glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
      for (GLuint i = 4; i <= 9; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribDivisor(i, 1);
      }
      g.version = m->version + 1;  // forces the first upload
    }
    if (g.version != m->version || g.source.lock() != m) {
      glBindVertexArray(g.vao);
      glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->vertices.size() * sizeof(MeshVertex)), m->vertices.data(),
                   GL_STATIC_DRAW);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
      const std::vector<uint32_t> indices = outwardIndices(*m);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                   GL_STATIC_DRAW);
      g.indices = static_cast<GLsizei>(indices.size());
      g.low = g.high = m->vertices.empty() ? glm::vec3(0.0f) : m->vertices.front().position;
      for (const MeshVertex& v : m->vertices) {
        g.low = glm::min(g.low, v.position);
        g.high = glm::max(g.high, v.position);
      }
      const Texture* picture = m->picture.get();
      const bool usable = picture && wholePixels(*picture) && m->pictureArea.z > 0 && m->pictureArea.w > 0;
      if (usable) {
        if (!g.picture) glGenTextures(1, &g.picture);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, g.picture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture->width, picture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     linearPicture(*picture).data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glActiveTexture(GL_TEXTURE0);
      } else if (g.picture) {
        glDeleteTextures(1, &g.picture);
        g.picture = 0;
      }
      g.version = m->version;
      g.source = m;
    }
    return g;
  }

  /// The texture's GL name, uploaded when new or changed. `alphaOnly` keeps only the alpha
  /// channel (a glyph atlas's distances), a quarter of the memory; it reads back as white with
  /// that alpha. `halvings` uploads it that many times smaller (a picture drawn at half its
  /// painted size or less needs no more texels than that). `mipmaps` adds the chain of smaller
  /// copies and samples it trilinearly (smooth pictures only).
  GLuint texture(const TextureHandle& t, bool alphaOnly = false, int halvings = 0, bool mipmaps = false) {
    if (!t) return whiteTexture;
    GpuTexture& g = textures[t->id];
    if (!g.name) {
      glGenTextures(1, &g.name);
      g.version = t->version + 1;
    }
    mipmaps = mipmaps && t->smooth;
    if (g.version != t->version || g.halvings != halvings || g.mipmaps != mipmaps) {
      // Pixels let go once they were uploaded (the canvas atlas): what is uploaded stays and
      // draws as before, a size or filtering off by a step, until the owner paints them again.
      const bool released = t->rgba.empty() && t->width > 0 && t->height > 0;
      if (released) lacking.push_back(t->id);
      if (released && g.uploaded) return g.name;
      glBindTexture(GL_TEXTURE_2D, g.name);
      const bool ok = wholePixels(*t);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      const uint8_t blank[4] = {0, 0, 0, 0};
      if (alphaOnly && ok) {
        std::vector<uint8_t> alpha(t->rgba.size() / 4);
        for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = t->rgba[i * 4 + 3];
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, t->width, t->height, 0, GL_RED, GL_UNSIGNED_BYTE, alpha.data());
        const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
      } else if (ok) {
        // Halved straight from the picture's pixels: a copy of a large atlas first would double
        // the memory it takes for a moment.
        int w = t->width, h = t->height;
        std::vector<uint8_t> small;
        for (int i = 0; i < halvings; ++i) small = halve(i == 0 ? t->rgba : small, &w, &h);
        g.uvScale = glm::vec2(t->width, t->height) / (glm::vec2(w, h) * static_cast<float>(1 << halvings));
        const uint8_t* level = halvings > 0 ? small.data() : t->rgba.data();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
        std::vector<uint8_t> mip;
        for (GLint n = 1; mipmaps && (w > 1 || h > 1); ++n) {
          mip = nextMipLevel(level, &w, &h);
          glTexImage2D(GL_TEXTURE_2D, n, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, mip.data());
          small.swap(mip);
          level = small.data();
        }
      } else {
        g.uvScale = glm::vec2(1.0f);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, blank);
      }
      g.halvings = halvings;
      g.mipmaps = mipmaps;
      g.uploaded = ok;
      // Only a picture's own chain is sampled between levels; anything else keeps to level 0.
      const bool chained = mipmaps && ok && !alphaOnly;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, chained ? 1000 : 0);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      chained ? GL_LINEAR_MIPMAP_LINEAR : (t->smooth ? GL_LINEAR : GL_NEAREST));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->smooth ? GL_LINEAR : GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      g.version = t->version;
    }
    return g.name;
  }

  void ensureShadowMap(int side) {
    if (side == shadowSide) return;
    if (!shadowFbo) glGenFramebuffers(1, &shadowFbo);
    if (!shadowMap) glGenTextures(1, &shadowMap);
    glBindTexture(GL_TEXTURE_2D, shadowMap);
    // 16 bits hold the sun's 7.5 m of depth to a tenth of a millimetre, far finer than the
    // compare's bias, in half the memory the software rasteriser reads for every shadow tap.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, side, side, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    shadowSide = side;
  }

  static void makeTarget(Target& t, int width, int height, int samples) {
    if (t.fbo && t.width == width && t.height == height && t.samples == samples) return;
    t.release();
    t.width = width;
    t.height = height;
    t.samples = samples;
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    if (samples > 0) {
      glGenRenderbuffers(1, &t.color);
      glBindRenderbuffer(GL_RENDERBUFFER, t.color);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    } else {
      glGenTextures(1, &t.color);
      glBindTexture(GL_TEXTURE_2D, t.color);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    }
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    if (samples > 0)
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    else
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  }

  /// Draws the casters into the sun's shadow map, back faces culled as in the scene. The casters
  /// stand in a small part of the whole map (the yard; the map reaches over the grass around
  /// it), and clearing every texel of it costs the software rasteriser more than drawing every
  /// caster: only the square of it they fall in is allocated, cleared and drawn (`shadowSun`).
  void drawShadowMap(const DrawList& list, const std::vector<size_t>& opaqueFirst, int side) {
    const glm::mat4& sun = list.view.sunViewProjection;
    TexelRect cast;
    for (const MeshBatch& b : list.opaque) {
      if (!b.castsShadow || !b.mesh) continue;
      const GpuMesh& g = mesh(b.mesh);
      if (g.indices == 0) continue;
      for (const MeshInstance& i : b.instances) cast = cast.joined(casterTexels(g.low, g.high, i.model, sun, side));
    }
    // A map that grew keeps its size a while when the casters fit a smaller one again (cats walk
    // to and fro across a size's edge), so it is not allocated anew every few frames.
    constexpr int kShrinkAfter = 120;
    const bool fitsSmaller = side == shadowWhole && shadowCrop(cast, side).side < shadowSide;
    shadowSmaller = fitsSmaller ? shadowSmaller + 1 : 0;
    const ShadowCrop crop = shadowCrop(cast, side, fitsSmaller && shadowSmaller < kShrinkAfter ? shadowSide : 0);
    shadowWhole = side;
    ensureShadowMap(crop.side);
    shadowSun = crop.fromMap * sun;
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, shadowSide, shadowSide);
    glClear(GL_DEPTH_BUFFER_BIT);
    glUseProgram(depthProgram);
    glUniformMatrix4fv(glGetUniformLocation(depthProgram, "uViewProjection"), 1, GL_FALSE, glm::value_ptr(shadowSun));
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(glm::determinant(shadowSun) < 0 ? GL_CCW : GL_CW);
    drawBatches(list.opaque, opaqueFirst, true, false);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_OFFSET_FILL);
  }

  /// Points the instance attributes of the bound mesh at `first` instances into the buffer.
  static void pointInstances(size_t first) {
    const size_t base = first * sizeof(MeshInstance);
    for (GLuint i = 0; i < 4; ++i)
      glVertexAttribPointer(4 + i, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                            reinterpret_cast<void*>(base + offsetof(MeshInstance, model) + i * sizeof(glm::vec4)));
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, kInstanceStride, reinterpret_cast<void*>(base + offsetof(MeshInstance, color)));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, kInstanceStride, reinterpret_cast<void*>(base + offsetof(MeshInstance, pose)));
  }

  /// Draws the batches from the instance buffer, whose runs start at `firsts`: into the shadow
  /// map with the depth program (`castersOnly`), else with the mesh programs, whose uniforms are
  /// set, shaded with the map where `shadows` and the batch receives them.
  ///
  /// The software rasteriser bins a pass on this thread and shades it on its own threads only
  /// once the pass is handed over, so binning and shading take turns unless the pass is handed
  /// over in parts. The ground (a mesh under a picture that casts no shadow) covers most of the
  /// frame in a few triangles: it goes first and is handed over at once, and its pixels are
  /// shaded while the cats, cubes and house (thousands of triangles) are binned. Those then go,
  /// and last what else casts no shadow (the scenery round the yard), behind them.
  void drawBatches(const std::vector<MeshBatch>& batches, const std::vector<size_t>& firsts, bool castersOnly,
                   bool shadows) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    order.clear();
    auto ground = [&](const MeshBatch& b) {
      return !castersOnly && !b.castsShadow && !b.transparent && b.mesh && b.mesh->picture;
    };
    for (size_t b = 0; b < batches.size(); ++b)
      if (ground(batches[b])) order.push_back(b);
    const size_t grounds = order.size();
    for (size_t b = 0; b < batches.size(); ++b)
      if (batches[b].castsShadow || batches[b].transparent) order.push_back(b);
    if (!castersOnly)
      for (size_t b = 0; b < batches.size(); ++b)
        if (!batches[b].castsShadow && !batches[b].transparent && !ground(batches[b])) order.push_back(b);
    GLuint bound = 0;
    for (size_t n = 0; n < order.size(); ++n) {
      if (n == grounds && grounds > 0) glFlush();
      const size_t b = order[n];
      GpuMesh& g = mesh(batches[b].mesh);
      if (g.indices == 0) continue;
      if (!castersOnly) {
        const GLuint want = meshPrograms[g.picture ? 1 : 0][shadows && batches[b].receivesShadow ? 1 : 0];
        if (want != bound) glUseProgram(bound = want);
        if (g.picture) {
          glUniform4fv(glGetUniformLocation(want, "uPictureArea"), 1, glm::value_ptr(batches[b].mesh->pictureArea));
          glActiveTexture(GL_TEXTURE2);
          glBindTexture(GL_TEXTURE_2D, g.picture);
          glActiveTexture(GL_TEXTURE0);
        }
      }
      glBindVertexArray(g.vao);
      glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
      pointInstances(firsts[b]);
      glDrawElementsInstanced(GL_TRIANGLES, g.indices, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(batches[b].instances.size()));
      ++drawCalls;
    }
  }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

bool Renderer::lackedPixels(const Texture& texture) const {
  return std::find(impl_->lacking.begin(), impl_->lacking.end(), texture.id) != impl_->lacking.end();
}

bool Renderer::holds(const Texture& texture) const {
  auto it = impl_->textures.find(texture.id);
  return it != impl_->textures.end() && it->second.uploaded && it->second.version == texture.version;
}

void Renderer::finish() { glFinish(); }
Renderer::~Renderer() = default;

bool Renderer::init(std::string* error) {
  Impl& r = *impl_;
  for (int pictured = 0; pictured < 2; ++pictured)
    for (int shadowed = 0; shadowed < 2; ++shadowed) {
      std::string vertex = kMeshVertex, fragment = kMeshFragment;
      if (pictured) vertex = withDefine(vertex.c_str(), "PICTURE"), fragment = withDefine(fragment.c_str(), "PICTURE");
      if (!shadowed) fragment = withDefine(fragment.c_str(), "UNSHADOWED");
      if (!(r.meshPrograms[pictured][shadowed] = program(vertex.c_str(), fragment.c_str(), error))) return false;
    }
  if (!(r.depthProgram = program(kMeshVertex, kDepthFragment, error))) return false;
  if (!(r.skyProgram = program(kSkyVertex, kSkyFragment, error))) return false;
  if (!(r.particleProgram = program(kParticleVertex, kParticleFragment, error))) return false;
  for (CanvasPath path : {CanvasPath::Pictures, CanvasPath::Glyphs, CanvasPath::Both}) {
    const std::string fragment = path == CanvasPath::Both     ? std::string(kUiFragment)
                                 : path == CanvasPath::Glyphs ? withDefine(kUiFragment, "GLYPHS")
                                                              : withDefine(kUiFragment, "PICTURES");
    const GLuint p = program(kUiVertex, fragment.c_str(), error);
    if (!p) return false;
    r.uiPrograms[static_cast<int>(path)] = p;
    r.uiUniforms[static_cast<int>(path)] = {glGetUniformLocation(p, "uUvScale"), glGetUniformLocation(p, "uHasPicture"),
                                            glGetUniformLocation(p, "uSpecial")};
  }
  glGenVertexArrays(1, &r.emptyVao);
  glGenBuffers(1, &r.instanceBuffer);

  glGenVertexArrays(1, &r.particleVao);
  glBindVertexArray(r.particleVao);
  glGenBuffers(1, &r.particleCorners);
  glBindBuffer(GL_ARRAY_BUFFER, r.particleCorners);
  const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glGenBuffers(1, &r.particleBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, r.particleBuffer);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Particle), reinterpret_cast<void*>(0));
  glVertexAttribDivisor(1, 1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Particle), reinterpret_cast<void*>(offsetof(Particle, color)));
  glVertexAttribDivisor(2, 1);

  glGenVertexArrays(1, &r.uiVao);
  glBindVertexArray(r.uiVao);
  glGenBuffers(1, &r.uiBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, r.uiBuffer);
  const auto stride = static_cast<GLsizei>(sizeof(UiVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, local)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, color)));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, params)));

  glGenTextures(1, &r.whiteTexture);
  glBindTexture(GL_TEXTURE_2D, r.whiteTexture);
  const uint8_t white[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  // The sample counts the driver offers for the colour format, largest first.
  GLint count = 0;
  glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &count);
  if (count > 0) {
    r.offeredSamples.resize(static_cast<size_t>(count));
    glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, count, r.offeredSamples.data());
  }
  glBindVertexArray(0);
  if (GLenum e = glGetError(); e != GL_NO_ERROR) {
    *error = "the renderer could not set up its buffers (OpenGL error " + std::to_string(e) + ")";
    return false;
  }
  return true;
}

void Renderer::render(const DrawList& list, int windowWidth, int windowHeight) {
  Impl& r = *impl_;
  const FrameView& view = list.view;
  const RenderQuality q = list.quality.clamped();
  const int bw = std::max(1, view.width), bh = std::max(1, view.height);
  if (q.msaaSamples != r.askedSamples) {
    r.askedSamples = q.msaaSamples;
    samples_ = pickSamples(q.msaaSamples, r.offeredSamples);
    log::info("renderer: " + std::to_string(q.msaaSamples) + " samples asked, " + std::to_string(samples_) + " in use");
  }
  auto lap = [this](Clock::time_point& since) {
    if (!profiling_) return 0.0;
    glFinish();
    const Clock::time_point now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - since).count();
    since = now;
    return ms;
  };
  r.drawCalls = 0;
  r.lacking.clear();
  Clock::time_point mark = Clock::now();
  if (profiling_) glFinish(), mark = Clock::now();

  // Every instance of the frame in one buffer; each batch draws its run of it.
  std::vector<size_t> opaqueFirst, transparentFirst;
  size_t total = 0;
  for (const MeshBatch& b : list.opaque) opaqueFirst.push_back(std::exchange(total, total + b.instances.size()));
  for (const MeshBatch& b : list.transparent) transparentFirst.push_back(std::exchange(total, total + b.instances.size()));
  glBindBuffer(GL_ARRAY_BUFFER, r.instanceBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(total * sizeof(MeshInstance)), nullptr, GL_STREAM_DRAW);
  for (size_t i = 0; i < list.opaque.size(); ++i)
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(opaqueFirst[i] * sizeof(MeshInstance)),
                    static_cast<GLsizeiptr>(list.opaque[i].instances.size() * sizeof(MeshInstance)),
                    list.opaque[i].instances.data());
  for (size_t i = 0; i < list.transparent.size(); ++i)
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(transparentFirst[i] * sizeof(MeshInstance)),
                    static_cast<GLsizeiptr>(list.transparent[i].instances.size() * sizeof(MeshInstance)),
                    list.transparent[i].instances.data());

  // --- The sun's shadow map.
  const bool shadows = q.shadows != ShadowType::None && view.hasCamera;
  ++counters_.frames;
  counters_.shadowPasses += shadows ? 1 : 0;
  counters_.lastShadowPass = shadows;
  counters_.lastWidth = bw;
  counters_.lastHeight = bh;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  // The scene's depth is cleared before the shadow pass. The software rasteriser stops this thread
  // at the first draw that samples the shadow map until every pass handed to its threads is done;
  // a clear made after the map would be handed over then, and its threads would clear the depth
  // while this one waits. Made first, the clear runs while the casters are binned.
  int rowsFrom = 0, rowsTo = bh;
  sceneRows(list.ui, bw, bh, &rowsFrom, &rowsTo);
  const bool someScene = rowsFrom < rowsTo;
  Impl::makeTarget(r.scene, bw, bh, samples_);
  glBindFramebuffer(GL_FRAMEBUFFER, r.scene.fbo);
  // The depth clears whole: the driver clears a whole buffer far faster than a part of it.
  if (someScene) glClear(GL_DEPTH_BUFFER_BIT);
  // The map is drawn again only when what casts into it changed: the sun, the map's size, a
  // caster's mesh or any caster instance (its place, tint or pose). A still scene (a popup open,
  // the game paused) keeps last frame's map.
  if (shadows) {
    std::vector<unsigned char>& key = r.shadowKeyNext;
    key.clear();
    auto add = [&key](const void* data, size_t bytes) {
      const auto* p = static_cast<const unsigned char*>(data);
      key.insert(key.end(), p, p + bytes);
    };
    add(&view.sunViewProjection, sizeof view.sunViewProjection);
    add(&q.shadowResolution, sizeof q.shadowResolution);
    for (const MeshBatch& b : list.opaque) {
      if (!b.castsShadow || !b.mesh) continue;
      add(&b.mesh->id, sizeof b.mesh->id);
      add(&b.mesh->version, sizeof b.mesh->version);
      add(b.instances.data(), b.instances.size() * sizeof(MeshInstance));
    }
    if (key == r.shadowKey && r.shadowWhole == q.shadowResolution) {
      times_.shadowSkipped = true;
    } else {
      std::swap(r.shadowKey, r.shadowKeyNext);
      times_.shadowSkipped = false;
      r.drawShadowMap(list, opaqueFirst, q.shadowResolution);
      counters_.lastShadowSide = r.shadowSide;
    }
  }
  times_.shadow = lap(mark);

  // --- The scene into the back buffer, in the rows no opaque bar of the canvas hides (the ad
  // banner along the bottom): what it would draw under one is painted over unseen.
  glBindFramebuffer(GL_FRAMEBUFFER, r.scene.fbo);
  glViewport(0, 0, bw, bh);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, rowsFrom, bw, rowsTo - rowsFrom);
  // The sky goes in after the opaque meshes, on the far plane, so it shades only the pixels they
  // left uncovered.
  auto drawSky = [&] {
    glDepthMask(GL_FALSE);
    glUseProgram(r.skyProgram);
    glBindVertexArray(r.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++r.drawCalls;
    glDepthMask(GL_TRUE);
  };
  if (!view.hasCamera && someScene) {
    glDisable(GL_DEPTH_TEST);
    drawSky();
  }
  if (view.hasCamera && someScene) {
    glEnable(GL_DEPTH_TEST);
    const glm::mat4 viewProjection = view.projection * view.view;
    for (GLuint p : {r.meshPrograms[0][0], r.meshPrograms[0][1], r.meshPrograms[1][0], r.meshPrograms[1][1]}) {
      glUseProgram(p);
      glUniformMatrix4fv(glGetUniformLocation(p, "uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
      glUniformMatrix4fv(glGetUniformLocation(p, "uSun"), 1, GL_FALSE, glm::value_ptr(r.shadowSun));
      glUniform3fv(glGetUniformLocation(p, "uToSun"), 1, glm::value_ptr(view.toSun));
      glUniform1f(glGetUniformLocation(p, "uShadowTexel"), shadows ? 1.0f / static_cast<float>(r.shadowSide) : 0.0f);
      glUniform1i(glGetUniformLocation(p, "uShadowMap"), 1);
      glUniform1i(glGetUniformLocation(p, "uPicture"), 2);
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadows ? r.shadowMap : 0);
    glActiveTexture(GL_TEXTURE0);
    // Opaque shapes show only their outer faces. Which way round those run on screen depends on
    // the camera's handedness: the sign of its transform's determinant says.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(glm::determinant(viewProjection) < 0 ? GL_CCW : GL_CW);
    r.drawBatches(list.opaque, opaqueFirst, false, shadows);
    glDisable(GL_CULL_FACE);
    drawSky();
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    r.drawBatches(list.transparent, transparentFirst, false, shadows);
    if (!list.particles.empty()) {
      glUseProgram(r.particleProgram);
      glUniformMatrix4fv(glGetUniformLocation(r.particleProgram, "uView"), 1, GL_FALSE, glm::value_ptr(view.view));
      glUniformMatrix4fv(glGetUniformLocation(r.particleProgram, "uProjection"), 1, GL_FALSE, glm::value_ptr(view.projection));
      glBindVertexArray(r.particleVao);
      glBindBuffer(GL_ARRAY_BUFFER, r.particleBuffer);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.particles.size() * sizeof(Particle)), list.particles.data(),
                   GL_STREAM_DRAW);
      glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(list.particles.size()));
      ++r.drawCalls;
    }
    glDepthMask(GL_TRUE);
  }
  glDisable(GL_SCISSOR_TEST);
  times_.scene = lap(mark);

  // --- Resolve the samples: the canvas needs none of its own (its edges are smoothed by the
  // shader), so it is drawn once per pixel into the resolved picture. When the back buffer is
  // the window's size the samples resolve straight into the window, which saves a copy of the
  // whole picture and the memory of it.
  const int ww = std::max(1, windowWidth), wh = std::max(1, windowHeight);
  const bool sameSize = bw == ww && bh == wh;
  GLuint target = r.scene.fbo;
  if (samples_ > 0) {
    bool resolved = false;
    if (sameSize && r.directResolve) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, r.scene.fbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {}  // earlier errors are not this blit's
      glBlitFramebuffer(0, rowsFrom, bw, rowsTo, 0, rowsFrom, bw, rowsTo, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      resolved = glGetError() == GL_NO_ERROR;
      if (!resolved) {
        r.directResolve = false;
        log::info("renderer: the samples cannot resolve into the window; resolving through a copy");
      }
      target = 0;
    }
    if (resolved) {
      r.resolved.release();
    } else {
      Impl::makeTarget(r.resolved, bw, bh, 0);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, r.scene.fbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.resolved.fbo);
      glBlitFramebuffer(0, rowsFrom, bw, rowsTo, 0, rowsFrom, bw, rowsTo, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      target = r.resolved.fbo;
    }
    ++r.drawCalls;
  }
  times_.resolve = lap(mark);

  // --- The canvas over it.
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, bw, bh);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Quads wholly see-through (a fade screen at rest, a hidden veil) are left out: a full-screen
  // one costs as much as all the rest of the canvas. Pictures, glyphs and quads that fill
  // radially or dissolve are drawn apart where their order allows, so each pixel runs only its
  // own part of the shader.
  canvasRuns(list.ui, list.uiBatches, &r.uiRuns);
  r.uiKept.clear();
  for (const CanvasRun& run : r.uiRuns)
    for (uint32_t q : run.quads)
      r.uiKept.insert(r.uiKept.end(), list.ui.begin() + static_cast<std::ptrdiff_t>(q),
                      list.ui.begin() + static_cast<std::ptrdiff_t>(q + 6));
  if (!r.uiRuns.empty()) {
    for (GLuint p : r.uiPrograms) {
      glUseProgram(p);
      glUniform2f(glGetUniformLocation(p, "uViewport"), static_cast<float>(bw), static_cast<float>(bh));
      glUniform1i(glGetUniformLocation(p, "uPicture"), 0);
      glUniform1i(glGetUniformLocation(p, "uGlyphs"), 1);
    }
    glBindVertexArray(r.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, r.uiBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(r.uiKept.size() * sizeof(UiVertex)), r.uiKept.data(),
                 GL_STREAM_DRAW);
    // The canvas's pictures are painted for the 1080 × 1920 reference: a back buffer half that
    // size or less draws each texel at half a pixel or less, and a large picture goes up halved
    // (a quarter of the memory) while it stays at least 512 texels across.
    const float scale = canvasScale(bw, bh);
    const bool trilinear = q.textureFiltering == TextureFiltering::Trilinear;
    auto pictureHalvings = [scale](const TextureHandle& t) {
      int n = 0;
      while (t && n < 2 && (std::min(t->width, t->height) >> (n + 1)) >= 512 && scale * static_cast<float>(2 << n) <= 1.0f)
        ++n;
      return n;
    };
    size_t bound = list.uiBatches.size();
    GLint first = 0;
    for (const CanvasRun& run : r.uiRuns) {
      glUseProgram(r.uiPrograms[static_cast<int>(run.path)]);
      const Impl::UiUniforms& u = r.uiUniforms[static_cast<int>(run.path)];
      const UiBatch& batch = list.uiBatches[run.batch];
      if (run.batch != bound) {
        bound = run.batch;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, r.texture(batch.picture, false, pictureHalvings(batch.picture), trilinear));
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, r.texture(batch.glyphs, true));
        glActiveTexture(GL_TEXTURE0);
      }
      const glm::vec2 uvScale = batch.picture ? r.textures[batch.picture->id].uvScale : glm::vec2(1.0f);
      glUniform2f(u.uvScale, uvScale.x, uvScale.y);
      glUniform1i(u.hasPicture, batch.picture ? 1 : 0);
      glUniform1i(u.special, run.costly ? 1 : 0);
      const auto count = static_cast<GLsizei>(run.quads.size() * 6);
      glDrawArrays(GL_TRIANGLES, first, count);
      first += count;
      ++r.drawCalls;
    }
  }
  glDisable(GL_BLEND);
  times_.canvas = lap(mark);

  // --- Scale the back buffer up to the window (unless it is already there). A whole multiple
  // (the half-size frame of the lowest quality) repeats each pixel as a square: as sharp as the
  // frame itself, and on the software rasteriser a third cheaper than blending neighbours (3 ms
  // a frame against 4.5 to 5 at 1080 × 1920).
  if (target != 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, ww, wh);
    const bool whole = ww % bw == 0 && wh % bh == 0 && ww / bw == wh / bh;
    glBlitFramebuffer(0, 0, bw, bh, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT, whole ? GL_NEAREST : GL_LINEAR);
    ++r.drawCalls;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindVertexArray(0);
  times_.resolve += lap(mark);
  drawCalls_ = r.drawCalls;
  if (!trimmed_) {
    // The first frame compiles the driver's shaders and uploads the pictures; the scratch memory
    // of both is free now, and handed back rather than kept for the whole run.
    trimmed_ = true;
    malloc_trim(0);
  }
}

}  // namespace cc::gl
