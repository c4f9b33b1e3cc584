#include <cstdlib>
#include <cstring>
#include <vector>

#include <jerror.h>

#include "piximg/record.h"
#include "piximgio/codecs.h"
#include "piximgio/internal/orientation.h"
#include "piximgio/jpeg/jpeg_cmyk.h"
#include "piximgio/jpeg/jpeg_glue.h"
#include "piximgio/jpeg/jpeg_metadata.h"

namespace piximgio {

namespace {

using internal::JpegErrorManager;

// The library's fast Huffman decoder runs only while the buffer holds at least
// 512 bytes per block of an MCU (3 KiB for colour 4:2:0); a 4 KiB buffer would
// leave most of each refill to the slow decoder.
constexpr std::size_t kInputBufferBytes = 64 * 1024;

// The library's source fields, then the stream and the input buffer.
struct JpegSource {
  jpeg_source_mgr pub;
  BinaryStream* stream;
  JOCTET buffer[kInputBufferBytes];
};

enum class ReadMode { kPrototype, kDecode, kAllocAndDecode };

// Everything one read needs, allocated by the entry outside the frame that
// calls setjmp, so that a library error can leave from anywhere and the entry
// still releases every temporary.
struct JpegReadState {
  jpeg_decompress_struct cinfo;
  JpegErrorManager errors;
  JpegSource source;
  PixImg scratch;  // the stored picture of orientations 5 to 8
  std::uint8_t* cmyk_row;  // one CMYK scanline
  internal::CmykTransform* cmyk_transform;
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
  std::int64_t n = source->stream->Read(source->buffer, kInputBufferBytes);
  if (n < 0) ERREXIT(cinfo, JERR_FILE_READ);  // an I/O error is no end of file
  if (n == 0) {
    // A file that ends early is completed by the library with what it has.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    n = 2;
  }
  if (n > static_cast<std::int64_t>(kInputBufferBytes)) n = kInputBufferBytes;
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = static_cast<std::size_t>(n);
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count < 1) return;
  jpeg_source_mgr* source = cinfo->src;
  while (count > static_cast<long>(source->bytes_in_buffer)) {
    count -= static_cast<long>(source->bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

// Resolution and orientation from the header and the kept markers; the
// orientation is returned.
std::uint16_t FillJpegFileInfo(const jpeg_decompress_struct& cinfo, ImageFileInfo* info) {
  info->format = FMT_JPEG;
  info->compression = 0;
  info->quality = 0;
  if (cinfo.density_unit == 1) {
    info->x_dpi = cinfo.X_density;
    info->y_dpi = cinfo.Y_density;
  } else if (cinfo.density_unit == 2) {
    info->x_dpi = static_cast<float>(cinfo.X_density * 2.54);
    info->y_dpi = static_cast<float>(cinfo.Y_density * 2.54);
  } else {
    info->x_dpi = 0;
    info->y_dpi = 0;
  }
  const ExifFindings exif = ReadExifMarkers(cinfo.marker_list);
  if (exif.has_focal_length) {
    info->focal_length_num = exif.focal_length_num;
    info->focal_length_den = exif.focal_length_den;
  }
  if (exif.orientation >= 5 && exif.orientation <= 8) {
    const float x = info->x_dpi;
    info->x_dpi = info->y_dpi;
    info->y_dpi = x;
  }
  return exif.orientation;
}

bool Transposes(std::uint16_t orientation) { return orientation >= 5 && orientation <= 8; }

bool IsCmyk(const jpeg_decompress_struct& cinfo) {
  return cinfo.out_color_space == JCS_CMYK && cinfo.output_components == 4;
}

// The header a read reports: displayed size, CMYK as three channels.
void FillHeader(PixImg* image, const jpeg_decompress_struct& cinfo, std::uint16_t orientation) {
  const int w = static_cast<int>(cinfo.output_width);
  const int h = static_cast<int>(cinfo.output_height);
  image->width = Transposes(orientation) ? h : w;
  image->height = Transposes(orientation) ? w : h;
  image->channels = IsCmyk(cinfo) ? 3 : cinfo.output_components;
  image->scalar_type = TYP_UINT8;
  image->stride = 0;
}

// Checks an allocated image against the picture before the library allocates
// anything for decoding, so that the caller's allocation bounds the work.
int CheckDecodeTarget(const PixImg& image, const jpeg_decompress_struct& cinfo, std::uint16_t orientation) {
  if (piximg::AssureImageIsAllocated(image) != 0 || image.scalar_type != TYP_UINT8) return piximg::CONTRACT_VIOLATION;
  if (image.channels != (IsCmyk(cinfo) ? 3 : cinfo.output_components)) return piximg::CONTRACT_VIOLATION;
  const std::int64_t w = cinfo.output_width, h = cinfo.output_height;
  if (image.width < (Transposes(orientation) ? h : w) || image.height < (Transposes(orientation) ? w : h)) {
    return piximg::CONTRACT_VIOLATION;
  }
  return 0;
}

// The joined profile lives only in this frame, which makes no library call.
internal::CmykTransform* CreateTransformFromMarkers(jpeg_saved_marker_ptr markers) {
  try {
    std::vector<std::uint8_t> profile;
    if (!CollectIccProfile(markers, profile)) return nullptr;
    return internal::CreateCmykTransform(profile.data(), profile.size());
  } catch (...) {
    return nullptr;  // no memory for the profile: the plain formula still works
  }
}

// Scanlines into the picture area of the image (top-left corner), then the
// placement upright. May leave through longjmp: no destructors in this frame.
int DecodeJpegInto(JpegReadState* s, PixImg* image, std::uint16_t orientation) {
  jpeg_decompress_struct* cinfo = &s->cinfo;
  const int w = static_cast<int>(cinfo->output_width);
  const int h = static_cast<int>(cinfo->output_height);
  PixImg picture{};
  int r = piximg::GetRegion(picture, *image, 0, 0, Transposes(orientation) ? h : w,
                            Transposes(orientation) ? w : h);
  if (r < 0) return r;
  PixImg* target = &picture;
  if (Transposes(orientation)) {
    r = piximg::CloneTransposedPrototype(s->scratch, picture, AO_PREALLOCATED);
    if (r < 0) return r;
    target = &s->scratch;
  }
  if (IsCmyk(*cinfo)) {
    s->cmyk_row = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(w) * 4));
    if (s->cmyk_row == nullptr) return piximg::MEMORY_ERROR;
    s->cmyk_transform = CreateTransformFromMarkers(cinfo->marker_list);
  }
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = RowPtr(*target, y);
    JSAMPROW rows[1] = {IsCmyk(*cinfo) ? s->cmyk_row : row};
    if (jpeg_read_scanlines(cinfo, rows, 1) != 1) return piximg::NOT_IMPLEMENTED;
    if (IsCmyk(*cinfo)) internal::ConvertCmykRow(s->cmyk_transform, row, s->cmyk_row, w);
  }
  return ApplyOrientationOfType(picture, *target, orientation);
}

// The library part of every read. Nothing in this frame has a destructor,
// and the entry releases the library record and the temporaries on every path.
int RunJpegRead(JpegReadState* s, ReadMode mode, PixImg* image, ImageFileInfo* info, BinaryStream* stream,
                int max_width, int max_height) {
  jpeg_decompress_struct* cinfo = &s->cinfo;
  cinfo->err = internal::SetUpJpegErrors(&s->errors, stream);
  if (setjmp(s->errors.jump) != 0) return piximg::ENV_ERROR;

  jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  s->source.stream = stream;
  s->source.pub.init_source = InitSource;
  s->source.pub.fill_input_buffer = FillInputBuffer;
  s->source.pub.skip_input_data = SkipInputData;
  s->source.pub.resync_to_restart = jpeg_resync_to_restart;
  s->source.pub.term_source = TermSource;
  s->source.pub.next_input_byte = nullptr;
  s->source.pub.bytes_in_buffer = 0;
  cinfo->src = &s->source.pub;
  for (int m = 0; m < 16; ++m) jpeg_save_markers(cinfo, JPEG_APP0 + m, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);

  if (stream->Seek(0, 0) != 0) return piximg::IO_ERROR;
  jpeg_read_header(cinfo, TRUE);
  jpeg_calc_output_dimensions(cinfo);
  ImageFileInfo scratch_info{};
  const std::uint16_t orientation = FillJpegFileInfo(*cinfo, info != nullptr ? info : &scratch_info);

  if (mode == ReadMode::kPrototype) {
    if (piximg::AssureImageIsNotAllocated(*image) != 0) return piximg::CONTRACT_VIOLATION;
    FillHeader(image, *cinfo, orientation);
    return 0;
  }
  if (mode == ReadMode::kAllocAndDecode) {
    if (piximg::AssureImageIsNotAllocated(*image) != 0) return piximg::CONTRACT_VIOLATION;
    FillHeader(image, *cinfo, orientation);
    if ((max_width > 0 && image->width > max_width) || (max_height > 0 && image->height > max_height)) {
      return piximg::CONTRACT_VIOLATION;
    }
    const int allocated = piximg::AllocImage(*image, 16);
    if (allocated < 0) return allocated;
  }
  const int checked = CheckDecodeTarget(*image, *cinfo, orientation);
  if (checked < 0) return checked;
  jpeg_start_decompress(cinfo);
  const int decoded = DecodeJpegInto(s, image, orientation);
  if (decoded < 0) return decoded;
  return jpeg_finish_decompress(cinfo) ? 0 : piximg::NOT_IMPLEMENTED;
}

int ReadJpeg(ReadMode mode, PixImg* image, ImageFileInfo* info, BinaryStream* stream, int max_width,
             int max_height) {
  if (image == nullptr || stream == nullptr) return piximg::CONTRACT_VIOLATION;
  auto* s = static_cast<JpegReadState*>(std::calloc(1, sizeof(JpegReadState)));
  if (s == nullptr) return piximg::MEMORY_ERROR;
  const int result = RunJpegRead(s, mode, image, info, stream, max_width, max_height);
  jpeg_destroy_decompress(&s->cinfo);
  internal::DestroyCmykTransform(s->cmyk_transform);
  std::free(s->cmyk_row);
  piximg::FreeImage(s->scratch);
  std::free(s);
  return result;
}

}  // namespace

int ReadJpegPrototype(PixImg* image, ImageFileInfo* info, BinaryStream* stream, int page) {
  if (page != 0) return piximg::CONTRACT_VIOLATION;
  return ReadJpeg(ReadMode::kPrototype, image, info, stream, 0, 0);
}

int LoadJpeg(PixImg* image, BinaryStream* stream, int page) {
  if (page != 0) return piximg::CONTRACT_VIOLATION;
  return ReadJpeg(ReadMode::kDecode, image, nullptr, stream, 0, 0);
}

int AllocAndLoadJpeg(PixImg* image, BinaryStream* stream, int page, int max_width, int max_height) {
  if (page != 0) return piximg::CONTRACT_VIOLATION;
  return ReadJpeg(ReadMode::kAllocAndDecode, image, nullptr, stream, max_width, max_height);
}

}  // namespace piximgio
