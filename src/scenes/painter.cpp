/*
 * Paints shapes and text into a picture of float colours on the CPU. The shape builders return
 * closures that give a signed distance in pixels, along with a box that bounds them. The fill,
 * gradient and shadow calls walk the pixels of that box, turn the distance at each pixel centre
 * into a coverage and blend the colour by it. Text gets its coverage from glyph bitmaps instead,
 * using one font face that is loaded on first use and then shared. Every call blends over what
 * earlier calls left, so paint order is back to front.
 */
#include "scenes/painter.h"

#include <algorithm>
#include <cmath>

#include "engine/glyph_atlas.h"
#include "scenes/art.h"

// stb_truetype: its own private copy here (static functions), for text baked into pictures.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace cc::paint {

// 0x6BCB77 splits into 107, 203 and 119, giving about 0.42, 0.80 and 0.47. Bits above the lowest
// 24 are ignored.
glm::vec4 rgb(uint32_t hex, float alpha) {
  return {static_cast<float>((hex >> 16) & 0xFF) / 255.0f, static_cast<float>((hex >> 8) & 0xFF) / 255.0f,
          static_cast<float>(hex & 0xFF) / 255.0f, alpha};
}

namespace {

glm::vec4 box(glm::vec2 lo, glm::vec2 hi) { return {lo.x, lo.y, hi.x, hi.y}; }

}  // namespace

Shape roundRect(glm::vec2 centre, glm::vec2 half, float radius) {
  return Shape(
      [=](glm::vec2 p) {
        // Folds the point into one quadrant, measured from the centre of the corner's arc. The
        // length term handles points outside, the min term those inside. With half (10, 5) and
        // radius 2, the middle gives q = (-8, -3) and so -3 - 2 = -5, the distance to the nearest
        // side.
        glm::vec2 q = glm::abs(p - centre) - half + glm::vec2(radius);
        return glm::length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
      },
      box(centre - half, centre + half));
}
Shape circle(glm::vec2 centre, float radius) {
  return Shape([=](glm::vec2 p) { return glm::length(p - centre) - radius; },
               box(centre - glm::vec2(radius), centre + glm::vec2(radius)));
}
Shape ring(glm::vec2 centre, float radius, float width) {
  // The stroke straddles the radius: radius 10 and width 4 paint from 8 to 12, so the box must
  // reach 12.
  const float r = radius + width / 2;
  return Shape([=](glm::vec2 p) { return std::abs(glm::length(p - centre) - radius) - width / 2; },
               box(centre - glm::vec2(r), centre + glm::vec2(r)));
}
Shape capsule(glm::vec2 a, glm::vec2 b, float radius) {
  return Shape(
      [=](glm::vec2 p) {
        glm::vec2 pa = p - a, ba = b - a;
        // The nearest point on the segment, as a fraction from a to b; the clamp makes the ends
        // round. The two points must differ, since their squared distance is the divisor.
        float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
        return glm::length(pa - ba * h) - radius;
      },
      box(glm::min(a, b) - glm::vec2(radius), glm::max(a, b) + glm::vec2(radius)));
}
Shape triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c) {
  return Shape([=](glm::vec2 p) {
    glm::vec2 e0 = b - a, e1 = c - b, e2 = a - c, v0 = p - a, v1 = p - b, v2 = p - c;
    // For each edge, the offset from its nearest point to the pixel, with the same clamped
    // projection as in the capsule.
    glm::vec2 pq0 = v0 - e0 * std::clamp(glm::dot(v0, e0) / glm::dot(e0, e0), 0.0f, 1.0f);
    glm::vec2 pq1 = v1 - e1 * std::clamp(glm::dot(v1, e1) / glm::dot(e1, e1), 0.0f, 1.0f);
    glm::vec2 pq2 = v2 - e2 * std::clamp(glm::dot(v2, e2) / glm::dot(e2, e2), 0.0f, 1.0f);
    // The sign of the winding, so the corners may be given in either order.
    float s = (e0.x * e2.y - e0.y * e2.x) > 0 ? 1.0f : -1.0f;
    // The minimum is taken per component: x becomes the smallest squared distance to an edge, y
    // the smallest side test. So y is positive only when the point is on the inner side of all
    // three edges.
    glm::vec2 d = glm::min(glm::min(glm::vec2(glm::dot(pq0, pq0), s * (v0.x * e0.y - v0.y * e0.x)),
                                    glm::vec2(glm::dot(pq1, pq1), s * (v1.x * e1.y - v1.y * e1.x))),
                           glm::vec2(glm::dot(pq2, pq2), s * (v2.x * e2.y - v2.y * e2.x)));
    return -std::sqrt(d.x) * (d.y > 0 ? 1.0f : -1.0f);
  }, box(glm::min(a, glm::min(b, c)), glm::max(a, glm::max(b, c))));
}
Shape unite(Shape a, Shape b) {
  return Shape([=](glm::vec2 p) { return std::min(a(p), b(p)); },
               {std::min(a.bounds.x, b.bounds.x), std::min(a.bounds.y, b.bounds.y), std::max(a.bounds.z, b.bounds.z),
                std::max(a.bounds.w, b.bounds.w)});
}
Shape subtract(Shape a, Shape b) {
  // Inside b the negated distance is positive and wins the max, which cuts the hole. The result
  // never extends beyond a, so a's box is enough.
  return Shape([=](glm::vec2 p) { return std::max(a(p), -b(p)); }, a.bounds);
}

Picture::Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), glm::vec4(0.0f)) {}

namespace {

// Source-over blending with straight alpha: the weighted colours are divided by the resulting
// alpha. Half-transparent paint on an opaque pixel gives the mean of both colours; on an empty
// pixel it keeps its own colour, with no dark fringe.
void over(glm::vec4& dst, glm::vec4 src, float coverage) {
  const float a = src.a * coverage;
  if (a <= 0) return;
  const float out = a + dst.a * (1 - a);
  const glm::vec3 c = (glm::vec3(src) * a + glm::vec3(dst) * dst.a * (1 - a)) / std::max(out, 1e-6f);
  dst = glm::vec4(c, out);
}

/// Calls f on every pixel within `bounds` grown by `margin` pixels.
template <class F>
void each(Picture& pic, F&& f, glm::vec4 bounds = glm::vec4(-1e9f, -1e9f, 1e9f, 1e9f), float margin = 1) {
  // Clipping to the picture keeps the index in range, and a box wholly outside leaves the loops
  // empty. The default of 1e9 still fits an int once floored.
  const int x0 = std::max(0, static_cast<int>(std::floor(bounds.x - margin)));
  const int y0 = std::max(0, static_cast<int>(std::floor(bounds.y - margin)));
  const int x1 = std::min(pic.width, static_cast<int>(std::ceil(bounds.z + margin)));
  const int y1 = std::min(pic.height, static_cast<int>(std::ceil(bounds.w + margin)));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      f(pic.pixels[static_cast<size_t>(y) * static_cast<size_t>(pic.width) + static_cast<size_t>(x)],
        glm::vec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f));
}

// The font info points into the font's bytes rather than copying them, so the asset's data must
// stay alive and in place.
struct Face {
  stbtt_fontinfo info{};
  bool ok = false;
};

// Runs the search once and keeps its outcome, even a failure. Faces are tried in order; empty ones
// and ones that do not parse are passed over.
const Face& face() {
  static const Face f = [] {
    Face made;
    for (const FontHandle& font : art::textFaces()) {
      if (!font || font->data.empty()) continue;
      const unsigned char* data = font->data.data();
      int offset = stbtt_GetFontOffsetForIndex(data, 0);
      if (offset >= 0 && stbtt_InitFont(&made.info, data, offset)) {
        made.ok = true;
        break;
      }
    }
    return made;
  }();
  return f;
}

}  // namespace

void Picture::fill(const Shape& shape, glm::vec4 color) {
  // Coverage is 0.5 on the edge itself, full half a pixel inside and zero half a pixel outside,
  // which gives a one-pixel soft edge.
  each(*this, [&](glm::vec4& px, glm::vec2 p) { over(px, color, std::clamp(0.5f - shape(p), 0.0f, 1.0f)); },
       shape.bounds);
}

void Picture::gradient(const Shape& shape, glm::vec4 top, glm::vec4 bottom, float y0, float y1) {
  each(*this, [&](glm::vec4& px, glm::vec2 p) {
    // The floor of 1 avoids dividing by zero when both rows are equal.
    float t = std::clamp((p.y - y0) / std::max(1.0f, y1 - y0), 0.0f, 1.0f);
    over(px, glm::mix(top, bottom, t), std::clamp(0.5f - shape(p), 0.0f, 1.0f));
  }, shape.bounds);
}

void Picture::shadow(const Shape& shape, float blur, glm::vec4 color) {
  each(*this, [&](glm::vec4& px, glm::vec2 p) {
    // The ramp is centred on the edge: a blur of 8 starts 4 pixels outside and is full 4 pixels
    // inside, then smoothstep rounds both ends. The blur must be above zero.
    float t = std::clamp(0.5f - shape(p) / blur, 0.0f, 1.0f);
    over(px, color, t * t * (3 - 2 * t));
  }, shape.bounds, blur);
}

void Picture::text(std::string_view utf8, glm::vec2 centre, float size, glm::vec4 color, float outline,
                   glm::vec4 outlineColor) {
  const Face& f = face();
  if (!f.ok) return;
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&f.info, &ascent, &descent, &gap);
  // Descent is negative in font units, so the difference is the full height from top to bottom.
  const float scale = size / static_cast<float>(ascent - descent);
  std::vector<int> codepoints;
  for (size_t at = 0; at < utf8.size();) codepoints.push_back(static_cast<int>(nextCodepoint(utf8, &at)));
  float width = 0;
  for (int c : codepoints) {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&f.info, c, &advance, &bearing);
    width += static_cast<float>(advance) * scale;
  }
  // Places the middle of ascent and descent on the centre, with y down. For ascent 800, descent
  // -200 and size 50 the scale is 0.05 and the baseline lies 15 below the centre, so the text
  // spans -25 to +25.
  const float baseline = centre.y + (static_cast<float>(ascent) + static_cast<float>(descent)) * scale / 2;
  // Coverage first; the outline is that coverage grown by `outline` pixels, painted beneath it.
  std::vector<float> cover(static_cast<size_t>(this->width) * static_cast<size_t>(height), 0.0f);
  float pen = centre.x - width / 2;
  for (int c : codepoints) {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&f.info, c, &advance, &bearing);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The pen's fraction goes into the rasteriser, so letter spacing is not rounded to whole
    // pixels; the whole part is added back in ox.
    const float shift = pen - std::floor(pen);
    stbtt_GetCodepointBitmapBoxSubpixel(&f.info, c, scale, scale, shift, 0, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
      std::vector<unsigned char> glyph(static_cast<size_t>(w) * static_cast<size_t>(h));
      stbtt_MakeCodepointBitmapSubpixel(&f.info, glyph.data(), w, h, w, scale, scale, shift, 0, c);
      const int ox = static_cast<int>(std::floor(pen)) + x0, oy = static_cast<int>(std::round(baseline)) + y0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int px = ox + x, py = oy + y;
          if (px < 0 || py < 0 || px >= this->width || py >= height) continue;
          float& dst = cover[static_cast<size_t>(py) * static_cast<size_t>(this->width) + static_cast<size_t>(px)];
          // Neighbouring glyphs may share pixels, so their coverage adds up, capped at 1.
          dst = std::min(1.0f, dst + static_cast<float>(glyph[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]) / 255.0f);
        }
    }
    pen += static_cast<float>(advance) * scale;
  }
  // Clamped because the outline looks up to r pixels beyond the pixel it paints.
  const auto at = [&](int x, int y) {
    x = std::clamp(x, 0, this->width - 1);
    y = std::clamp(y, 0, height - 1);
    return cover[static_cast<size_t>(y) * static_cast<size_t>(this->width) + static_cast<size_t>(x)];
  };
  // Wider than the summed advances, because a glyph may overhang its own advance.
  const glm::vec4 area{centre.x - width / 2 - size * 0.3f, centre.y - size, centre.x + width / 2 + size * 0.3f,
                       centre.y + size};
  if (outline > 0) {
    const int r = static_cast<int>(std::ceil(outline));
    each(*this, [&](glm::vec4& px, glm::vec2 p) {
      const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
      float grown = 0;
      // Takes the strongest coverage within a disc. An outline of 1 allows a squared distance up
      // to 1.5: the four direct neighbours but not the diagonals.
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
          if (static_cast<float>(dx * dx + dy * dy) <= outline * outline + 0.5f) grown = std::max(grown, at(x + dx, y + dy));
      over(px, outlineColor, grown);
    }, area, outline + 1);
  }
  each(*this, [&](glm::vec4& px, glm::vec2 p) { over(px, color, at(static_cast<int>(p.x), static_cast<int>(p.y))); }, area);
}

}  // namespace cc::paint
