#pragma once
// Decoding downloaded pictures. Icons come from a feed we do not control, so only PNG (libspng)
// and JPEG (libjpeg-turbo) are read, the size the header claims is checked against the caps
// before any pixel is decoded, and a damaged file is no picture rather than a partial one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cc {

/// Largest picture decoded, in pixels per side. [Limit: 4096]
inline constexpr int kMaxImageSide = 4096;

/// Decoded pixels: 8-bit sRGB red, green, blue and straight alpha, rows from the top.
struct DecodedImage {
  int width = 0;   ///< pixels [Limit: 1 to kMaxImageSide]
  int height = 0;  ///< pixels [Limit: 1 to kMaxImageSide]
  std::vector<uint8_t> rgba;  ///< width × height × 4 bytes
};

/// The picture in `bytes`, or nothing with *error (when not null) saying why: not a PNG or JPEG,
/// a side of 0 or above kMaxImageSide, or damaged data.
std::optional<DecodedImage> decodeImage(const uint8_t* bytes, size_t size, std::string* error);

}  // namespace cc
