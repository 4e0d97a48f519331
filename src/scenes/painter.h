#pragma once
// A small CPU painter for the canvas pictures: shapes given as signed distances (negative inside,
// in pixels), filled with anti-aliased edges, soft shadows and gradients, and text set from a
// TrueType face. Colours are sRGB with straight alpha, 0 to 1.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/assets.h"

namespace cc::paint {

/// sRGB colour of a hex value such as 0x6BCB77, with the given alpha.
glm::vec4 rgb(uint32_t hex, float alpha = 1.0f);

/// A signed distance and the box (min x, min y, max x, max y, pixels) outside which it is surely
/// positive, so a fill visits only that box. A bare function covers the whole picture.
struct Shape {
  std::function<float(glm::vec2 pixel)> distance;
  glm::vec4 bounds{-1e9f, -1e9f, 1e9f, 1e9f};
  template <class F>
  Shape(F f) : distance(std::move(f)) {}
  Shape(std::function<float(glm::vec2)> f, glm::vec4 box) : distance(std::move(f)), bounds(box) {}
  float operator()(glm::vec2 p) const { return distance(p); }
};
Shape roundRect(glm::vec2 centre, glm::vec2 half, float radius);
Shape circle(glm::vec2 centre, float radius);
Shape ring(glm::vec2 centre, float radius, float width);
Shape capsule(glm::vec2 a, glm::vec2 b, float radius);
Shape triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c);
Shape unite(Shape a, Shape b);
Shape subtract(Shape a, Shape b);

/// A picture being painted, y down, pixel centres at +0.5.
struct Picture {
  int width = 0, height = 0;
  std::vector<glm::vec4> pixels;
  Picture(int w, int h);

  void fill(const Shape& shape, glm::vec4 color);
  /// Top colour to bottom colour across the shape's rows `y0` to `y1`.
  void gradient(const Shape& shape, glm::vec4 top, glm::vec4 bottom, float y0, float y1);
  /// A soft shadow of the shape, `blur` pixels wide.
  void shadow(const Shape& shape, float blur, glm::vec4 color);
  /// `text` centred on `centre`, `size` pixels from ascent to descent, with an outline of
  /// `outline` pixels (0: none). Uses the first usable face of art::textFaces().
  void text(std::string_view text, glm::vec2 centre, float size, glm::vec4 color, float outline = 0,
            glm::vec4 outlineColor = rgb(0x2D3142));
};

}  // namespace cc::paint
