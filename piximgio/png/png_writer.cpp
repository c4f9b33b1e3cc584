#include <cmath>
#include <cstdlib>

#include <zlib.h>

#include "piximg/record.h"
#include "piximgio/codecs.h"
#include "piximgio/encode_to_stream.h"
#include "piximgio/png/png_glue.h"

namespace piximgio {

namespace {

constexpr double kInchesPerMetre = 39.37007874015748;
// PNG's four-byte unsigned numbers stop at 2^31 - 1.
constexpr double kMaxPngCount = 2147483647.0;

// Owned by the entry, outside the frame that calls setjmp.
struct PngWriteState {
  png_structp png;
  png_infop info;
  png_bytepp rows;
};

void WriteToStream(png_structp png, png_bytep data, png_size_t length) {
  auto* stream = static_cast<BinaryStream*>(png_get_io_ptr(png));
  if (stream->Write(data, length) != static_cast<std::int64_t>(length)) png_error(png, "`write` call failed");
}

void WriteToSink(png_structp png, png_bytep data, png_size_t length) {
  auto* output = static_cast<qz::image_io::OutputStreamInterface*>(png_get_io_ptr(png));
  bool written = false;
  // The sink may throw (exhausted memory); that must not cross the library.
  try {
    written = length <= 0x7FFFFFFF && output->Write(data, static_cast<int>(length)) == 0;
  } catch (...) {
    written = false;
  }
  if (!written) png_error(png, "Failed to write with PngWriteHelper.");
}

void FlushNothing(png_structp) {}

int ColorTypeOfChannels(int channels) {
  constexpr int kTypes[4] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                             PNG_COLOR_TYPE_RGB_ALPHA};
  return kTypes[channels - 1];
}

// A dpi value as pixels per metre, rounded, held to PNG's range; NaN and
// negative values give 0.
png_uint_32 PixelsPerMetre(float dpi) {
  const double v = static_cast<double>(dpi) * kInchesPerMetre + 0.5;
  if (!(v >= 0.0)) return 0;
  if (v >= kMaxPngCount) return static_cast<png_uint_32>(kMaxPngCount);
  return static_cast<png_uint_32>(v);
}

// zlib level of a quality setting: above 99 the best, -10 and below the
// library default, otherwise a tenth of it (so 1 to 9 store uncompressed).
int CompressionLevelOfQuality(int quality) {
  if (quality > 99) return 9;
  if (quality <= -10) return Z_DEFAULT_COMPRESSION;
  return quality / 10;
}

bool PrepareRowTable(PngWriteState* s, const PixImg& img) {
  const std::size_t count = img.height > 0 ? static_cast<std::size_t>(img.height) : 1;
  s->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * count));
  if (s->rows == nullptr) return false;
  for (int i = 0; i < img.height; ++i) s->rows[i] = RowPtr(img, i);
  return true;
}

// Nothing in this frame has a destructor; the entry destroys the states.
int RunPngSave(PngWriteState* s, BinaryStream* stream, const PixImg* img, const ImageFileInfo* info) {
  s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, stream, internal::ReportPngError,
                                   internal::ReportPngWarning);
  if (s->png == nullptr) return piximg::INTERNAL_ERROR;
  s->info = png_create_info_struct(s->png);
  if (s->info == nullptr) return piximg::INTERNAL_ERROR;
  if (setjmp(png_jmpbuf(s->png)) != 0) return piximg::ENV_ERROR;
  const int depth = 1 << LogBitSizeOfPixType(img->scalar_type);
  png_set_IHDR(s->png, s->info, static_cast<png_uint_32>(img->width), static_cast<png_uint_32>(img->height),
               depth, ColorTypeOfChannels(img->channels), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (info != nullptr) {
    // NaN counts as set, as any value but 0 does.
    if (info->x_dpi != 0 || info->y_dpi != 0) {
      png_set_pHYs(s->png, s->info, PixelsPerMetre(info->x_dpi), PixelsPerMetre(info->y_dpi),
                   PNG_RESOLUTION_METER);
    }
    if (info->quality != 0) png_set_compression_level(s->png, CompressionLevelOfQuality(info->quality));
  }
  png_set_write_fn(s->png, stream, WriteToStream, FlushNothing);
  const int opened = stream->Open(1);
  if (opened < 0) return opened;
  if (stream->Seek(0, 0) != 0) return piximg::IO_ERROR;
  png_write_info(s->png, s->info);
  if (depth == 16) png_set_swap(s->png);  // host order in memory, big-endian in the file
  if (!PrepareRowTable(s, *img)) return piximg::MEMORY_ERROR;
  png_write_image(s->png, s->rows);
  png_write_end(s->png, nullptr);
  return 0;
}

int RunPngEncode(PngWriteState* s, const PixImg* img, qz::image_io::OutputStreamInterface* output) {
  // The library's own reporting (standard error) applies here.
  s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (s->png == nullptr) return piximg::IO_ERROR;
  s->info = png_create_info_struct(s->png);
  if (s->info == nullptr) return piximg::IO_ERROR;
  if (setjmp(png_jmpbuf(s->png)) != 0) return piximg::IO_ERROR;
  png_set_IHDR(s->png, s->info, static_cast<png_uint_32>(img->width), static_cast<png_uint_32>(img->height), 8,
               ColorTypeOfChannels(img->channels), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(s->png, s->info, 0, 0, PNG_RESOLUTION_UNKNOWN);
  png_set_write_fn(s->png, output, WriteToSink, FlushNothing);
  png_write_info(s->png, s->info);
  if (!PrepareRowTable(s, *img)) return piximg::IO_ERROR;
  png_write_image(s->png, s->rows);
  png_write_end(s->png, nullptr);
  return 0;
}

void DestroyWriteState(PngWriteState& s) {
  if (s.png != nullptr) png_destroy_write_struct(&s.png, s.info != nullptr ? &s.info : nullptr);
  std::free(s.rows);
}

}  // namespace

int SavePng(BinaryStream* stream, const PixImg* image, const ImageFileInfo* info, int page) {
  if (stream == nullptr || image == nullptr || page != 0) return piximg::CONTRACT_VIOLATION;
  if (piximg::AssureImageIsAllocated(*image) != 0) {
    stream->ReportError("Empty image");
    return piximg::CONTRACT_VIOLATION;
  }
  if (image->channels < 1 || image->channels > 4) {
    stream->ReportError("Invalid number of channels. png supports 1-4 channels");
    return piximg::CONTRACT_VIOLATION;
  }
  if (image->scalar_type < TYP_UINT1 || image->scalar_type > TYP_UINT16) {
    stream->ReportError("Unsupported image format");
    return piximg::CONTRACT_VIOLATION;
  }
  PngWriteState state{};
  const int result = RunPngSave(&state, stream, image, info);
  DestroyWriteState(state);
  return result;
}

}  // namespace piximgio

int PngWriteHelper(const PixImg* image, qz::image_io::OutputStreamInterface* output) {
  if (image == nullptr || output == nullptr) return piximg::MEMORY_ERROR;
  if (piximg::AssureImageIsAllocated(*image) != 0 || image->scalar_type != TYP_UINT8) return piximg::MEMORY_ERROR;
  if (image->channels != 1 && image->channels != 3 && image->channels != 4) return piximg::MEMORY_ERROR;
  piximgio::PngWriteState state{};
  const int result = piximgio::RunPngEncode(&state, image, output);
  piximgio::DestroyWriteState(state);
  return result;
}
