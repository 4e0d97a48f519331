// The icon decoders (PNG through libspng, JPEG through libjpeg-turbo) on hostile pictures: a
// picture is decoded whole within the 4096 x 4096 cap, with exactly its pixels, or refused with a
// reason; no crash, no read past the bytes, no allocation the cap does not allow.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/http_client.h"
#include "services/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > cc::WebRequest::kIconBytes) return -1;  // the client never hands over more
  std::string error;
  const auto image = cc::decodeImage(data, size, &error);
  if (!image) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (image->width < 1 || image->height < 1 || image->width > cc::kMaxImageSide || image->height > cc::kMaxImageSide)
    std::abort();
  if (image->rgba.size() != size_t(image->width) * size_t(image->height) * 4) std::abort();
  return 0;
}
