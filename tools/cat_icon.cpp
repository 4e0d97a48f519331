// cat_icon: draws the game's desktop icon, a cat face on a round patch of sky, as a PNG of any
// square size. The build runs it once per hicolor size, so the icon is made from this file alone.
//
// The face is a stack of signed-distance shapes in a unit square (x right, y down), painted back
// to front. Each pixel takes a shape's colour by the fraction of the pixel the shape covers, read
// from the distance, so edges stay smooth at 48 px and sharp at 512 px without supersampling.
//
// Usage: cat_icon SIZE OUT.png   (SIZE in pixels, 16 to 1024)

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>  // Required for: stbi_write_png

namespace {

struct Vec {
  double x, y;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double length(Vec a) { return std::sqrt(dot(a, a)); }
double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }

/// A colour in sRGB, 0 to 1 per channel, not premultiplied.
struct Colour {
  double r, g, b, a = 1;
};

Colour hex(uint32_t rgb, double alpha = 1) {
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha};
}

// The game's palette: sky for the patch, the orange tabby coat of the first cat look, the house
// wall's cream for the muzzle, the dark of the button text shadow for eyes and lines.
const Colour kSkyTop = hex(0x8ED0F5);
const Colour kSkyLow = hex(0xD9F2FF);
const Colour kCoat = hex(0xF4A259);
const Colour kStripe = hex(0xE07F3C);
const Colour kMuzzle = hex(0xFFF3E0);
const Colour kEarPink = hex(0xF6A6B2);
const Colour kNose = hex(0xE9788A);
const Colour kInk = hex(0x2D3142);
const Colour kWhisker = hex(0x4A4E69);
const Colour kWhite = hex(0xFFFFFF);
const Colour kShadow = hex(0x2D3142, 0.18);

// Signed distances in icon units: negative inside, positive outside.
double circle(Vec p, Vec centre, double radius) { return length(p - centre) - radius; }

// Not an exact distance off the axes, but close enough for the one-pixel edge ramp on the gently
// squashed shapes used here.
double ellipse(Vec p, Vec centre, double rx, double ry) {
  Vec q = p - centre;
  double k = std::sqrt((q.x * q.x) / (rx * rx) + (q.y * q.y) / (ry * ry));
  return (k - 1) * std::min(rx, ry);
}

double segment(Vec p, Vec a, Vec b, double halfWidth) {
  Vec pa = p - a, ba = b - a;
  double h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
  return length(pa - ba * h) - halfWidth;
}

// Exact triangle distance (inside negative), shrunk and rounded by `round` so the corners are soft.
double triangle(Vec p, Vec a, Vec b, Vec c, double round) {
  auto edge = [&](Vec from, Vec to) {
    Vec e = to - from, w = p - from;
    double h = std::clamp(dot(w, e) / dot(e, e), 0.0, 1.0);
    return length(w - e * h);
  };
  double d = std::min({edge(a, b), edge(b, c), edge(c, a)});
  double s = cross(b - a, p - a), t = cross(c - b, p - b), u = cross(a - c, p - c);
  bool inside = (s >= 0 && t >= 0 && u >= 0) || (s <= 0 && t <= 0 && u <= 0);
  return (inside ? -d : d) - round;
}

// A thin arc of the circle around centre, between two angles (radians, y down), as a stroke.
double arc(Vec p, Vec centre, double radius, double from, double to, double halfWidth) {
  Vec q = p - centre;
  double angle = std::atan2(q.y, q.x);
  if (angle >= from && angle <= to) return std::abs(length(q) - radius) - halfWidth;
  Vec a = centre + Vec{std::cos(from), std::sin(from)} * radius;
  Vec b = centre + Vec{std::cos(to), std::sin(to)} * radius;
  return std::min(length(p - a), length(p - b)) - halfWidth;
}

double mirrored(Vec p, double (*shape)(Vec)) { return shape({std::min(p.x, 1 - p.x), p.y}); }

// The face's shapes, each drawn on the left half and mirrored, so the face is symmetric.
double ear(Vec p) { return triangle(p, {0.20, 0.45}, {0.19, 0.10}, {0.45, 0.27}, 0.03); }
double earInside(Vec p) { return triangle(p, {0.23, 0.40}, {0.245, 0.20}, {0.38, 0.30}, 0.015); }
double head(Vec p) { return ellipse(p, {0.5, 0.56}, 0.35, 0.30); }
double cheek(Vec p) { return circle(p, {0.43, 0.68}, 0.095); }
double eye(Vec p) { return ellipse(p, {0.375, 0.52}, 0.048, 0.064); }
double eyeShine(Vec p) { return circle(p, {0.39, 0.50}, 0.018); }
double stripe(Vec p) {
  return std::min(segment(p, {0.5, 0.28}, {0.5, 0.37}, 0.022), segment(p, {0.42, 0.29}, {0.445, 0.36}, 0.018));
}
double mouth(Vec p) { return arc(p, {0.455, 0.665}, 0.045, 0.35, 2.6, 0.011); }

struct Canvas {
  int size;
  std::vector<Colour> pixels;

  explicit Canvas(int s) : size(s), pixels(static_cast<std::size_t>(s) * s, Colour{0, 0, 0, 0}) {}

  // Paints colour where distance(p) < 0, with a one-pixel ramp at the edge. A stroke thinner than
  // a pixel keeps at least a faint line rather than vanishing at small sizes.
  template <typename Shape, typename Paint>
  void fill(Shape distance, Paint colourAt) {
    const double pixel = 1.0 / size;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        Vec p{(x + 0.5) * pixel, (y + 0.5) * pixel};
        double coverage = std::clamp(0.5 - distance(p) / pixel, 0.0, 1.0);
        if (coverage <= 0) continue;
        Colour src = colourAt(p);
        over(pixels[static_cast<std::size_t>(y) * size + x], src, src.a * coverage);
      }
    }
  }
  template <typename Shape>
  void fill(Shape distance, Colour colour) {
    fill(distance, [colour](Vec) { return colour; });
  }

  static void over(Colour& dst, Colour src, double alpha) {
    double out = alpha + dst.a * (1 - alpha);
    if (out <= 0) return;
    auto mix = [&](double s, double d) { return (s * alpha + d * dst.a * (1 - alpha)) / out; };
    dst = {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), out};
  }

  std::vector<uint8_t> rgba() const {
    std::vector<uint8_t> bytes;
    bytes.reserve(pixels.size() * 4);
    auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    for (const Colour& c : pixels) {
      bytes.push_back(byte(c.r));
      bytes.push_back(byte(c.g));
      bytes.push_back(byte(c.b));
      bytes.push_back(byte(c.a));
    }
    return bytes;
  }
};

void drawCat(Canvas& canvas) {
  // Whiskers get wider than their drawn scale at small sizes, so they still read at 48 px.
  const double whisker = std::max(0.006, 0.6 / canvas.size);

  canvas.fill([](Vec p) { return circle(p, {0.5, 0.5}, 0.48); },
              [](Vec p) {
                double t = std::clamp((p.y - 0.02) / 0.96, 0.0, 1.0);
                return Colour{kSkyTop.r + (kSkyLow.r - kSkyTop.r) * t, kSkyTop.g + (kSkyLow.g - kSkyTop.g) * t,
                              kSkyTop.b + (kSkyLow.b - kSkyTop.b) * t, 1};
              });
  canvas.fill([](Vec p) { return ellipse(p, {0.5, 0.885}, 0.27, 0.045); }, kShadow);
  canvas.fill([](Vec p) { return mirrored(p, ear); }, kCoat);
  canvas.fill([](Vec p) { return mirrored(p, earInside); }, kEarPink);
  canvas.fill(head, kCoat);
  canvas.fill([](Vec p) { return mirrored(p, stripe); }, kStripe);
  canvas.fill([](Vec p) { return std::min(mirrored(p, cheek), ellipse(p, {0.5, 0.74}, 0.07, 0.06)); }, kMuzzle);
  canvas.fill([](Vec p) { return mirrored(p, eye); }, kInk);
  canvas.fill([](Vec p) { return mirrored(p, eyeShine); }, kWhite);
  canvas.fill([](Vec p) { return mirrored(p, mouth); }, kInk);
  canvas.fill([](Vec p) { return triangle(p, {0.455, 0.60}, {0.545, 0.60}, {0.5, 0.645}, 0.012); }, kNose);
  canvas.fill(
      [whisker](Vec p) {
        Vec q{std::min(p.x, 1 - p.x), p.y};
        return std::min({segment(q, {0.36, 0.655}, {0.08, 0.61}, whisker),
                         segment(q, {0.36, 0.68}, {0.07, 0.69}, whisker),
                         segment(q, {0.36, 0.705}, {0.09, 0.765}, whisker)});
      },
      kWhisker);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cat_icon SIZE OUT.png\n");
    return 2;
  }
  char* end = nullptr;
  long size = std::strtol(argv[1], &end, 10);
  if (*end != '\0' || size < 16 || size > 1024) {
    std::fprintf(stderr, "cat_icon: SIZE must be a whole number of pixels from 16 to 1024, not %s\n", argv[1]);
    return 2;
  }
  Canvas canvas(static_cast<int>(size));
  drawCat(canvas);
  std::vector<uint8_t> bytes = canvas.rgba();
  if (!stbi_write_png(argv[2], canvas.size, canvas.size, 4, bytes.data(), canvas.size * 4)) {
    std::fprintf(stderr, "cat_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
