/*
 * Turns font faces into one texture of distance fields and measures text with the result. The
 * builder opens the faces, picks one for each codepoint, makes the fields on several threads, then
 * packs them in rows on the calling thread and trims the unused height. That order matters: the
 * threads hold pointers into the face list, and packing reads what they produced. Measuring
 * decodes UTF-8 one codepoint at a time and adds up pen steps.
 */
#include "engine/glyph_atlas.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// stb_truetype is a single-header library: compiled here, private to this file.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace cc {

namespace {

constexpr int kAtlasSide = 1024;
constexpr int kPadding = 6;  // matches kSpread: the field reaches zero at the cell's border
// A font file past this is not a font we ship; stb_truetype reads offsets from it unchecked.
constexpr size_t kMaxFontBytes = 32u << 20;

struct Range {
  char32_t first, last;
};
// Both ends are inclusive, and this is also the packing order, so '?' gets its place before the
// later ranges take room.
constexpr Range kRanges[] = {{0x20, 0x7E}, {0xA0, 0xFF}, {0x400, 0x45F}};

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

struct GlyphAtlasBuilder {
  static std::shared_ptr<const GlyphAtlas> build(const std::vector<FontHandle>& faces) {
    auto atlas = std::make_shared<GlyphAtlas>();
    std::vector<stbtt_fontinfo> infos;
    for (const FontHandle& face : faces) {
      if (!face || face->data.empty() || face->data.size() > kMaxFontBytes) continue;
      // stb_truetype keeps this pointer instead of copying the file, so the font bytes must stay
      // alive until the last glyph call below.
      const unsigned char* data = face->data.data();
      int offset = stbtt_GetFontOffsetForIndex(data, 0);
      stbtt_fontinfo info;
      if (offset < 0 || !stbtt_InitFont(&info, data, offset)) continue;
      infos.push_back(info);
    }
    auto texture = std::make_shared<Texture>();
    texture->name = "glyph atlas";
    texture->width = kAtlasSide;
    texture->height = kAtlasSide;
    texture->smooth = true;
    texture->rgba.assign(static_cast<size_t>(kAtlasSide) * kAtlasSide * 4, 255);
    // White everywhere with alpha zero: only the alpha channel carries the distance.
    for (size_t i = 3; i < texture->rgba.size(); i += 4) texture->rgba[i] = 0;
    if (infos.empty()) {
      atlas->texture_ = texture;
      return atlas;
    }

    const stbtt_fontinfo& primary = infos.front();
    const float primaryScale = stbtt_ScaleForPixelHeight(&primary, GlyphAtlas::kPixelHeight);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&primary, &ascent, &descent, &gap);
    atlas->ascent_ = static_cast<float>(ascent) * primaryScale;
    atlas->descent_ = -static_cast<float>(descent) * primaryScale;

    // The distance fields are the slow part (each texel measures its distance to every edge of
    // the outline), so they are made on several threads; packing them stays in codepoint order.
    struct Made {
      char32_t codepoint = 0;
      const stbtt_fontinfo* info = nullptr;
      int index = 0;
      unsigned char* sdf = nullptr;
      int w = 0, h = 0, xoff = 0, yoff = 0;
    };
    std::vector<Made> made;
    for (const Range& range : kRanges)
      for (char32_t c = range.first; c <= range.last; ++c) {
        Made m{.codepoint = c};
        // Index 0 means the face lacks the codepoint, so the search goes on to the next one.
        for (const stbtt_fontinfo& candidate : infos)
          if ((m.index = stbtt_FindGlyphIndex(&candidate, static_cast<int>(c))) != 0) {
            m.info = &candidate;
            break;
          }
        if (m.info) made.push_back(m);
      }
    std::atomic<size_t> next{0};
    auto rasterise = [&] {
      // Each fetch_add claims one index, so no two threads write the same entry and no lock is
      // needed; the vector must not grow meanwhile.
      for (size_t i; (i = next.fetch_add(1)) < made.size();) {
        Made& m = made[i];
        const float scale = stbtt_ScaleForPixelHeight(m.info, GlyphAtlas::kPixelHeight);
        // The value falls by 180 / 6 = 30 per texel away from the outline: 2 texels outside reads
        // 120, 6 outside reads 0.
        m.sdf = stbtt_GetGlyphSDF(m.info, scale, m.index, kPadding, static_cast<unsigned char>(GlyphAtlas::kEdgeValue),
                                  GlyphAtlas::kEdgeValue / GlyphAtlas::kSpread, &m.w, &m.h, &m.xoff, &m.yoff);
      }
    };
    {
      // hardware_concurrency may return 0, which the clamp raises to 1. The calling thread is a
      // worker too, so the loop starts at 1.
      const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
      std::vector<std::thread> threads;
      for (unsigned w = 1; w < workers; ++w) threads.emplace_back(rasterise);
      rasterise();
      for (std::thread& t : threads) t.join();
    }

    int penX = 1, penY = 1, rowHeight = 0;
    bool full = false;  // once a glyph does not fit, later ones with a picture read as '?'
    for (const Made& m : made) {
      const float scale = stbtt_ScaleForPixelHeight(m.info, GlyphAtlas::kPixelHeight);
      int advance = 0, bearing = 0;
      stbtt_GetGlyphHMetrics(m.info, m.index, &advance, &bearing);
      Glyph g;
      g.advance = static_cast<float>(advance) * scale;
      const int w = m.w, h = m.h;
      const bool drawn = m.sdf && w > 0 && h > 0;
      if (drawn && !full) {
        // One texel is left free after each glyph. With penX at 1000 and a width of 30, 1031
        // exceeds 1024 and a new row starts.
        if (penX + w + 1 > kAtlasSide) {
          penX = 1;
          penY += rowHeight + 1;
          rowHeight = 0;
        }
        if (penY + h + 1 > kAtlasSide) {
          full = true;  // the rest reads as '?'
        } else {
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
              texture->rgba[(static_cast<size_t>(penY + y) * kAtlasSide + static_cast<size_t>(penX + x)) * 4 + 3] =
                  m.sdf[y * w + x];
          // In texels for now: divided by the atlas's final size below.
          g.uvMin = {static_cast<float>(penX), static_cast<float>(penY)};
          g.uvMax = {static_cast<float>(penX + w), static_cast<float>(penY + h)};
          g.offset = {static_cast<float>(m.xoff), static_cast<float>(m.yoff)};
          g.size = {static_cast<float>(w), static_cast<float>(h)};
          penX += w + 1;
          rowHeight = std::max(rowHeight, h);
        }
      }
      if (m.sdf) stbtt_FreeSDF(m.sdf, nullptr);
      // A glyph without a picture is stored even when the atlas is full, because its advance still
      // counts. A drawn one that did not fit is left out, so its lookup falls back to '?'.
      if (!drawn || !full) atlas->glyphs_[m.codepoint] = g;
    }
    // The atlas keeps only the rows its glyphs fill (about half of them for the Latin and
    // Cyrillic sets), and the texture coordinates become fractions of that.
    const int height = std::min(kAtlasSide, penY + rowHeight + 1);
    texture->height = height;
    // Rows lie one after another at a fixed width, so cutting the tail leaves the packed texels in
    // place.
    texture->rgba.resize(static_cast<size_t>(kAtlasSide) * static_cast<size_t>(height) * 4);
    texture->rgba.shrink_to_fit();
    const glm::vec2 size(kAtlasSide, height);
    for (auto& [codepoint, glyph] : atlas->glyphs_)
      if (glyph.size.x > 0) {
        glyph.uvMin /= size;
        glyph.uvMax /= size;
      }
    for (char32_t d = '0'; d <= '9'; ++d)
      if (auto it = atlas->glyphs_.find(d); it != atlas->glyphs_.end())
        atlas->digitAdvance_ = std::max(atlas->digitAdvance_, it->second.advance);
    atlas->texture_ = texture;
    return atlas;
  }
};

std::shared_ptr<const GlyphAtlas> GlyphAtlas::build(const std::vector<FontHandle>& faces) {
  return GlyphAtlasBuilder::build(faces);
}

const Glyph* GlyphAtlas::glyph(char32_t codepoint) const {
  if (auto it = glyphs_.find(codepoint); it != glyphs_.end()) return &it->second;
  if (auto it = glyphs_.find(U'?'); it != glyphs_.end()) return &it->second;
  return nullptr;
}

float GlyphAtlas::advance(char32_t c) const {
  if (isDigit(c) && digitAdvance_ > 0) return digitAdvance_;
  const Glyph* g = glyph(c);
  return g ? g->advance : 0.0f;
}

float GlyphAtlas::measure(std::string_view utf8) const {
  float width = 0;
  // nextCodepoint moves on by at least one byte on every path, so the loop also ends on broken
  // text.
  for (size_t at = 0; at < utf8.size();) width += advance(nextCodepoint(utf8, &at));
  return width;
}

char32_t nextCodepoint(std::string_view text, size_t* at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(*at);
  int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
  // A sequence cut off by the end of the text counts as broken: one byte is consumed and the next
  // call resumes right after it. The added 1 exempts ASCII from the length test.
  if (extra < 0 || *at + static_cast<size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
    *at += 1;
    return extra == 0 ? lead : U'\uFFFD';
  }
  // The mask strips the length bits from the lead byte. For C3 A9, extra is 1, C3 & 1F gives 3,
  // and 3 << 6 | 29 gives E9.
  char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    unsigned char next = byte(*at + static_cast<size_t>(i));
    if ((next >> 6) != 0x2) {
      *at += 1;
      return U'\uFFFD';
    }
    c = (c << 6) | (next & 0x3F);
  }
  *at += static_cast<size_t>(extra) + 1;
  return c;
}

}  // namespace cc
