/*
 * Recognises a picture by its leading bytes and turns it into tightly packed RGBA rows.
 * decodeImage() picks one of two decoders that follow the same steps: open a library context, read
 * the header, check both sides, allocate the pixel buffer, then decode into it. Width and height
 * are filled in only after the pixels have decoded, and a failure at any step returns nothing. The
 * library contexts sit in unique_ptrs, so every early return releases them.
 */
#include "services/image_decoder.h"

#include <cstring>
#include <memory>

#include <spng.h>
#include <turbojpeg.h>

namespace cc {

namespace {

bool isPng(const uint8_t* b, size_t n) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return n >= 8 && std::memcmp(b, sig, 8) == 0;
}

bool isJpeg(const uint8_t* b, size_t n) { return n >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff; }

// Both limits are inclusive: a side of 4096 passes, 0 and 4097 do not.
bool sideOk(long w, long h) { return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide; }

// Returns void so callers can write `return fail(...), std::nullopt`; a null error just drops the
// text.
void fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::optional<DecodedImage> decodePng(const uint8_t* bytes, size_t size, std::string* error) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx) return fail(error, "out of memory"), std::nullopt;
  // The caps hold inside the decoder too, and text chunks cannot grow without bound.
  spng_set_image_limits(ctx.get(), kMaxImageSide, kMaxImageSide);
  spng_set_chunk_limits(ctx.get(), 1024 * 1024, 8 * 1024 * 1024);
  // The second argument covers ancillary chunks, so a bad checksum there rejects the picture just
  // as one in a critical chunk does.
  spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  if (int e = spng_set_png_buffer(ctx.get(), bytes, size)) return fail(error, spng_strerror(e)), std::nullopt;
  spng_ihdr ihdr{};
  if (int e = spng_get_ihdr(ctx.get(), &ihdr)) return fail(error, std::string("PNG header: ") + spng_strerror(e)), std::nullopt;
  if (!sideOk(ihdr.width, ihdr.height))
    return fail(error, "PNG of " + std::to_string(ihdr.width) + " x " + std::to_string(ihdr.height) +
                           " pixels is over the 4096 x 4096 cap"),
           std::nullopt;
  size_t out = 0;
  if (int e = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &out)) return fail(error, spng_strerror(e)), std::nullopt;
  // Widening the width first keeps the product in size_t. At the cap it is 4096 x 4096 x 4 =
  // 67,108,864 bytes.
  if (out != size_t(ihdr.width) * ihdr.height * 4) return fail(error, "PNG size mismatch"), std::nullopt;
  DecodedImage image;
  image.rgba.resize(out);
  // SPNG_DECODE_TRNS applies a tRNS chunk to the alpha channel; without it such pictures would
  // come out opaque.
  if (int e = spng_decode_image(ctx.get(), image.rgba.data(), out, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
    return fail(error, std::string("PNG data: ") + spng_strerror(e)), std::nullopt;
  image.width = static_cast<int>(ihdr.width);
  image.height = static_cast<int>(ihdr.height);
  return image;
}

std::optional<DecodedImage> decodeJpeg(const uint8_t* bytes, size_t size, std::string* error) {
  std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
  if (!tj) return fail(error, "JPEG decoder unavailable"), std::nullopt;
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), bytes, static_cast<unsigned long>(size), &w, &h, &subsamp, &colorspace) != 0)
    return fail(error, std::string("JPEG header: ") + tjGetErrorStr2(tj.get())), std::nullopt;
  if (!sideOk(w, h))
    return fail(error, "JPEG of " + std::to_string(w) + " x " + std::to_string(h) +
                           " pixels is over the 4096 x 4096 cap"),
           std::nullopt;
  DecodedImage image;
  // Rows have no padding, so the pitch passed below is w * 4: a 100 x 50 picture takes 20,000
  // bytes in rows of 400.
  image.rgba.resize(size_t(w) * h * 4);
  // A warning (a truncated file) counts as damage: a half-decoded icon is no icon.
  if (tjDecompress2(tj.get(), bytes, static_cast<unsigned long>(size), image.rgba.data(), w, w * 4, h, TJPF_RGBA,
                    TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
    return fail(error, std::string("JPEG data: ") + tjGetErrorStr2(tj.get())), std::nullopt;
  image.width = w;
  image.height = h;
  return image;
}

}  // namespace

// The signature tests compare the length before reading, so a very short buffer ends in the last
// error. On success *error is left untouched.
std::optional<DecodedImage> decodeImage(const uint8_t* bytes, size_t size, std::string* error) {
  if (!bytes || size == 0) return fail(error, "empty picture"), std::nullopt;
  if (isPng(bytes, size)) return decodePng(bytes, size, error);
  if (isJpeg(bytes, size)) return decodeJpeg(bytes, size, error);
  return fail(error, "not a PNG or JPEG picture"), std::nullopt;
}

}  // namespace cc
