#include "libvorn/ostrel/stb_codecs.h"

#include <cstdlib>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

namespace Ostrel::stb {

uint8_t* LoadGray8(FILE* file, int* width, int* height) {
  int components = 0;
  return stbi_load_from_file(file, width, height, &components, 1);
}

std::vector<uint8_t> EncodeBmp(const void* pixels, int width, int height, int components) {
  std::vector<uint8_t> bytes;
  auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    if (size > 0) out->insert(out->end(), p, p + size);
  };
  if (stbi_write_bmp_to_func(append, &bytes, width, height, components, pixels) == 0) bytes.clear();
  return bytes;
}

std::vector<uint8_t> EncodePng(const uint8_t* pixels, int width, int height, int components, int stride) {
  int length = 0;
  unsigned char* png = stbi_write_png_to_mem(pixels, stride, width, height, components, &length);
  std::vector<uint8_t> bytes;
  if (png == nullptr) return bytes;
  if (length > 0) bytes.assign(png, png + length);
  STBIW_FREE(png);
  return bytes;
}

bool ResizeGray16(const uint16_t* in, int in_width, int in_height, uint16_t* out, int out_width, int out_height) {
  return stbir_resize_uint16_generic(in, in_width, in_height, in_width * 2, out, out_width, out_height,
                                     out_width * 2, 1, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                     STBIR_FILTER_CUBICBSPLINE, STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}

}  // namespace Ostrel::stb
