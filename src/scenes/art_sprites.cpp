/*
 * Draws the interface and map pictures in code and hands them out as sprites that share one atlas
 * texture. A list of recipes gives each picture's name, sizes and paint function; the atlas packs
 * them into shelves on first use and makes a sprite for each placed picture, still without pixels.
 * paintPictures later runs the paint functions on a few threads and copies the results into the
 * texture's bytes, and releasePictures frees those bytes while the sprites stay valid. Looking up
 * a sprite therefore works whether or not the pixels exist. One mutex guards the shared atlas, and
 * the public functions take it before they touch it.
 */
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>

#include "platform/engine.h"
#include "scenes/art.h"
#include "scenes/painter.h"

namespace cc::art {

namespace {

using namespace paint;
using V = glm::vec2;
constexpr float kPi = std::numbers::pi_v<float>;

const glm::vec4 kGreen = rgb(0x6BCB77), kGreenDark = rgb(0x4DAA5C), kGold = rgb(0xFFC83D), kGoldDark = rgb(0xB7791F);
const glm::vec4 kInk = rgb(0x2D3142), kTitle = rgb(0x4A4E69), kWhite = rgb(0xFFFFFF), kRed = rgb(0xE76F51);
const glm::vec4 kShadow = rgb(0x2D3142, 0.28f);

// Filled by position in recipes(), so the order of the fields matters: a new field belongs at the
// end with a default, or the existing entries shift.
struct Recipe {
  std::string name;
  int width, height;        // texture pixels
  V size;                   // canvas units where the image has no rectangle
  // A 270 by 480 texture at 0.25 covers 1080 by 1920 canvas units, since 270 / 0.25 = 1080.
  float ppu = 1;            // texture pixels per canvas unit
  // The border has to enclose the rounded corner, or the corner stretches with the middle. For
  // card() with an inset of 8 and a radius of 36 the corner ends 8 + 36 = 44 pixels in, which is
  // the border those cards use.
  glm::vec4 border{0.0f};   // nine-slice, texture pixels
  bool cover = false, backdrop = false;
  // Runs on a worker thread at the same time as other recipes, and long after recipes() has
  // returned. It should draw into its own Picture and capture by value. It must not call sprite()
  // or the other public functions: paintPictures holds the lock while it waits for the workers.
  std::function<void(Picture&)> paint;
  // The Picture is width and height times this factor, so coordinates written in a paint function
  // count the larger pixels.
  int supersample = 1;  // painted this many times larger, then averaged down
};

// ---- Pieces the pictures share

void card(Picture& p, glm::vec4 face, glm::vec4 lip, float radius, float inset = 8) {
  // Later fills cover earlier ones, hence shadow, lip, face, gloss. In a 120 by 120 picture with
  // the default inset the lip spans y 12 to 116 and the face 10 to 110, so six pixels of lip show
  // below the face. The inset leaves room for the shadow inside the picture.
  const V c(p.width / 2.0f, p.height / 2.0f), half(p.width / 2.0f - inset, p.height / 2.0f - inset);
  p.shadow(roundRect(c + V(0, 5), half, radius), 10, kShadow);
  p.fill(roundRect(c + V(0, 4), half, radius), lip);
  p.fill(roundRect(c, half - V(0, 2), radius), face);
  // A faint white patch in the upper half of the face; its corners and its side margins shrink
  // with the card's radius.
  p.fill(roundRect(c - V(0, half.y * 0.45f), V(half.x - radius * 0.6f, half.y * 0.3f), radius * 0.6f),
         rgb(0xFFFFFF, 0.16f));
}

// The radius equals the half height of the face that card() draws, so the ends are true half
// circles: at a height of 150 the radius is 75 - 10 = 65 and the face's half height is 75 - 8 - 2
// = 65.
void pill(Picture& p, glm::vec4 face, glm::vec4 lip, std::string_view label, float textSize) {
  card(p, face, lip, p.height / 2.0f - 10, 8);
  p.text(label, V(p.width / 2.0f, p.height / 2.0f - 2), textSize, kWhite, 3, kInk);
}

// The radius comes from the width alone, so the picture should be square; a lower one would cut
// the circle off.
void roundButton(Picture& p, glm::vec4 face, glm::vec4 lip) {
  const V c(p.width / 2.0f, p.height / 2.0f);
  const float r = p.width / 2.0f - 8;
  p.shadow(circle(c + V(0, 5), r), 9, kShadow);
  p.fill(circle(c + V(0, 4), r), lip);
  p.fill(circle(c, r - 1), face);
}

// Every offset is a multiple of r, so the head scales as a whole. The ears reach 1.25 r above the
// centre: with r = 80 and the centre at y = 132 their tips are at y = 32, which must still lie
// inside the picture. The ears come first so that the head circle covers their bases.
void catHead(Picture& p, V c, float r, glm::vec4 fur) {
  p.fill(triangle(c + V(-r * 0.95f, -r * 0.2f), c + V(-r * 0.75f, -r * 1.25f), c + V(-r * 0.1f, -r * 0.75f)), fur);
  p.fill(triangle(c + V(r * 0.95f, -r * 0.2f), c + V(r * 0.75f, -r * 1.25f), c + V(r * 0.1f, -r * 0.75f)), fur);
  p.fill(triangle(c + V(-r * 0.75f, -r * 0.45f), c + V(-r * 0.68f, -r * 1.0f), c + V(-r * 0.3f, -r * 0.72f)), rgb(0xF6A9B8));
  p.fill(triangle(c + V(r * 0.75f, -r * 0.45f), c + V(r * 0.68f, -r * 1.0f), c + V(r * 0.3f, -r * 0.72f)), rgb(0xF6A9B8));
  p.fill(circle(c, r), fur);
  p.fill(circle(c + V(0, r * 0.35f), r * 0.42f), rgb(0xFFF6E8));
  // The sign mirrors an eye to either side. The glint sits at 0.34 r against the pupil's 0.38 r, a
  // little towards the nose in both eyes.
  for (float s : {-1.0f, 1.0f}) {
    p.fill(circle(c + V(s * r * 0.38f, -r * 0.1f), r * 0.13f), kInk);
    p.fill(circle(c + V(s * r * 0.34f, -r * 0.15f), r * 0.045f), kWhite);
  }
  p.fill(triangle(c + V(-r * 0.1f, r * 0.18f), c + V(r * 0.1f, r * 0.18f), c + V(0, r * 0.3f)), rgb(0xF28FA0));
}

// The dark disc lies 8 % of the radius lower than the gold one and shows as a rim along the
// bottom, so the coin needs about 1.08 r of room below its centre.
void coin(Picture& p, V c, float r) {
  p.fill(circle(c + V(0, r * 0.08f), r), kGoldDark);
  p.fill(circle(c, r), kGold);
  p.fill(ring(c, r * 0.72f, r * 0.1f), rgb(0xFFE08A));
  p.text("$", c, r * 1.1f, kGoldDark);
}

// The second triangle is the first turned half a circle about c. Uniting them before the fill
// draws the bolt as one shape, without a seam where they overlap. It is 2 s high, so s = 46 gives
// 92 pixels.
void bolt(Picture& p, V c, float s, glm::vec4 color) {
  p.fill(unite(triangle(c + V(s * 0.15f, -s), c + V(-s * 0.55f, s * 0.15f), c + V(s * 0.05f, s * 0.15f)),
               triangle(c + V(-s * 0.15f, s), c + V(s * 0.55f, -s * 0.15f), c + V(-s * 0.05f, -s * 0.15f))),
         color);
}

// Here s is the full side of the block, while roundRect takes half sizes, hence s / 2. The darker
// copy underneath is 8 % lower and gives the block its thickness.
void block(Picture& p, V c, float s, glm::vec4 face) {
  p.fill(roundRect(c + V(0, s * 0.08f), V(s / 2), s * 0.12f), glm::vec4(glm::vec3(face) * 0.75f, 1));
  p.fill(roundRect(c, V(s / 2), s * 0.12f), face);
  p.fill(roundRect(c, V(s / 2 - s * 0.14f), s * 0.06f), rgb(0xFFFFFF, 0.18f));
}

// Measured in fixed pixels from the top right corner, so it does not scale with the picture. The
// offer buttons call it last, so that it lies over their icon.
void videoBadge(Picture& p) {
  const V c(p.width - 34.0f, 34.0f);
  p.fill(circle(c, 26), kRed);
  p.fill(ring(c, 26, 4), kWhite);
  p.fill(triangle(c + V(-8, -11), c + V(-8, 11), c + V(12, 0)), kWhite);
}

void gear(Picture& p, V c, float r, glm::vec4 color) {
  // A Shape gives a signed value for a point: negative inside, positive outside.
  Shape teeth = [c, r](V q) {
    V d = q - c;
    float a = std::atan2(d.y, d.x);
    // cos(8a) makes eight teeth round the circle. Scaling by 2.2 and clamping flattens the tips
    // and the valleys, and the result is mapped to 0 to 1. With r = 44 the edge runs between 34.3
    // in a valley and 44 at a tip; at angle 0 the cosine is 1, which clamps to a full tip.
    float tooth = std::clamp(std::cos(a * 8) * 2.2f, -1.0f, 1.0f) * 0.5f + 0.5f;
    return glm::length(d) - (r * 0.78f + r * 0.22f * tooth);
  };
  p.fill(subtract(teeth, circle(c, r * 0.34f)), color);
}

// Laid out for the 520 by 240 pixels the balloons are painted at. The body then spans y 20 to 192,
// and the tail starts at 188, four pixels inside it, so the two white shapes join without a gap;
// the tip ends at 226.
void bubble(Picture& p, std::string_view text) {
  const V c(p.width / 2.0f, p.height / 2.0f - 14);
  const V half(p.width / 2.0f - 14, p.height / 2.0f - 34);
  p.shadow(roundRect(c + V(0, 5), half, 40), 10, kShadow);
  p.fill(triangle(c + V(-70, half.y - 4), c + V(-10, half.y - 4), c + V(-90, half.y + 34)), kWhite);
  p.fill(roundRect(c, half, 40), kWhite);
  p.text(text, c, 52, kTitle);
}

// ---- The town pictures of the map, one set per world

struct WorldColours {
  // Colours as 0xRRGGBB, turned into vectors by rgb() at each use.
  uint32_t field, field2, roof, wall, tree, sky;
};
// Indexed by the world number, 0 to 2, without a check. Another world needs a row here, a larger
// array and a higher bound in the map loop of recipes().
constexpr WorldColours kWorlds[3] = {{0x9BD98A, 0x7CC56F, 0xE76F51, 0xFFF3E0, 0x5DB35A, 0xBFE7FA},
                                     {0xE9C77B, 0xD9A95A, 0x8D5B4C, 0xFFF0D6, 0xE98B3A, 0xFCE2C0},
                                     {0xEEF5F8, 0xD6E6EE, 0x4F7CAC, 0xFFFFFF, 0x5C9E7A, 0xD9ECF7}};

// Walls and door both end 0.55 s below `at`, which is the ground line the shadow is centred on;
// the roof's point is 0.8 s above it. Neighbouring houses can be placed by these two numbers.
void house(Picture& p, V at, float s, const WorldColours& w) {
  p.shadow(roundRect(at + V(0, s * 0.55f), V(s * 0.6f, s * 0.12f), s * 0.1f), s * 0.15f, rgb(0x2D3142, 0.2f));
  p.fill(roundRect(at + V(0, s * 0.15f), V(s * 0.5f, s * 0.4f), s * 0.05f), rgb(w.wall));
  p.fill(triangle(at + V(-s * 0.66f, -s * 0.2f), at + V(s * 0.66f, -s * 0.2f), at + V(0, -s * 0.8f)), rgb(w.roof));
  p.fill(roundRect(at + V(0, s * 0.35f), V(s * 0.13f, s * 0.2f), s * 0.06f), rgb(0x8D5B4C));
  for (float x : {-0.3f, 0.3f}) p.fill(roundRect(at + V(s * x, s * 0.08f), V(s * 0.1f), s * 0.03f), rgb(0x8ECAE6));
}

// The trunk is drawn first so that the crown hides its upper part; `at` is the centre of the
// crown, not the foot of the tree.
void tree(Picture& p, V at, float s, const WorldColours& w) {
  p.fill(roundRect(at + V(0, s * 0.3f), V(s * 0.07f, s * 0.3f), s * 0.04f), rgb(0x9B6A45));
  p.fill(circle(at, s * 0.4f), rgb(w.tree));
  p.fill(circle(at + V(-s * 0.12f, -s * 0.12f), s * 0.16f), rgb(0xFFFFFF, 0.18f));
}

// The ground under a world's town. The other map pictures leave their background transparent, so
// they can lie over this one.
void mapBase(Picture& p, int world) {
  const WorldColours& w = kWorlds[world];
  const V c(p.width / 2.0f, p.height / 2.0f), half(p.width / 2.0f - 4, p.height / 2.0f - 4);
  // The gradient reaches the field colour at 30 % of the height, and the plain field below begins
  // at 0.5 + 0.15 - 0.36 = 29 %, so there is no visible edge between the two.
  p.gradient(roundRect(c, half, 24), rgb(w.sky), rgb(w.field), 0, p.height * 0.3f);
  p.fill(roundRect(c + V(0, p.height * 0.15f), V(half.x, p.height * 0.36f), 24), rgb(w.field));
  // A winding path and a pond.
  for (int i = 0; i < 12; ++i) {
    // Twelve discs divided by 11 let t reach both 0 and 1, so the path has a disc at either end.
    float t = static_cast<float>(i) / 11;
    V a(p.width * (0.2f + 0.6f * t), p.height * (0.35f + 0.55f * t + 0.05f * std::sin(t * 9)));
    p.fill(circle(a, p.width * 0.045f), rgb(0xF2DDA4));
  }
  p.fill(circle(V(p.width * 0.75f, p.height * 0.42f), p.width * 0.09f), rgb(0x8ECAE6));
  for (int i = 0; i < 14; ++i) {
    // The fractional parts of multiples of 0.618 and 0.382 scatter the dots without a visible
    // grid, and give the same picture on each run. For i = 2 they are 0.236 and 0.864, which puts
    // the dot at 28 % of the width and 86 % of the height.
    V at(p.width * (0.08f + 0.84f * std::fmod(static_cast<float>(i) * 0.618f, 1.0f)),
         p.height * (0.3f + 0.65f * std::fmod(static_cast<float>(i) * 0.382f + 0.1f, 1.0f)));
    p.fill(circle(at, 5), rgb(w.field2));
  }
}

// Paints trees and houses with nothing behind them. The piece number runs from 1 to 4: even pieces
// get a second, smaller house at the lower right, odd ones a tree.
void mapQuarter(Picture& p, int world, int piece) {
  const WorldColours& w = kWorlds[world];
  const float s = p.width * 0.34f;
  const V centre(p.width / 2.0f, p.height / 2.0f);
  tree(p, centre + V(-s * 0.95f, -s * 0.7f), s * 0.6f, w);
  house(p, centre + V(-s * 0.2f, -s * 0.05f), s, w);
  if (piece % 2 == 0) house(p, centre + V(s * 0.6f, s * 0.7f), s * 0.7f, w);
  else tree(p, centre + V(s * 0.7f, s * 0.6f), s * 0.7f, w);
  tree(p, centre + V(s * 0.85f, -s * 0.65f), s * 0.45f, w);
}

// Adds a sun and a string of flags, again on a transparent ground.
void mapFull(Picture& p, int world) {
  const V sun(p.width * 0.82f, p.height * 0.1f);
  const float r = p.width * 0.07f;
  for (int i = 0; i < 10; ++i) {
    // Ten rays of pi / 5, or 36 degrees, close the circle; they start at 1.25 r and leave a gap
    // round the disc.
    float a = static_cast<float>(i) * kPi / 5;
    p.fill(capsule(sun + V(std::cos(a), std::sin(a)) * r * 1.25f, sun + V(std::cos(a), std::sin(a)) * r * 1.75f, r * 0.14f),
           kGold);
  }
  p.fill(circle(sun, r), kGold);
  const uint32_t flags[4] = {0xE76F51, 0xFFC83D, 0x8ECAE6, 0x90BE6D};
  for (int i = 0; i < 9; ++i) {
    float t = static_cast<float>(i) / 8;
    // The sine lowers the middle of the string by 4 % of the height, because y grows downwards,
    // and leaves both ends at 20 %.
    V a(p.width * (0.1f + 0.8f * t), p.height * (0.2f + 0.04f * std::sin(t * kPi)));
    // Adding the world number shifts the colours, so the string starts with a different one in
    // each world.
    p.fill(triangle(a + V(-r * 0.4f, 0), a + V(r * 0.4f, 0), a + V(0, r * 0.9f)), rgb(flags[(i + world) % 4]));
  }
}

// The shackle is a full ring; the body drawn over it hides the lower part.
void lock(Picture& p) {
  const V c(p.width / 2.0f, p.height * 0.62f);
  p.fill(ring(V(c.x, c.y - p.height * 0.2f), p.width * 0.25f, 20), rgb(0x9AA0A8));
  p.shadow(roundRect(c + V(0, 6), V(p.width * 0.4f, p.height * 0.28f), 22), 10, kShadow);
  p.fill(roundRect(c, V(p.width * 0.4f, p.height * 0.28f), 22), kGold);
  p.fill(circle(c - V(0, 10), 14), kGoldDark);
  p.fill(roundRect(c + V(0, 14), V(6, 18), 5), kGoldDark);
}

void loadingBackground(Picture& p) {
  // A shape that is -1 at every point counts as inside everywhere, so the colour covers the whole
  // picture up to its edges.
  p.gradient([](V) { return -1.0f; }, rgb(0x8ED0F5), rgb(0xD9F2FF), 0, static_cast<float>(p.height));
  for (int i = 0; i < 5; ++i) {
    // The hills stand 20 % of the width apart with a radius of 16 %, so they overlap into one
    // ridge, and the strip below closes the gaps between their lower edges.
    V at(p.width * (0.1f + 0.2f * static_cast<float>(i)), p.height * 0.82f);
    p.fill(circle(at, p.width * 0.16f), rgb(0x8CD47E));
  }
  p.fill(roundRect(V(p.width / 2.0f, p.height * 0.95f), V(p.width / 2.0f, p.height * 0.1f), 0), rgb(0x8CD47E));
}

// Runs once, when the atlas is built. The names are the keys sprite() looks up, so renaming one
// here breaks its callers. The lambdas outlive this function, as the atlas keeps them for
// painting, so they capture by value. The list's order decides only how pictures of equal height
// are placed.
std::vector<Recipe> recipes() {
  std::vector<Recipe> s;
  auto add = [&](Recipe recipe) { s.push_back(std::move(recipe)); };
  add({"white", 8, 8, {1080, 1920}, 1, {}, true, false, [](Picture& p) { p.fill([](V) { return -1.0f; }, kWhite); }});

  // Upgrade cards: green while affordable (the grey look comes from the renderer).
  for (const char* name : {"button_speed", "button_cat", "button_carrier"})
    add({name, 120, 120, {290, 340}, 1, glm::vec4(44), false, false, [](Picture& p) { card(p, kGreen, kGreenDark, 36); }});
  add({"button_glow", 128, 128, {340, 390}, 1, glm::vec4(52), false, false, [](Picture& p) {
         p.fill(ring(V(64, 64), 40, 22), rgb(0xFFE066, 0.0f));
         // The shadow is used without a body: subtracting the inner rectangle leaves a hollow
         // frame, and its blur is the glow. On the canvas the glow is 50 units larger each way
         // than the 290 by 340 cards.
         p.shadow(subtract(roundRect(V(64, 64), V(50), 40), roundRect(V(64, 64), V(34), 28)), 12, rgb(0xFFE066, 0.9f));
       }});
  add({"button_speed_icon", 150, 150, {130, 130}, 1, {}, false, false, [](Picture& p) {
         p.fill(circle(V(75, 75), 62), rgb(0xFFFFFF, 0.92f));
         bolt(p, V(75, 75), 46, kGold);
       }});
  add({"button_cat_icon", 150, 150, {130, 130}, 1, {}, false, false, [](Picture& p) {
         p.fill(circle(V(75, 75), 62), rgb(0xFFFFFF, 0.92f));
         catHead(p, V(75, 84), 38, rgb(0xF3A552));
       }});
  add({"button_carrier_icon", 150, 150, {130, 130}, 1, {}, false, false, [](Picture& p) {
         p.fill(circle(V(75, 75), 62), rgb(0xFFFFFF, 0.92f));
         // The lower block goes first. The centres are 98 - 54 = 44 apart, exactly one side, so
         // the blocks touch and the upper one's dark underside falls on the lower one.
         block(p, V(75, 98), 44, rgb(0xF4A259));
         block(p, V(75, 54), 44, rgb(0x8ECAE6));
       }});

  // Offers on the left edge: round icon buttons with a video badge.
  add({"button_double_profit", 180, 180, {180, 180}, 1, {}, false, false, [](Picture& p) {
         roundButton(p, rgb(0xFFF6E0), rgb(0xE8C77A));
         coin(p, V(80, 84), 40);
         p.text("x2", V(124, 132), 40, kWhite, 3, kInk);
         videoBadge(p);
       }});
  add({"button_double_speed", 180, 180, {180, 180}, 1, {}, false, false, [](Picture& p) {
         roundButton(p, rgb(0xE6F4FF), rgb(0x9CC7E6));
         bolt(p, V(82, 86), 44, kGold);
         p.text("x2", V(124, 132), 40, kWhite, 3, kInk);
         videoBadge(p);
       }});
  add({"button_cat_team", 180, 180, {180, 180}, 1, {}, false, false, [](Picture& p) {
         roundButton(p, rgb(0xFFEDEA), rgb(0xE9A99B));
         catHead(p, V(58, 104), 24, rgb(0x9B9EA6));
         catHead(p, V(122, 104), 24, rgb(0x2E2E35));
         // Drawn after the two cats beside it, so that it stands in front of them.
         catHead(p, V(90, 82), 28, rgb(0xF3A552));
         videoBadge(p);
       }});
  // The markers of a running boost stand in a square slot: the boost's icon with its "x2", as
  // on the button that bought it, so the two read as one thing.
  add({"flag_double_profit", 120, 120, {100, 100}, 1, {}, false, false, [](Picture& p) {
         card(p, rgb(0xFFF3CC), kGoldDark, 28, 6);
         coin(p, V(50, 52), 32);
         p.text("x2", V(82, 84), 44, kWhite, 4, kInk);
       }});
  add({"flag_double_speed", 120, 120, {100, 100}, 1, {}, false, false, [](Picture& p) {
         card(p, rgb(0x4EA8DE), rgb(0x2F7FB8), 28, 6);
         bolt(p, V(50, 52), 34, kGold);
         p.text("x2", V(82, 84), 44, kWhite, 4, kInk);
       }});
  add({"coin_icon", 96, 96, {96, 96}, 1, {}, false, false, [](Picture& p) { coin(p, V(48, 46), 40); }});
  // Beside the cat count under the money: whose number it is.
  add({"cat_count_icon", 96, 96, {64, 64}, 1, {}, false, false, [](Picture& p) {
         p.shadow(circle(V(48, 58), 36), 6, kShadow);
         catHead(p, V(48, 56), 32, rgb(0xF3A552));
       }});

  // The top right and the map corner.
  add({"button_settings", 140, 140, {140, 140}, 1, {}, false, false, [](Picture& p) {
         roundButton(p, kWhite, rgb(0xC9CED6));
         gear(p, V(70, 70), 44, kTitle);
       }});
  add({"button_map", 170, 170, {170, 170}, 1, {}, false, false, [](Picture& p) {
         roundButton(p, rgb(0xFFF3E0), rgb(0xE5C98A));
         p.fill(roundRect(V(85, 82), V(46, 36), 8), rgb(0x90BE6D));
         p.fill(capsule(V(48, 96), V(120, 70), 6), rgb(0xF2DDA4));
         p.fill(circle(V(108, 68), 10), kRed);
         p.text("MAP", V(85, 140), 30, kWhite, 3, kInk);
       }});
  add({"button_more_games", 150, 150, {150, 150}, 1, {}, false, false, [](Picture& p) {
         roundButton(p, rgb(0xEDE3FF), rgb(0xB9A4E8));
         // i % 2 picks the column and i / 2 the row. The centres at 52 and 98 lie evenly about 75,
         // the middle of the 150-pixel button.
         for (int i = 0; i < 4; ++i) block(p, V(52.0f + 46.0f * static_cast<float>(i % 2), 52.0f + 46.0f * static_cast<float>(i / 2)), 36,
                                          rgb(i == 0 ? 0xF4A259 : i == 1 ? 0x8ECAE6 : i == 2 ? 0x90BE6D : 0xE76F51));
       }});
  add({"button_close", 110, 110, {110, 110}, 1, {}, false, false, [](Picture& p) {
         roundButton(p, kRed, rgb(0xB8503A));
         p.fill(unite(capsule(V(38, 38), V(72, 72), 7), capsule(V(72, 38), V(38, 72), 7)), kWhite);
       }});

  // Panels: white at 96 % with a soft shadow; the popups dim what lies beneath.
  auto panel = [](Picture& p) {
    p.shadow(roundRect(V(64, 70), V(50), 34), 14, rgb(0x2D3142, 0.35f));
    p.fill(roundRect(V(64, 64), V(52), 34), kWhite);
  };
  add({"popup_panel", 128, 128, {820, 240}, 1, glm::vec4(56), false, false, panel});
  add({"win_popup_panel", 128, 128, {900, 1240}, 1, glm::vec4(56), false, true, panel});
  add({"end_popup_panel", 128, 128, {900, 700}, 1, glm::vec4(56), false, true, panel});
  add({"settings_panel", 128, 128, {820, 1000}, 1, glm::vec4(56), false, true, panel});
  add({"rate_us_panel", 128, 128, {820, 800}, 1, glm::vec4(56), false, true, panel});
  add({"continue_panel", 128, 128, {860, 980}, 1, glm::vec4(56), false, true, panel});
  add({"switch", 200, 100, {200, 100}, 1, {}, false, false, [](Picture& p) {
         p.fill(roundRect(V(100, 52), V(88, 40), 40), kGreenDark);
         p.fill(roundRect(V(100, 50), V(88, 40), 40), kGreen);
         p.shadow(circle(V(148, 54), 32), 6, kShadow);
         p.fill(circle(V(148, 50), 32), kWhite);
       }});
  // The settings panel's off switch, its cards and arrows; the debug panel and a plain pixel for
  // its bars (the "white" picture covers the screen wherever it is placed).
  add({"pixel", 8, 8, {8, 8}, 1, {}, false, false, [](Picture& p) { p.fill([](V) { return -1.0f; }, kWhite); }});
  // The same track as the "switch" picture with the knob mirrored: x = 52 and x = 148 are both 48
  // from the middle, so swapping the sprites moves the knob and nothing else.
  add({"switch_off", 200, 100, {200, 100}, 1, {}, false, false, [](Picture& p) {
         p.fill(roundRect(V(100, 52), V(88, 40), 40), rgb(0x9DA3AD));
         p.fill(roundRect(V(100, 50), V(88, 40), 40), rgb(0xBFC5CC));
         p.shadow(circle(V(52, 54), 32), 6, kShadow);
         p.fill(circle(V(52, 50), 32), kWhite);
       }});
  const std::pair<const char*, uint32_t> cards[] = {{"card_green", 0x6BCB77}, {"card_grey", 0xBFC5CC},
                                                    {"card_red", 0xE76F51}, {"card_blue", 0x8ECAE6}};
  for (const auto& [name, colour] : cards) {
    // The lip is the face at 80 % brightness, with its alpha set back to 1 rather than scaled
    // along.
    const glm::vec4 face = rgb(colour), lip(glm::vec3(face) * 0.8f, 1);
    add({name, 120, 120, {360, 120}, 1, glm::vec4(44), false, false, [face, lip](Picture& p) { card(p, face, lip, 36); }});
  }
  for (bool left : {true, false})
    add({left ? "arrow_left" : "arrow_right", 110, 110, {110, 110}, 1, {}, false, false, [left](Picture& p) {
           roundButton(p, kGreen, kGreenDark);
           // The sign mirrors the triangle about x = 55. For the left arrow the base is at 55 + 16
           // = 71 and the tip at 55 - 20 = 35.
           const float s = left ? -1.0f : 1.0f;
           p.fill(triangle(V(55 - s * 16, 34), V(55 - s * 16, 76), V(55 + s * 20, 55)), kWhite);
         }});
  add({"debug_panel", 128, 128, {900, 1500}, 1, glm::vec4(56), false, true, [](Picture& p) {
         p.shadow(roundRect(V(64, 70), V(50), 34), 14, rgb(0x2D3142, 0.35f));
         p.fill(roundRect(V(64, 64), V(52), 34), kWhite);
       }});

  // The hire bars on the cat cards: a sunken track, a gold fill, a white knob riding the value.
  add({"slider_track", 120, 56, {280, 56}, 1, glm::vec4(28), false, false, [](Picture& p) {
         p.fill(roundRect(V(60, 28), V(58, 26), 26), rgb(0x2D3142, 0.45f));
         p.fill(roundRect(V(60, 31), V(55, 22), 22), rgb(0x2D3142, 0.2f));
       }});
  // The border of 28 on both sides takes up the full height of 56, so the rounded ends stay whole
  // and just the 120 - 56 = 64 pixels in the middle of the width stretch. The track has the same
  // measures, so the fill lines up with it.
  add({"slider_fill", 120, 56, {280, 56}, 1, glm::vec4(28), false, false, [](Picture& p) {
         p.fill(roundRect(V(60, 29), V(57, 25), 25), kGoldDark);
         p.fill(roundRect(V(60, 27), V(57, 23), 23), kGold);
         p.fill(roundRect(V(60, 17), V(48, 7), 7), rgb(0xFFFFFF, 0.35f));
       }});
  add({"slider_handle", 64, 64, {64, 64}, 1, {}, false, false, [](Picture& p) {
         p.shadow(circle(V(32, 35), 24), 5, kShadow);
         p.fill(circle(V(32, 32), 24), kWhite);
         p.fill(circle(V(32, 32), 12), kGold);
       }, 2});

  // The win popup's and the continue panel's controls.
  add({"button_next", 480, 150, {480, 150}, 1, {}, false, false, [](Picture& p) { pill(p, kGreen, kGreenDark, "NEXT", 64); }});
  add({"button_rate_us", 480, 150, {480, 150}, 1, {}, false, false,
       [](Picture& p) { pill(p, kGold, kGoldDark, "RATE US", 60); }});
  add({"button_video_x3", 480, 150, {480, 150}, 1, {}, false, false, [](Picture& p) {
         pill(p, rgb(0xF4A259), rgb(0xD4803A), "", 0);
         p.fill(circle(V(150, 72), 34), kWhite);
         p.fill(triangle(V(138, 56), V(138, 88), V(166, 72)), rgb(0xF4A259));
         p.text("x3", V(280, 70), 70, kWhite, 3, kInk);
       }});
  add({"button_no_thanks", 360, 90, {360, 90}, 1, {}, false, false,
       [](Picture& p) { p.text("No thanks", V(180, 44), 46, rgb(0x8A8FA3)); }});
  add({"button_play", 520, 180, {520, 180}, 1, {}, false, false, [](Picture& p) { card(p, kGreen, kGreenDark, 70); }});
  add({"continue_ring", 360, 360, {360, 360}, 1, {}, false, false, [](Picture& p) {
         // The narrower gold band over a wider pale one of the same radius leaves a pale rim on
         // both sides.
         p.fill(ring(V(180, 180), 150, 36), rgb(0xFFE08A));
         p.fill(ring(V(180, 180), 150, 26), kGold);
       }});

  // The shell: the boot splash, the banner strip, the cross-promotion ribbon.
  add({"loading_background", 270, 480, {1080, 1920}, 0.25f, {}, true, false, loadingBackground});
  // The cat is a picture of its own, so a wide window stretches only the sky and the hills.
  add({"loading_cat", 240, 240, {480, 480}, 0.5f, {}, false, false,
       [](Picture& p) { catHead(p, V(120, 132), 80, rgb(0xF3A552)); }});
  add({"loading_track", 720, 56, {820, 56}, 1, {}, false, false, [](Picture& p) {
         p.fill(roundRect(V(360, 28), V(356, 26), 26), rgb(0x2D3142, 0.35f));
         p.fill(roundRect(V(360, 28), V(350, 21), 21), rgb(0xFFFFFF, 0.75f));
       }});
  add({"loading_bar", 700, 48, {700, 48}, 1, {}, false, false, [](Picture& p) {
         p.fill(roundRect(V(350, 24), V(344, 20), 20), kGreenDark);
         p.fill(roundRect(V(350, 22), V(344, 18), 18), kGreen);
       }});
  add({"banner_background", 64, 64, {1080, 170}, 1, glm::vec4(8), false, false,
       [](Picture& p) { p.fill([](V) { return -1.0f; }, rgb(0xF1F3F6)); }});
  // The ribbon is a tray for the promoted apps' tiles, its title along the top.
  add({"cross_promotion_ribbon", 350, 150, {700, 300}, 0.5f, {}, false, false, [](Picture& p) {
         card(p, rgb(0x9B7BE0), rgb(0x7459BE), 22, 4);
         p.text("MORE GAMES", V(175, 22), 24, kWhite, 2, kInk);
       }});

  // The map.
  add({"map_background", 270, 480, {1080, 1920}, 0.25f, {}, true, false, [](Picture& p) {
         p.gradient([](V) { return -1.0f; }, rgb(0xBFE7FA), rgb(0xFFF3E0), 0, static_cast<float>(p.height));
       }});
  add({"map_entry", 128, 128, {820, 1100}, 1, glm::vec4(56), false, false, [](Picture& p) {
         p.shadow(roundRect(V(64, 70), V(50), 34), 14, rgb(0x2D3142, 0.3f));
         p.fill(roundRect(V(64, 64), V(52), 34), rgb(0xFFFAF0));
       }});
  for (int w = 0; w < 3; ++w) {
    const std::string k = std::to_string(w);
    // The frame looks the same in each world; only the name carries the number, so callers can
    // build it like the other map names.
    add({"map_frame_w" + k, 200, 250, {780, 980}, 0.25f, {}, false, false, [](Picture& p) {
           p.fill(roundRect(V(100, 125), V(98, 123), 12), rgb(0xC79A6B));
           p.fill(roundRect(V(100, 125), V(90, 115), 8), rgb(0xE9E4DA));
         }});
    add({"map_w" + k + "_base", 304, 384, {760, 960}, 0.4f, {}, false, false, [w](Picture& p) { mapBase(p, w); }});
    // Worlds count from 0 in the names, quarters from 1. A quarter is 152 by 192 against the
    // base's 304 by 384, both at 0.4 pixels per unit, so two by two of them cover the base
    // exactly.
    for (int q = 1; q <= 4; ++q)
      add({"map_w" + k + "_" + std::to_string(q), 152, 192, {380, 480}, 0.4f, {}, false, false,
           [w, q](Picture& p) { mapQuarter(p, w, q); }});
    add({"map_w" + k + "_full", 304, 384, {760, 960}, 0.4f, {}, false, false, [w](Picture& p) { mapFull(p, w); }});
  }
  add({"map_lock", 200, 240, {200, 240}, 1, {}, false, false, lock});
  add({"map_ribbon", 640, 150, {640, 150}, 1, {}, false, false, [](Picture& p) {
         p.fill(triangle(V(10, 40), V(90, 40), V(50, 120)), rgb(0xB8503A));
         p.fill(triangle(V(630, 40), V(550, 40), V(590, 120)), rgb(0xB8503A));
         // The inset of 40 ends the card at x = 40 and x = 600, so the tails, drawn before it from
         // x = 10 and up to 630, stick out on both sides.
         card(p, kRed, rgb(0xB8503A), 30, 40);
         p.text("COMPLETE!", V(320, 72), 60, kWhite, 3, kInk);
       }});
  // Supersampled by 2, so it is drawn on 360 by 360 pixels: the centre at (180, 200) ends up at
  // (90, 100) of the 180-pixel texture.
  add({"title_cat", 180, 180, {360, 360}, 0.5f, {}, false, false, [](Picture& p) {
         p.shadow(circle(V(180, 200), 150), 20, kShadow);
         catHead(p, V(180, 200), 120, rgb(0xF3A552));
       }, 2});
  add({"balloon_cat", 130, 150, {260, 300}, 0.5f, {}, false, false, [](Picture& p) {
         p.fill(capsule(V(130, 150), V(130, 290), 3), rgb(0x8A8FA3));
         catHead(p, V(130, 190), 66, rgb(0xF3A552));
       }, 2});
  const std::pair<const char*, const char*> balloons[] = {
      {"balloon_hello", "Hello!"},          {"balloon_more_houses", "More houses!"},
      {"balloon_first_world", "World one!"}, {"balloon_almost", "Almost!"},
      {"balloon_world_done", "World done!"}, {"balloon_new_world", "A new world!"},
      {"balloon_keep_going", "Keep going!"}, {"balloon_big_town", "Big town!"},
      {"balloon_nearly_there", "Nearly there!"}, {"balloon_last_world", "Last world!"}};
  for (const auto& balloon : balloons) {
    // The pointer is to a string literal and stays valid after this function returns; a reference
    // to `balloon` would not, since the array is local.
    const char* text = balloon.second;
    add({balloon.first, 260, 120, {520, 240}, 0.5f, {}, false, false, [text](Picture& p) { bubble(p, text); }, 2});
  }
  // The online features: the rating popup and its stars, the feedback form, the gallery page,
  // the promoted apps' tiles, the gift and the social buttons, each round button with its glyph.
  for (const char* name : {"feedback_panel", "gallery_page", "rate_panel"})
    add({name, 128, 128, {820, 900}, 1, glm::vec4(56), false, false, panel});
  add({"dark_backdrop", 8, 8, {1080, 1920}, 1, {}, true, false, [](Picture& p) { p.fill([](V) { return -1.0f; }, kShadow); }});
  add({"text_field", 64, 64, {600, 100}, 1, glm::vec4(24), false, false, [](Picture& p) {
         p.fill(roundRect(V(32, 32), V(28), 14), rgb(0xC9CED6));
         p.fill(roundRect(V(32, 32), V(26), 12), rgb(0xF7F8FA));
       }});
  for (const char* name : {"button_submit", "button_send"})
    add({name, 120, 120, {360, 120}, 1, glm::vec4(44), false, false, [](Picture& p) { card(p, kGreen, kGreenDark, 36); }});
  // A promoted app: a white tile with a soft shadow; the icon sits in a rounded frame on it.
  add({"app_button", 96, 96, {150, 200}, 1, glm::vec4(40), false, false, [](Picture& p) {
         card(p, kWhite, rgb(0xD8DCE3), 26, 6);
       }});
  add({"app_icon_frame", 140, 140, {120, 120}, 1, {}, false, false, [](Picture& p) {
         p.shadow(roundRect(V(70, 73), V(62), 26), 5, rgb(0x2D3142, 0.25f));
         p.fill(roundRect(V(70, 70), V(62), 26), rgb(0xE6E9EE));
       }});
  add({"app_icon_placeholder", 120, 120, {100, 100}, 1, {}, false, false, [](Picture& p) {
         p.fill(roundRect(V(60, 60), V(52), 22), rgb(0xF1F3F6));
         for (int i = 0; i < 3; ++i) p.fill(circle(V(36.0f + 24.0f * static_cast<float>(i), 60), 7), rgb(0xC9CED6));
       }});
  add({"app_tray", 128, 128, {700, 300}, 1, glm::vec4(50), false, false, [](Picture& p) {
         card(p, rgb(0xEDE3FF), rgb(0xB9A4E8), 40);
       }});

  // A five-pointed star (positive outside), `r` from the centre to a point, pointing up.
  auto star = [](V centre, float r) {
    return Shape([centre, r](V q) {
      // These are unit vectors at 36 degrees, the normals of two of the star's mirror lines.
      // Reflecting the points that lie beyond each line, after the mirroring in x, folds all five
      // points of the star onto the upper one, so one edge is enough to measure against.
      const V k1(0.809016994f, -0.587785252f), k2(-k1.x, k1.y);
      // centre.y - q.y turns the axis round, as pictures count y downwards and the star should
      // point up.
      V d(std::abs(q.x - centre.x), centre.y - q.y);
      d -= 2.0f * std::max(glm::dot(k1, d), 0.0f) * k1;
      d -= 2.0f * std::max(glm::dot(k2, d), 0.0f) * k2;
      d.x = std::abs(d.x);
      d.y -= r;
      // The edge from the point to the notch beside it, for a star of radius 1. The notches lie at
      // 0.45 of the radius: with r = 50 they are 22.5 pixels from the centre.
      const V ba = 0.45f * V(-k1.y, k1.x) - V(0, 1);
      // ba is in units of the radius, so the position along the edge runs to r and not to 1; the
      // clamp keeps the nearest spot between the point and the notch.
      const float h = std::clamp(glm::dot(d, ba) / glm::dot(ba, ba), 0.0f, r);
      const float side = d.y * ba.x - d.x * ba.y;
      // The side of the edge gives the sign. At the centre of a star with r = 50 the nearest spot
      // is a notch and the result is -22.5, which is inside.
      return glm::length(d - ba * h) * (side < 0 ? -1.0f : 1.0f);
    });
  };
  for (bool lit : {false, true})
    add({lit ? "star_lit" : "star_empty", 120, 120, {120, 120}, 1, {}, false, false, [lit, star](Picture& p) {
           p.shadow(star(V(60, 64), 50), 5, rgb(0x2D3142, 0.2f));
           // Both states share the same outlines and differ in colour and highlight, so a star can
           // be switched in place without a jump.
           p.fill(star(V(60, 62), 52), lit ? kGoldDark : rgb(0xC9CED6));
           p.fill(star(V(60, 60), 46), lit ? kGold : rgb(0xEEF0F3));
           if (lit) p.fill(star(V(56, 52), 16), rgb(0xFFFFFF, 0.45f));
         }});

  // Round buttons with a white glyph on their colour.
  using Glyph = std::function<void(Picture&)>;
  const V o(70, 68);  // the glyph's centre on a 140-pixel button
  const std::pair<const char*, std::pair<uint32_t, Glyph>> rounds[] = {
      {"button_facebook", {0x4267B2, [](Picture& p) { p.text("f", V(74, 70), 92, kWhite); }}},
      {"button_instagram", {0xC13584, [o](Picture& p) {
         p.fill(subtract(roundRect(o, V(32), 12), roundRect(o, V(24), 7)), kWhite);
         p.fill(ring(o, 12, 7), kWhite);
         p.fill(circle(o + V(19, -19), 4.5f), kWhite);
       }}},
      {"button_share", {0x4EA8DE, [o](Picture& p) {
         const V a = o + V(-20, 0), b = o + V(18, -20), c = o + V(18, 20);
         p.fill(unite(capsule(a, b, 5), capsule(a, c, 5)), kWhite);
         for (V dot : {a, b, c}) p.fill(circle(dot, 11), kWhite);
       }}},
      {"button_share_unlock", {0x90BE6D, [o](Picture& p) {
         // The inner rectangle is smaller and shifted up, so the box gets a floor of 10 pixels,
         // sides of 8 and a top edge of 2, through which the arrow is drawn afterwards.
         p.fill(subtract(roundRect(o + V(0, 10), V(30, 22), 8), roundRect(o + V(0, 6), V(22, 16), 4)), kWhite);
         p.fill(unite(capsule(o + V(0, 8), o + V(0, -34), 6), triangle(o + V(-18, -22), o + V(18, -22), o + V(0, -42))), kWhite);
       }}},
      {"button_gift", {0xE76F51, [o](Picture& p) {
         p.fill(roundRect(o + V(0, 12), V(28, 20), 5), kWhite);
         p.fill(roundRect(o + V(0, -12), V(34, 8), 4), kWhite);
         p.fill(roundRect(o + V(0, 6), V(6, 28), 2), kGold);
         for (float s : {-1.0f, 1.0f}) p.fill(ring(o + V(s * 11, -28), 8, 5), kGold);
       }}},
  };
  for (const auto& round : rounds) {
    const uint32_t colour = round.second.first;
    // Copied out of `rounds`, because that array is gone by the time the recipe is painted.
    const Glyph glyph = round.second.second;
    add({round.first, 140, 140, {150, 150}, 1, {}, false, false, [colour, glyph](Picture& p) {
           roundButton(p, rgb(colour), glm::vec4(glm::vec3(rgb(colour)) * 0.75f, 1));
           glyph(p);
         }});
  }
  return s;
}

// The layout is fixed once built; afterwards the pixels, the painted flag and the entries for
// unknown names change, under atlasLock().
struct Atlas {
  std::shared_ptr<Texture> texture;
  // The transparent comparator lets sprite() search with a string_view without building a string
  // first.
  std::map<std::string, SpriteHandle, std::less<>> sprites;
  // The recipes that found room, with the top left texel of each. Names added later by sprite()
  // have no entry here.
  std::vector<std::pair<Recipe, glm::ivec2>> placed;
  bool painted = false;
};

// Builds the layout on the first call and returns the same object from then on. Callers must hold
// atlasLock(): the static is initialised once even across threads, but that does not protect later
// changes to it.
Atlas& atlas() {
  static Atlas a = [] {
    Atlas made;
    // As wide as any GL takes for sure, and as tall as its pictures need: shelves, tallest
    // first, with a pixel of air round each picture so none bleeds into the next.
    constexpr int kWidth = 2048, kMaxHeight = 4096;
    std::vector<Recipe> list = recipes();
    // With the tallest first, the first picture of a shelf sets its height and little space is
    // lost beside it. The stable sort keeps the list's order among equal heights, so the layout is
    // the same on each run.
    std::stable_sort(list.begin(), list.end(), [](const Recipe& a, const Recipe& b) { return a.height > b.height; });
    std::vector<glm::ivec2> at;
    // x and y are the next free corner. Starting at 1 keeps the first row and column of texels
    // empty, which sprite() relies on for unknown names.
    int x = 1, y = 1, shelf = 0;
    for (const Recipe& recipe : list) {
      // A 480-pixel picture still fits at x = 1566, as 1566 + 480 + 2 = 2048; at 1567 it opens a
      // new shelf.
      if (x + recipe.width + 2 > kWidth) {
        x = 1;
        y += shelf + 2;
        shelf = 0;
      }
      if (y + recipe.height + 2 > kMaxHeight) {
        Debug::LogError("art: the canvas atlas is full at " + recipe.name + "; it is not drawn");
        // Stops at the first picture that does not fit, so the ones after it are left out too.
        // `at` is then shorter than `list`, and sprite() treats the names left out as unknown.
        break;
      }
      at.emplace_back(x, y);
      x += recipe.width + 2;
      shelf = std::max(shelf, recipe.height);
    }
    const int height = y + shelf + 2;
    // The size is set now and the bytes are left empty until paintPictures, so sprites can refer
    // to the texture before it has pixels.
    made.texture = std::make_shared<Texture>();
    made.texture->name = "canvas atlas";
    made.texture->width = kWidth;
    made.texture->height = height;
    const auto w = static_cast<float>(kWidth), h = static_cast<float>(height);
    // The coordinates run from the centre of the first texel to the centre of the last. A
    // 120-pixel picture at x = 1 fills texels 1 to 120, and its rectangle goes from 1.5 to 1.5 +
    // 119 = 120.5, divided by the atlas width.
    for (size_t i = 0; i < at.size(); ++i) {
      Recipe& recipe = list[i];
      auto sprite = std::make_shared<Sprite>();
      sprite->name = recipe.name;
      sprite->texture = made.texture;
      // A texel in from each side: the smooth sampler never reads the neighbour's air.
      sprite->uvRect = {(static_cast<float>(at[i].x) + 0.5f) / w, (static_cast<float>(at[i].y) + 0.5f) / h,
                        (static_cast<float>(recipe.width) - 1.0f) / w, (static_cast<float>(recipe.height) - 1.0f) / h};
      sprite->border = recipe.border;
      sprite->size = recipe.size;
      sprite->pixelsPerUnit = recipe.ppu;
      sprite->coverScreen = recipe.cover;
      sprite->backdrop = recipe.backdrop;
      // emplace keeps the first sprite of a name, so a second recipe with the same name would take
      // up space but could not be reached.
      made.sprites.emplace(recipe.name, sprite);
      // The move comes last because the lines above still read the recipe.
      made.placed.emplace_back(std::move(recipe), at[i]);
    }
    return made;
  }();
  return a;
}

// Created on first use, so it is ready even for a lookup made during static initialisation. It is
// not recursive: code that holds it must not call the public functions.
std::mutex& atlasLock() {
  static std::mutex m;
  return m;
}

}  // namespace

// Returns null for an empty name and a sprite for any other. The first lookup lays out the atlas,
// and a lookup made while paintPictures is running waits until the painting is done.
SpriteHandle sprite(std::string_view name) {
  if (name.empty()) return nullptr;
  std::lock_guard<std::mutex> hold(atlasLock());
  Atlas& a = atlas();
  if (auto it = a.sprites.find(name); it != a.sprites.end()) return it->second;
  Debug::LogWarning("art: no picture named " + std::string(name));
  // An unknown name gets a sprite of its own that is stored like the rest, so the warning appears
  // once per name and later lookups return the same handle.
  auto missing = std::make_shared<Sprite>();
  missing->name = std::string(name);
  missing->texture = a.texture;
  // This rectangle stays inside texel (0, 0), which no picture is placed on and which therefore
  // remains transparent.
  missing->uvRect = {0, 0, 0.5f / static_cast<float>(a.texture->width), 0.5f / static_cast<float>(a.texture->height)};
  a.sprites.emplace(std::string(name), missing);
  return missing;
}

// Fills the atlas and returns when it is complete. Calling it again does nothing until
// releasePictures has run.
void paintPictures() {
  std::lock_guard<std::mutex> hold(atlasLock());
  Atlas& a = atlas();
  if (a.painted) return;
  a.painted = true;
  // The pixels exist only while a window needs them: a headless run places the sprites without.
  a.texture->rgba.assign(static_cast<size_t>(a.texture->width) * static_cast<size_t>(a.texture->height) * 4, 0);
  // Each picture has a place of its own in the atlas, so the pictures are painted side by side.
  auto paintOne = [&a](const Recipe& recipe, glm::ivec2 at) {
    // At least 1, as a factor of 0 would give an empty picture and a division by zero below.
    const int k = std::max(1, recipe.supersample);
    Picture picture(recipe.width * k, recipe.height * k);
    recipe.paint(picture);
    for (int y = 0; y < recipe.height; ++y)
      for (int x = 0; x < recipe.width; ++x) {
        // Averaged with alpha weights, so a transparent neighbour does not darken an edge.
        glm::vec4 sum(0.0f);
        for (int dy = 0; dy < k; ++dy)
          for (int dx = 0; dx < k; ++dx) {
            const glm::vec4 p = picture.pixels[static_cast<size_t>(y * k + dy) * static_cast<size_t>(picture.width) +
                                               static_cast<size_t>(x * k + dx)];
            sum += glm::vec4(glm::vec3(p) * p.a, p.a);
          }
        // Colour is divided by the summed alpha, alpha by the number of samples. With k = 2, two
        // opaque white samples and two clear ones sum to (2, 2, 2, 2) and give white at alpha 0.5,
        // stored as 255, 255, 255, 128. A zero sum is caught first, as it cannot be divided by.
        glm::vec4 c = sum.a > 0 ? glm::vec4(glm::vec3(sum) / sum.a, sum.a / static_cast<float>(k * k)) : glm::vec4(0.0f);
        // Without the clamp a value above 1 would wrap round when it is cast to a byte.
        c = glm::clamp(c, glm::vec4(0.0f), glm::vec4(1.0f));
        // The threads write here without a lock: the buffer got its full size before they started,
        // and the pictures' rectangles do not overlap.
        uint8_t* px = &a.texture->rgba[(static_cast<size_t>(at.y + y) * static_cast<size_t>(a.texture->width) + static_cast<size_t>(at.x + x)) * 4];
        for (int i = 0; i < 4; ++i) px[i] = static_cast<uint8_t>(std::lround(c[i] * 255.0f));
      }
  };
  // hardware_concurrency may return 0 when the number is not known; the clamp then gives one
  // worker.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::atomic<size_t> next{0};
  std::vector<std::thread> painters;
  for (unsigned w = 0; w < workers; ++w)
    painters.emplace_back([&] {
      // Each worker takes the next index when it is free, so one large picture does not hold up
      // the others. fetch_add hands out an index once, and a worker stops at the first one past
      // the end.
      for (size_t i; (i = next.fetch_add(1)) < a.placed.size();) paintOne(a.placed[i].first, a.placed[i].second);
    });
  // The threads use locals of this function and must end before it returns; destroying a thread
  // that has not been joined would also terminate the program.
  for (std::thread& t : painters) t.join();
  // The painters' scratch pictures sat in arenas of their own threads: handed back, not kept.
  malloc_trim(0);
  // Raised after the joins, so a new version number stands for finished pixels.
  a.texture->version += 1;
}

// Frees the pixels but keeps the layout, so sprites handed out earlier still point at the right
// places, and paintPictures can fill them again.
void releasePictures() {
  std::lock_guard<std::mutex> hold(atlasLock());
  Atlas& a = atlas();
  if (!a.painted) return;
  a.painted = false;
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(a.texture->rgba);
}

// Builds the atlas if need be, so the handle is set even before a sprite was asked for. Its width
// and height are valid at once, while rgba is empty before paintPictures and after
// releasePictures.
TextureHandle picturesTexture() {
  std::lock_guard<std::mutex> hold(atlasLock());
  return atlas().texture;
}

}  // namespace cc::art
