#include "app/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// stb_image_write is a single-header library: its code is compiled here and kept private to this
// file, so nothing else in the program can clash with it. We do the file handling ourselves to
// report why a write failed.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace cc {
namespace {

void fail(std::string* error, const std::filesystem::path& file, const std::string& reason) {
  if (error) *error = "cannot write " + file.string() + ": " + reason;
}

struct Sink {
  std::FILE* out;
  bool failed = false;
};

}  // namespace

bool writePng(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba,
              bool bottomUp, std::string* error) {
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
    fail(error, file,
         "an image of " + std::to_string(width) + "x" + std::to_string(height) + " pixels is outside 1.." +
             std::to_string(kMaxImageSide));
    return false;
  }
  // Within the caps these products fit in an int, which is what stb_image_write takes.
  const int stride = width * 4;
  if (rgba.size() != static_cast<size_t>(stride) * static_cast<size_t>(height)) {
    fail(error, file,
         "the pixel buffer holds " + std::to_string(rgba.size()) + " bytes, not " + std::to_string(width) + "x" +
             std::to_string(height) + "x4");
    return false;
  }

  Sink sink{std::fopen(file.c_str(), "wb")};
  if (!sink.out) {
    fail(error, file, std::strerror(errno));
    return false;
  }
  // A bottom-up buffer is written from its last row with a negative stride: the encoder walks the
  // rows through the stride alone, so the image comes out upright without a flipped copy.
  const uint8_t* first = bottomUp ? rgba.data() + static_cast<size_t>(stride) * (height - 1) : rgba.data();
  int encoded = stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* s = static_cast<Sink*>(context);
        if (std::fwrite(data, 1, static_cast<size_t>(size), s->out) != static_cast<size_t>(size)) s->failed = true;
      },
      &sink, width, height, 4, first, bottomUp ? -stride : stride);
  std::string reason;
  if (!encoded) reason = "out of memory while encoding";
  else if (sink.failed) reason = std::strerror(errno);
  if (std::fclose(sink.out) != 0 && reason.empty()) reason = std::strerror(errno);
  if (!reason.empty()) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    fail(error, file, reason);
    return false;
  }
  return true;
}

}  // namespace cc
