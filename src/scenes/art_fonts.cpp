/*
 * Reads the label typefaces from disk once per process and gives each caller a list of the same
 * loaded fonts, the rounded face ahead of its fallback.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/engine.h"
#include "scenes/art.h"

namespace cc::art {

namespace {

// Debian's packages put the faces here (fonts-comfortaa, fonts-dejavu-core).
constexpr const char* kRounded = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";
constexpr const char* kFallback = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// 32 × 2^20 = 33,554,432 bytes; a file of exactly that size still loads.
constexpr std::uintmax_t kMaxFontBytes = 32u << 20;

FontHandle load(const char* path, const char* name) {
  // With an error code, a missing file gives a null handle instead of an exception.
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size == 0 || size > kMaxFontBytes) return nullptr;
  std::ifstream in(path, std::ios::binary);
  auto font = std::make_shared<Font>();
  font->name = name;
  font->path = path;
  font->data.resize(static_cast<size_t>(size));
  // A file that shrank since it was measured fails here, so no partly filled font gets out.
  if (!in.read(reinterpret_cast<char*>(font->data.data()), static_cast<std::streamsize>(size))) return nullptr;
  return font;
}

}  // namespace

std::vector<FontHandle> textFaces() {
  static std::once_flag once;
  static std::vector<FontHandle> faces;
  // Concurrent first callers wait here until the list is filled; nothing changes it afterwards, so
  // the copy below needs no lock.
  std::call_once(once, [] {
    FontHandle rounded = load(kRounded, "Comfortaa Bold");
    FontHandle fallback = load(kFallback, "DejaVu Sans Bold");
    if (!rounded)
      Debug::LogWarning(std::string("art: no rounded face at ") + kRounded +
                        "; labels are set in DejaVu Sans (install fonts-comfortaa)");
    // Without the rounded face the fallback comes first; with neither, the list is empty.
    for (const FontHandle& f : {rounded, fallback})
      if (f) faces.push_back(f);
  });
  return faces;
}

}  // namespace cc::art
