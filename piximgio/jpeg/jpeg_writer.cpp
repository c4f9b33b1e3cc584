#include <cmath>
#include <cstdlib>

#include <jerror.h>

#include "piximg/record.h"
#include "piximgio/codecs.h"
#include "piximgio/encode_to_stream.h"
#include "piximgio/jpeg/jpeg_glue.h"

namespace piximgio {

namespace {

using internal::JpegErrorManager;

constexpr std::size_t kFileBufferBytes = 4096;
constexpr std::size_t kMemoryBufferBytes = 1024;
constexpr int kDefaultQuality = 90;

// The library's destination fields, then the stream and the output buffer.
struct FileDestination {
  jpeg_destination_mgr pub;
  BinaryStream* stream;
  JOCTET buffer[kFileBufferBytes];
};

// The library's destination fields, then the sink and its buffer.
struct MemoryDestination {
  jpeg_destination_mgr pub;
  qz::image_io::OutputStreamInterface* output;
  JOCTET* buffer;  // kMemoryBufferBytes, zero-filled, owned by the entry
};

// Allocated by each entry outside the frame that calls setjmp, so that a
// library error can leave from anywhere and the entry still releases all.
struct JpegSaveState {
  jpeg_compress_struct cinfo;
  JpegErrorManager errors;
  FileDestination destination;
};

struct JpegEncodeState {
  jpeg_compress_struct cinfo;
  JpegErrorManager errors;
  MemoryDestination destination;
};

void InitFileDestination(j_compress_ptr) {}

boolean EmptyFileBuffer(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<FileDestination*>(cinfo->dest);
  if (d->stream->Write(d->buffer, kFileBufferBytes) != static_cast<std::int64_t>(kFileBufferBytes)) {
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kFileBufferBytes;
  return TRUE;
}

void TermFileDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<FileDestination*>(cinfo->dest);
  const std::size_t n = kFileBufferBytes - d->pub.free_in_buffer;
  if (n != 0 && d->stream->Write(d->buffer, n) != static_cast<std::int64_t>(n)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// The sink may throw (exhausted memory); the exception must not cross the
// library's C frames, so it ends the encoding like any failed write.
bool WriteToSink(qz::image_io::OutputStreamInterface* output, const JOCTET* data, std::size_t n) {
  try {
    return output->Write(data, static_cast<int>(n)) == 0;
  } catch (...) {
    return false;
  }
}

void InitMemoryDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kMemoryBufferBytes;
}

boolean EmptyMemoryBuffer(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  if (!WriteToSink(d->output, d->buffer, kMemoryBufferBytes)) ERREXIT(cinfo, JERR_FILE_WRITE);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kMemoryBufferBytes;
  return TRUE;
}

void TermMemoryDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  const std::size_t n = kMemoryBufferBytes - d->pub.free_in_buffer;
  if (!WriteToSink(d->output, d->buffer, n)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

void DescribeImage(jpeg_compress_struct* cinfo, const PixImg& image) {
  cinfo->image_width = static_cast<JDIMENSION>(image.width);
  cinfo->image_height = static_cast<JDIMENSION>(image.height);
  cinfo->input_components = image.channels;
  // Other channel counts are stored component by component, unconverted.
  cinfo->in_color_space = image.channels == 1 ? JCS_GRAYSCALE : image.channels == 3 ? JCS_RGB : JCS_UNKNOWN;
}

void WriteRows(jpeg_compress_struct* cinfo, const PixImg& image) {
  for (int y = 0; y < image.height; ++y) {
    JSAMPROW row[1] = {RowPtr(image, y)};
    jpeg_write_scanlines(cinfo, row, 1);
  }
}

// A dpi value as the 16-bit JFIF density: rounded, held to the field's range,
// NaN and negative values giving 0.
UINT16 DensityFromDpi(float dpi) {
  const double v = static_cast<double>(dpi) + 0.5;
  if (!(v >= 1.0)) return 0;
  if (v >= 65535.0) return 65535;
  return static_cast<UINT16>(v);
}

// Nothing in this frame has a destructor; the entry releases the record.
int RunJpegSave(JpegSaveState* s, BinaryStream* stream, const PixImg* image, const ImageFileInfo* info) {
  jpeg_compress_struct* cinfo = &s->cinfo;
  cinfo->err = internal::SetUpJpegErrors(&s->errors, stream);
  if (setjmp(s->errors.jump) != 0) return piximg::ENV_ERROR;
  jpeg_CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
  s->destination.stream = stream;
  s->destination.pub.init_destination = InitFileDestination;
  s->destination.pub.empty_output_buffer = EmptyFileBuffer;
  s->destination.pub.term_destination = TermFileDestination;
  s->destination.pub.next_output_byte = s->destination.buffer;
  s->destination.pub.free_in_buffer = kFileBufferBytes;
  cinfo->dest = &s->destination.pub;

  DescribeImage(cinfo, *image);
  jpeg_set_defaults(cinfo);
  int quality = kDefaultQuality;
  if (info != nullptr) {
    cinfo->density_unit = 1;
    cinfo->X_density = DensityFromDpi(info->x_dpi);
    cinfo->Y_density = DensityFromDpi(info->y_dpi);
    if (info->quality != 0) quality = info->quality;
  }
  const int opened = stream->Open(1);
  if (opened < 0) return opened;
  if (stream->Seek(0, 0) != 0) return piximg::IO_ERROR;
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  WriteRows(cinfo, *image);
  jpeg_finish_compress(cinfo);
  return 0;
}

int RunJpegEncode(JpegEncodeState* s, const PixImg* image) {
  jpeg_compress_struct* cinfo = &s->cinfo;
  cinfo->err = internal::SetUpSilentJpegErrors(&s->errors);
  if (setjmp(s->errors.jump) != 0) return piximg::IO_ERROR;
  jpeg_CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
  s->destination.pub.init_destination = InitMemoryDestination;
  s->destination.pub.empty_output_buffer = EmptyMemoryBuffer;
  s->destination.pub.term_destination = TermMemoryDestination;
  cinfo->dest = &s->destination.pub;
  DescribeImage(cinfo, *image);
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, kDefaultQuality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  WriteRows(cinfo, *image);
  jpeg_finish_compress(cinfo);
  return 0;
}

}  // namespace

int SaveJpeg(BinaryStream* stream, const PixImg* image, const ImageFileInfo* info, int page) {
  if (stream == nullptr || image == nullptr) return piximg::CONTRACT_VIOLATION;
  if (piximg::AssureImageIsAllocated(*image) != 0 || page != 0) return piximg::CONTRACT_VIOLATION;
  if (image->scalar_type != TYP_UINT8) return piximg::NOT_IMPLEMENTED;
  auto* s = static_cast<JpegSaveState*>(std::calloc(1, sizeof(JpegSaveState)));
  if (s == nullptr) return piximg::MEMORY_ERROR;
  const int result = RunJpegSave(s, stream, image, info);
  jpeg_destroy_compress(&s->cinfo);
  std::free(s);
  return result;
}

int EncodeJpegToStream(const PixImg* image, qz::image_io::OutputStreamInterface* output) {
  if (image == nullptr || output == nullptr) return piximg::MEMORY_ERROR;
  if (piximg::AssureImageIsAllocated(*image) != 0 || image->scalar_type != TYP_UINT8) return piximg::MEMORY_ERROR;
  auto* s = static_cast<JpegEncodeState*>(std::calloc(1, sizeof(JpegEncodeState)));
  if (s == nullptr) return piximg::IO_ERROR;
  s->destination.output = output;
  s->destination.buffer = static_cast<JOCTET*>(std::calloc(kMemoryBufferBytes, 1));
  int result = piximg::IO_ERROR;
  if (s->destination.buffer != nullptr) result = RunJpegEncode(s, image);
  jpeg_destroy_compress(&s->cinfo);
  std::free(s->destination.buffer);
  std::free(s);
  return result;
}

}  // namespace piximgio
