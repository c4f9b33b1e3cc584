#include <cstdlib>

#include "piximg/record.h"
#include "piximgio/codecs.h"
#include "piximgio/png/png_glue.h"

namespace piximgio {

namespace {

constexpr double kInchesPerMetre = 39.37007874015748;

enum class ReadMode { kPrototype, kLoad, kAllocAndLoad };

// Owned by the entry, outside the frame that calls setjmp: the entry destroys
// the library states and the row table on every path.
struct PngReadState {
  png_structp png;
  png_infop info;
  png_bytepp rows;
};

void ReadFromStream(png_structp png, png_bytep data, png_size_t length) {
  auto* stream = static_cast<BinaryStream*>(png_get_io_ptr(png));
  if (stream->Read(data, length) != static_cast<std::int64_t>(length)) {
    png_error(png, "`read` call failed (file corrupted?)");
  }
}

// The sample type of a bit depth after the transformations: 1, 8 or 16.
int TypeOfDepth(int depth) {
  constexpr int kTypes[3] = {TYP_UINT1, TYP_UINT8, TYP_UINT16};
  return kTypes[depth / 8];
}

// First half of reading the header of img: the signature and the library
// states over the stream (positioned at the start). The caller installs the
// jump buffer before the second half.
int CreatePngReadStates(PngReadState* s, BinaryStream* stream) {
  png_byte signature[8];
  if (stream->Read(signature, sizeof signature) != 8) return piximg::ENV_ERROR;
  if (png_sig_cmp(signature, 0, 8) != 0) return piximg::INTERNAL_ERROR;
  s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, stream, internal::ReportPngError,
                                  internal::ReportPngWarning);
  if (s->png == nullptr) return piximg::INTERNAL_ERROR;
  s->info = png_create_info_struct(s->png);
  if (s->info == nullptr) return piximg::INTERNAL_ERROR;
  png_set_read_fn(s->png, stream, ReadFromStream);
  return 0;
}

// Second half: the chunks up to the image data and the header of img. img's
// scalar_type and channels are a request: a byte-sized type asks for 8-bit
// samples, channels one below the file's for dropping its alpha.
int ReadPngHeader(PngReadState* s, PixImg* img) {
  png_structp png = s->png;
  png_infop info = s->info;
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int color_type = png_get_color_type(png, info);
  const int file_channels = png_get_channels(png, info);
  const int wanted_bytes = ByteSizeOfPixType(img->scalar_type);

  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && depth < 8 && !(depth == 1 && wanted_bytes != 1)) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  if ((color_type & PNG_COLOR_MASK_ALPHA) != 0 && file_channels == img->channels + 1) png_set_strip_alpha(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if (depth == 16) {
    // Scaling, not cutting to the high byte: each 8-bit value is the nearest
    // to the 16-bit one.
    if (wanted_bytes == 1) {
      png_set_scale_16(png);
    } else {
      png_set_swap(png);
    }
  }
  if (depth > 1 && depth < 8 && wanted_bytes == 1) png_set_packing(png);
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const int out_depth = png_get_bit_depth(png, info);
  if (!(out_depth == 1 || out_depth == 8 || out_depth == 16)) return piximg::NOT_IMPLEMENTED;
  img->scalar_type = TypeOfDepth(out_depth);
  img->channels = png_get_channels(png, info);
  img->height = static_cast<int>(png_get_image_height(png, info));
  img->width = static_cast<int>(png_get_image_width(png, info));
  return 0;
}

void FillPngFileInfo(png_structp png, png_infop info, ImageFileInfo* file_info) {
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit) == 0) x = y = 0, unit = 0;
  file_info->format = FMT_PNG;
  file_info->compression = 0;
  file_info->quality = 0;
  if (unit == PNG_RESOLUTION_METER) {
    file_info->x_dpi = static_cast<float>(x / kInchesPerMetre);
    file_info->y_dpi = static_cast<float>(y / kInchesPerMetre);
  } else {
    file_info->x_dpi = static_cast<float>(x);
    file_info->y_dpi = static_cast<float>(y);
  }
}

// The whole picture in one library call over a table of row addresses, which
// also runs every interlace pass.
void DecodeRows(PngReadState* s, const PixImg& img) {
  for (int i = 0; i < img.height; ++i) s->rows[i] = RowPtr(img, i);
  png_read_image(s->png, s->rows);
}

// The library part of every read. Nothing in this frame has a destructor.
int RunPngRead(PngReadState* s, ReadMode mode, PixImg* img, ImageFileInfo* info, BinaryStream* stream,
               int max_width, int max_height) {
  if (mode == ReadMode::kLoad) {
    if (piximg::AssureImageIsAllocated(*img) != 0 || img->channels <= 0) return piximg::CONTRACT_VIOLATION;
    if (img->scalar_type < 0 || img->scalar_type > TYP_UINT16 || img->channels > 4) return piximg::NOT_IMPLEMENTED;
  } else if (img->p_zero_line != nullptr) {
    return piximg::CONTRACT_VIOLATION;
  }
  if (stream->Seek(0, 0) != 0) return piximg::IO_ERROR;

  // A load reads the header into a scratch record carrying img's request.
  PixImg scratch{};
  scratch.scalar_type = img->scalar_type;
  scratch.channels = img->channels;
  PixImg* header = mode == ReadMode::kLoad ? &scratch : img;
  const int created = CreatePngReadStates(s, stream);
  if (created < 0) return created;
  if (setjmp(png_jmpbuf(s->png)) != 0) return piximg::ENV_ERROR;
  const int read = ReadPngHeader(s, header);
  if (read < 0) return read;

  if (mode == ReadMode::kPrototype) {
    if (info != nullptr) FillPngFileInfo(s->png, s->info, info);
    return 0;
  }
  if (mode == ReadMode::kLoad) {
    if (scratch.width != img->width || scratch.height != img->height || scratch.channels != img->channels ||
        scratch.scalar_type != img->scalar_type) {
      return piximg::CONTRACT_VIOLATION;
    }
  } else {
    if ((max_width > 0 && img->width > max_width) || (max_height > 0 && img->height > max_height)) return piximg::CONTRACT_VIOLATION;
    const int allocated = piximg::AllocImage(*img, 16);
    if (allocated < 0) return allocated;
    if (img->p_zero_line == nullptr || img->channels <= 0) return piximg::CONTRACT_VIOLATION;
    if (img->scalar_type > TYP_UINT16 || img->channels > 4) return piximg::NOT_IMPLEMENTED;
  }
  const std::size_t row_count = img->height > 0 ? static_cast<std::size_t>(img->height) : 1;
  s->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * row_count));
  if (s->rows == nullptr) return piximg::MEMORY_ERROR;
  DecodeRows(s, *img);
  return 0;
}

int ReadPng(ReadMode mode, PixImg* img, ImageFileInfo* info, BinaryStream* stream, int max_width,
            int max_height) {
  if (img == nullptr || stream == nullptr) return piximg::CONTRACT_VIOLATION;
  PngReadState state{};
  const int result = RunPngRead(&state, mode, img, info, stream, max_width, max_height);
  if (state.png != nullptr) png_destroy_read_struct(&state.png, state.info != nullptr ? &state.info : nullptr, nullptr);
  std::free(state.rows);
  return result;
}

}  // namespace

int ReadPngPrototype(PixImg* image, ImageFileInfo* info, BinaryStream* stream, int) {
  return ReadPng(ReadMode::kPrototype, image, info, stream, 0, 0);
}

int LoadPng(PixImg* image, BinaryStream* stream, int) {
  return ReadPng(ReadMode::kLoad, image, nullptr, stream, 0, 0);
}

int AllocAndLoadPng(PixImg* image, BinaryStream* stream, int, int max_width, int max_height) {
  return ReadPng(ReadMode::kAllocAndLoad, image, nullptr, stream, max_width, max_height);
}

}  // namespace piximgio
