// JPEG 2000 reading, codestreams and JP2 files, through OpenJPEG.
//
// The header is read here by walking the codestream's marker segments up to
// SIZ, or the JP2 boxes up to 'jp2c' (taking the first 'ihdr'); every step
// advances or fails, so no input makes the walk loop. Decoding is the
// library's whole-image decoder, after a check that the decoded components
// stay within 1 GiB. Each call has its own codec, so calls on different
// threads are independent, and library errors go to the stream's log.

#include <openjpeg.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "piximg/record.h"
#include "piximgio/codecs.h"

namespace piximgio {
namespace {

constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 30;

enum class Jp2Kind { kUnknown, kCodestream, kJp2 };

// Reads exactly n bytes.
bool ReadExact(BinaryStream& s, void* dst, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const std::int64_t got = s.Read(static_cast<std::uint8_t*>(dst) + done, n - done);
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool Skip(BinaryStream& s, std::uint64_t n) {
  if (n > static_cast<std::uint64_t>(INT64_MAX / 2)) return false;
  return n == 0 || s.Seek(static_cast<std::int64_t>(n), 1) >= 0;
}

std::uint32_t Big32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t Big16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

Jp2Kind DetectKind(BinaryStream& s) {
  static constexpr std::uint8_t kCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};
  static constexpr std::uint8_t kSignatureBox[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                                     0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  std::uint8_t head[12] = {};
  if (s.Seek(0, 0) != 0) return Jp2Kind::kUnknown;
  std::size_t got = 0;
  while (got < sizeof head) {
    const std::int64_t n = s.Read(head + got, sizeof head - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  s.Seek(0, 0);
  if (got >= 4 && std::memcmp(head, kCodestream, 4) == 0) return Jp2Kind::kCodestream;
  if (got == 12 && std::memcmp(head, kSignatureBox, 12) == 0) return Jp2Kind::kJp2;
  return Jp2Kind::kUnknown;
}

// The sample type of a precision and signedness; TYP_NONE when there is none.
int TypeOfPrecision(int precision, bool is_signed) {
  switch (precision) {
    case 8: return is_signed ? TYP_INT8 : TYP_UINT8;
    case 16: return is_signed ? TYP_INT16 : TYP_UINT16;
    case 32: return is_signed ? TYP_INT32 : TYP_UINT32;
    default: return TYP_NONE;
  }
}

void FillInfo(ImageFileInfo* info) {
  if (info == nullptr) return;
  info->format = FMT_JPEG2000;
  info->compression = 0;
  info->x_dpi = 0.0f;
  info->y_dpi = 0.0f;
  info->quality = 0;
}

int SetHeader(PixImg* img, ImageFileInfo* info, std::uint32_t width, std::uint32_t height,
              std::uint32_t channels, int precision, bool is_signed) {
  FillInfo(info);
  if (piximg::AssureImageIsNotAllocated(*img) != 0) return piximg::CONTRACT_VIOLATION;
  const int type = TypeOfPrecision(precision, is_signed);
  if (type < 0) return piximg::NOT_IMPLEMENTED;
  if (width > INT32_MAX || height > INT32_MAX || channels == 0) return piximg::NOT_IMPLEMENTED;
  img->width = static_cast<int>(width);
  img->height = static_cast<int>(height);
  img->channels = static_cast<int>(channels);
  img->scalar_type = type;
  img->stride = 0;
  return 0;
}

// Marker segments up to SIZ. The stream stands at the start of the codestream.
int ReadJpcHeader(PixImg* img, ImageFileInfo* info, BinaryStream& s) {
  for (;;) {
    std::uint8_t marker[2];
    if (!ReadExact(s, marker, 2) || marker[0] != 0xFF) return piximg::IO_ERROR;
    const int code = marker[1];
    if (code == 0x4F || (code >= 0x30 && code <= 0x3F)) continue;  // no segment
    if (code == 0x93 || code == 0xD9) return piximg::IO_ERROR;  // data or end before SIZ
    std::uint8_t length_bytes[2];
    if (!ReadExact(s, length_bytes, 2)) return piximg::IO_ERROR;
    const std::uint16_t length = Big16(length_bytes);
    if (length < 2) return piximg::IO_ERROR;
    if (code != 0x51) {
      if (!Skip(s, length - 2u)) return piximg::IO_ERROR;
      continue;
    }
    // Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz, Csiz, then
    // the first component's Ssiz, XRsiz, YRsiz.
    std::uint8_t siz[39];
    if (length < 2 + sizeof siz || !ReadExact(s, siz, sizeof siz)) return piximg::IO_ERROR;
    const std::uint16_t components = Big16(siz + 34);
    if (components == 0) return piximg::IO_ERROR;
    const int ssiz = siz[36];
    return SetHeader(img, info, Big32(siz + 2), Big32(siz + 6), components, (ssiz & 0x7F) + 1,
                     (ssiz & 0x80) != 0);
  }
}

struct BoxHeader {
  std::uint32_t type;
  bool to_end;  // the box runs to the end of the data
  std::uint64_t content;  // bytes after the header
};

bool ReadBoxHeader(BinaryStream& s, BoxHeader& box) {
  std::uint8_t head[8];
  if (!ReadExact(s, head, 8)) return false;
  const std::uint32_t length = Big32(head);
  box.type = Big32(head + 4);
  box.to_end = length == 0;
  box.content = 0;
  if (length == 1) {
    std::uint8_t extended[8];
    if (!ReadExact(s, extended, 8)) return false;
    std::uint64_t xl = 0;
    for (std::uint8_t b : extended) xl = (xl << 8) | b;
    if (xl < 16) return false;
    box.content = xl - 16;
  } else if (length != 0) {
    if (length < 8) return false;
    box.content = length - 8;
  }
  return true;
}

constexpr std::uint32_t BoxType(const char (&t)[5]) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

// Boxes up to 'jp2c', taking the first image header ('ihdr', inside the
// 'jp2h' super box). The stream stands at the start of the file.
int ReadJp2Header(PixImg* img, ImageFileInfo* info, BinaryStream& s) {
  BoxHeader box{};
  std::uint8_t signature[4];
  if (!ReadBoxHeader(s, box) || box.type != BoxType("jP  ") || box.content != 4 ||
      !ReadExact(s, signature, 4) || Big32(signature) != 0x0D0A870Au)
    return piximg::IO_ERROR;
  if (!ReadBoxHeader(s, box) || box.type != BoxType("ftyp") || box.to_end || !Skip(s, box.content))
    return piximg::IO_ERROR;
  bool have_header = false;
  std::uint8_t ihdr[14] = {};
  for (;;) {
    if (!ReadBoxHeader(s, box)) return piximg::IO_ERROR;
    if (box.type == BoxType("jp2c")) break;
    if (box.type == BoxType("jp2h")) continue;  // its boxes follow
    if (box.to_end) return piximg::IO_ERROR;  // nothing can follow a box that runs to the end
    std::uint64_t rest = box.content;
    if (box.type == BoxType("ihdr") && !have_header) {
      if (rest < sizeof ihdr || !ReadExact(s, ihdr, sizeof ihdr)) return piximg::IO_ERROR;
      rest -= sizeof ihdr;
      have_header = true;
    }
    if (!Skip(s, rest)) return piximg::IO_ERROR;
  }
  if (!have_header) return piximg::IO_ERROR;
  // HEIGHT, WIDTH, NC, BPC (precision - 1, bit 7 the sign; 255: the
  // components differ).
  const int bpc = ihdr[10];
  if (bpc == 255) {
    FillInfo(info);
    return piximg::AssureImageIsNotAllocated(*img) != 0 ? piximg::CONTRACT_VIOLATION : piximg::NOT_IMPLEMENTED;
  }
  return SetHeader(img, info, Big32(ihdr + 4), Big32(ihdr), Big16(ihdr + 8), (bpc & 0x7F) + 1,
                   (bpc & 0x80) != 0);
}

int ReadHeader(PixImg* img, ImageFileInfo* info, BinaryStream& s, Jp2Kind kind) {
  if (kind == Jp2Kind::kCodestream) return ReadJpcHeader(img, info, s);
  if (kind == Jp2Kind::kJp2) return ReadJp2Header(img, info, s);
  return piximg::NOT_IMPLEMENTED;
}

// ---- decoding through the library ------------------------------------------------

OPJ_SIZE_T ReadFn(void* buffer, OPJ_SIZE_T n, void* user) {
  auto& s = *static_cast<BinaryStream*>(user);
  OPJ_SIZE_T done = 0;
  while (done < n) {
    const std::int64_t got = s.Read(static_cast<std::uint8_t*>(buffer) + done, n - done);
    if (got <= 0) break;
    done += static_cast<OPJ_SIZE_T>(got);
  }
  return done == 0 ? static_cast<OPJ_SIZE_T>(-1) : done;
}

OPJ_OFF_T SkipFn(OPJ_OFF_T n, void* user) {
  return static_cast<BinaryStream*>(user)->Seek(n, 1) < 0 ? -1 : n;
}

OPJ_BOOL SeekFn(OPJ_OFF_T position, void* user) {
  return static_cast<BinaryStream*>(user)->Seek(position, 0) == position ? OPJ_TRUE : OPJ_FALSE;
}

void ReportFn(const char* message, void* user) {
  std::string line(message != nullptr ? message : "");
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  static_cast<BinaryStream*>(user)->ReportError(line.c_str());
}

void DropFn(const char*, void*) {}

// The library objects of one decode, released on every path.
struct Decoder {
  opj_stream_t* stream = nullptr;
  opj_codec_t* codec = nullptr;
  opj_image_t* image = nullptr;
  ~Decoder() {
    if (image != nullptr) opj_image_destroy(image);
    if (codec != nullptr) opj_destroy_codec(codec);
    if (stream != nullptr) opj_stream_destroy(stream);
  }
};

// Creates the library objects over s (rewound here): 0, -3 (rewind, stream),
// or init_failure when the codec cannot be had.
int StartDecoder(Decoder& d, BinaryStream& s, Jp2Kind kind, int init_failure) {
  const std::int64_t end = s.Seek(0, 2);
  if (end < 0 || s.Seek(0, 0) != 0) return piximg::IO_ERROR;
  d.codec = opj_create_decompress(kind == Jp2Kind::kJp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (d.codec == nullptr) return init_failure;
  opj_set_error_handler(d.codec, ReportFn, &s);
  opj_set_warning_handler(d.codec, DropFn, nullptr);
  opj_set_info_handler(d.codec, DropFn, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(d.codec, &parameters)) return init_failure;
  d.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  if (d.stream == nullptr) return piximg::IO_ERROR;
  opj_stream_set_user_data(d.stream, &s, nullptr);
  opj_stream_set_user_data_length(d.stream, static_cast<OPJ_UINT64>(end));
  opj_stream_set_read_function(d.stream, ReadFn);
  opj_stream_set_skip_function(d.stream, SkipFn);
  opj_stream_set_seek_function(d.stream, SeekFn);
  return 0;
}

// Whether img can take the picture the codestream header describes: the same
// channel count and sample type, at least its size (it fills the top-left
// corner). Components that are subsampled or offset on the reference grid are
// not read. Checked before decoding, so that a file whose codestream
// disagrees with its JP2 header cannot make the library allocate for it.
int CheckTarget(const PixImg& img, const opj_image_t& header) {
  if (header.x0 != 0 || header.y0 != 0) return piximg::NOT_IMPLEMENTED;
  if (header.numcomps == 0 || header.comps == nullptr) return piximg::IO_ERROR;
  if (header.numcomps != static_cast<OPJ_UINT32>(img.channels)) return piximg::CONTRACT_VIOLATION;
  const std::uint64_t width = header.x1, height = header.y1;
  if (width > static_cast<std::uint64_t>(img.width) || height > static_cast<std::uint64_t>(img.height))
    return piximg::CONTRACT_VIOLATION;
  for (OPJ_UINT32 c = 0; c < header.numcomps; ++c) {
    const opj_image_comp_t& comp = header.comps[c];
    if (comp.dx != 1 || comp.dy != 1 || comp.x0 != 0 || comp.y0 != 0) return piximg::NOT_IMPLEMENTED;
    if (comp.w != width || comp.h != height) return piximg::NOT_IMPLEMENTED;
    const int type = TypeOfPrecision(static_cast<int>(comp.prec), comp.sgnd != 0);
    if (type < 0) return piximg::NOT_IMPLEMENTED;
    if (type != img.scalar_type) return piximg::CONTRACT_VIOLATION;
  }
  return 0;
}

// The library holds every sample as a 32-bit integer: pictures past the
// bound are refused, before any allocation for them.
bool WithinDecodeBound(BinaryStream& s, std::uint64_t samples) {
  if (samples <= kMaxDecodedBytes / sizeof(OPJ_INT32)) return true;
  s.ReportError("JPEG 2000 image too large to decode (more than 1 GiB of samples)");
  return false;
}

int Decode(Decoder& d, BinaryStream& s, const PixImg& img) {
  if (!opj_read_header(d.stream, d.codec, &d.image) || d.image == nullptr) return piximg::IO_ERROR;
  if (const int r = CheckTarget(img, *d.image); r < 0) return r;
  std::uint64_t samples = 0;
  for (OPJ_UINT32 c = 0; c < d.image->numcomps; ++c)
    samples += std::uint64_t{d.image->comps[c].w} * d.image->comps[c].h;
  if (!WithinDecodeBound(s, samples)) return piximg::IO_ERROR;
  if (!opj_decode(d.codec, d.stream, d.image) || !opj_end_decompress(d.codec, d.stream)) return piximg::IO_ERROR;
  return 0;
}

template <typename T>
void CopyComponents(PixImg& img, const opj_image_t& decoded, int width, int height) {
  const int channels = img.channels;
  for (int y = 0; y < height; ++y) {
    T* row = reinterpret_cast<T*>(RowPtr(img, y));
    for (int c = 0; c < channels; ++c) {
      const OPJ_INT32* src = decoded.comps[c].data + static_cast<std::int64_t>(y) * width;
      for (int x = 0; x < width; ++x) row[static_cast<std::int64_t>(x) * channels + c] = static_cast<T>(src[x]);
    }
  }
}

// The decoded picture into img (CheckTarget said it fits).
int CopyInto(PixImg& img, const opj_image_t& decoded) {
  if (const int r = CheckTarget(img, decoded); r < 0) return r;
  for (OPJ_UINT32 c = 0; c < decoded.numcomps; ++c)
    if (decoded.comps[c].data == nullptr) return piximg::IO_ERROR;
  const int w = static_cast<int>(decoded.x1), h = static_cast<int>(decoded.y1);
  switch (img.scalar_type) {
    case TYP_UINT8: CopyComponents<std::uint8_t>(img, decoded, w, h); break;
    case TYP_INT8: CopyComponents<std::int8_t>(img, decoded, w, h); break;
    case TYP_UINT16: CopyComponents<std::uint16_t>(img, decoded, w, h); break;
    case TYP_INT16: CopyComponents<std::int16_t>(img, decoded, w, h); break;
    case TYP_UINT32: CopyComponents<std::uint32_t>(img, decoded, w, h); break;
    case TYP_INT32: CopyComponents<std::int32_t>(img, decoded, w, h); break;
    default: return piximg::CONTRACT_VIOLATION;
  }
  return 0;
}

}  // namespace

int ReadJp2Prototype(PixImg* image, ImageFileInfo* info, BinaryStream* stream, int page) {
  if (image == nullptr || stream == nullptr || page != 0) return piximg::CONTRACT_VIOLATION;
  if (stream->Seek(0, 0) != 0) return piximg::IO_ERROR;
  const Jp2Kind kind = DetectKind(*stream);
  if (kind == Jp2Kind::kUnknown) return piximg::NOT_IMPLEMENTED;
  const int r = ReadHeader(image, info, *stream, kind);
  return r < 0 ? r : 0;
}

int LoadJp2(PixImg* image, BinaryStream* stream, int page) {
  if (image == nullptr || stream == nullptr || page != 0) return piximg::CONTRACT_VIOLATION;
  if (piximg::AssureImageIsAllocated(*image) != 0) return piximg::CONTRACT_VIOLATION;
  if (stream->Seek(0, 0) != 0) return piximg::IO_ERROR;
  const Jp2Kind kind = DetectKind(*stream);
  if (kind == Jp2Kind::kUnknown) return piximg::IO_ERROR;
  Decoder d;
  if (const int r = StartDecoder(d, *stream, kind, piximg::IO_ERROR); r < 0) return r;
  if (const int r = Decode(d, *stream, *image); r < 0) return r;
  return CopyInto(*image, *d.image);
}

int AllocAndLoadJp2(PixImg* image, BinaryStream* stream, int page, int max_width, int max_height) {
  if (image == nullptr || stream == nullptr || page != 0) return piximg::CONTRACT_VIOLATION;
  if (stream->Seek(0, 0) != 0) return piximg::IO_ERROR;
  const Jp2Kind kind = DetectKind(*stream);
  if (kind == Jp2Kind::kUnknown) return piximg::NOT_IMPLEMENTED;
  if (const int r = ReadHeader(image, nullptr, *stream, kind); r < 0) return r;
  if ((max_width > 0 && image->width > max_width) || (max_height > 0 && image->height > max_height))
    return piximg::CONTRACT_VIOLATION;
  // A header may claim thousands of components: the image for them is never
  // allocated when the decoder would refuse the picture anyway.
  if (!WithinDecodeBound(*stream, std::uint64_t(image->width) * std::uint64_t(image->height) *
                                      std::uint64_t(image->channels)))
    return piximg::IO_ERROR;
  if (const int r = piximg::AllocImage(*image, 16); r < 0) return r;
  Decoder d;
  if (const int r = StartDecoder(d, *stream, kind, piximg::INTERNAL_ERROR); r < 0) return r;
  if (const int r = Decode(d, *stream, *image); r < 0) return r;
  return CopyInto(*image, *d.image);
}

}  // namespace piximgio
