#pragma once
// Decoding downloaded pictures. Icons come from a feed we do not control, so only PNG (libspng)
// and JPEG (libjpeg-turbo) are read, the size the header claims is checked against the caps
// before any pixel is decoded, and a damaged file is no picture rather than a partial one.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/assets.h"

namespace cc {

/// Largest picture decoded, in pixels per side. [Limit: 4096]
inline constexpr int kMaxImageSide = 4096;

/// The picture in `bytes` as 8-bit RGBA rows from the top, or null with *error (when not null)
/// saying why: not a PNG or JPEG, a side of 0 or above kMaxImageSide, or damaged data.
TextureHandle decodeImage(const uint8_t* bytes, size_t size, std::string name, std::string* error);

}  // namespace cc
