#pragma once
// Signed-distance glyphs of one or more TrueType faces packed into one texture, so text stays
// crisp at any size with one atlas: each glyph's texels hold the distance to its outline, and a
// shader cuts the edge at the size it is drawn. CPU-side; a backend uploads `texture`.
//
// A codepoint comes from the first face that has it (a rounded face first, DejaVu for what it
// lacks); one missing from all shows as '?'. Built once per face list; lookups are read-only and
// may run on any thread.

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/assets.h"

namespace cc {

/// One glyph's place in the atlas and how it sits on the line, in atlas pixels (the atlas is
/// made at `GlyphAtlas::kPixelHeight`; scale by size / kPixelHeight to draw).
struct Glyph {
  glm::vec2 uvMin{0.0f}, uvMax{0.0f};  ///< texture coordinates, y down
  glm::vec2 offset{0.0f};  ///< top-left corner from the pen, y down
  glm::vec2 size{0.0f};    ///< quad size
  float advance = 0;       ///< pen step to the next glyph
};

class GlyphAtlas {
 public:
  /// Line height the glyphs are rasterised at, in atlas pixels.
  static constexpr float kPixelHeight = 34;
  /// Atlas pixels from the outline to where the distance field saturates.
  static constexpr float kSpread = 6;
  /// The texel value (0 to 255) on the outline; inside is larger.
  static constexpr float kEdgeValue = 180;

  /// Rasterises Basic Latin, Latin-1 and Cyrillic from `faces`. Null or unreadable faces are
  /// skipped; with none usable the atlas has no glyphs and every label draws empty.
  static std::shared_ptr<const GlyphAtlas> build(const std::vector<FontHandle>& faces);

  /// The glyph of `codepoint`, its '?' when the faces lack it, or null when even that is missing.
  const Glyph* glyph(char32_t codepoint) const;
  /// Pen step after `codepoint`: digits all take the widest digit's.
  float advance(char32_t codepoint) const;
  /// Width of `utf8` on one line, in atlas pixels (digits share one advance, so numbers never
  /// jitter as they count).
  float measure(std::string_view utf8) const;
  float ascent() const { return ascent_; }    ///< atlas pixels above the baseline
  float descent() const { return descent_; }  ///< atlas pixels below the baseline (positive)
  const TextureHandle& texture() const { return texture_; }

 private:
  std::unordered_map<char32_t, Glyph> glyphs_;
  float ascent_ = 0, descent_ = 0, digitAdvance_ = 0;
  TextureHandle texture_;
  friend struct GlyphAtlasBuilder;
};

/// The next codepoint of `text` from `*at`, moving `*at` past it; a broken byte reads as U+FFFD.
char32_t nextCodepoint(std::string_view text, size_t* at);

}  // namespace cc
