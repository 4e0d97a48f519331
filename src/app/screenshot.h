#pragma once
// Screenshots: the window's pixels saved as a PNG file, for `--screenshot` and bug reports.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cc {

/// Largest width or height writePng() accepts, in pixels. [Limit: 16384]
inline constexpr int kMaxImageSide = 16384;

/// Writes an 8-bit RGBA image to `file` as a PNG, replacing what was there. `rgba` holds exactly
/// width × height × 4 bytes, read-only and kept by the caller; its rows run top first, or bottom
/// first when `bottomUp` is set (as glReadPixels gives them) — the PNG always runs top first.
/// [Limit: 1 <= width, height <= kMaxImageSide]
/// Returns false and sets *error (when not null) to a sentence naming the file and the reason for
/// a size out of range, a buffer of the wrong length, or a file that cannot be written; a write
/// that fails part way removes the file.
bool writePng(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba,
              bool bottomUp, std::string* error);

}  // namespace cc
