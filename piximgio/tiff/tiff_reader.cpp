// TIFF reading: the header of a page as a prototype, and decoding a page by
// strips, by tiles, or through the library's RGBA conversion, then placing it
// upright.
//
// Decoded pages land in the top-left corner of the caller's image: a larger
// image keeps its other pixels, also when the page is mirrored or turned.

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximgio/codecs.h"
#include "piximgio/internal/orientation.h"
#include "piximgio/tiff/tiff_bits.h"
#include "piximgio/tiff/tiff_client.h"
#include "piximgio/tiff/tiff_reader.h"

namespace piximgio {

using tiff_internal::OpenTiffHandle;
using tiff_internal::TiffBuffer;
using tiff_internal::TiffClient;
using tiff_internal::TiffHandle;

namespace {

constexpr int kMaxPage = 65535;

bool IsRawPhotometric(int photometric) {
  return (photometric >= 0 && photometric <= 5) || photometric == PHOTOMETRIC_CFA;
}

// What a page's tags say, as the reader needs it.
struct TiffPage {
  int samples;  // 4 for pages read through the RGBA conversion
  int photometric;
  int bits;
  int sample_class;  // 0 unsigned, 1 signed, 2 floating point
  int stored_width;
  int stored_height;
  int orientation;
  int width;  // displayed
  int height;
  int type;  // the PixTyp the page is read as
  bool converted;  // read through the RGBA conversion
};

bool Transposes(int orientation) { return orientation >= 5 && orientation <= 8; }

// The sample type a page is read as. One-bit pages are UINT1; converted pages
// always give bytes; other depths take the smallest container that holds
// them, so the prototype, the allocation and the load agree on it.
int PageType(const TiffPage& p) {
  if (p.converted) return TYP_UINT8;
  if (p.bits == 1) return PixTypeFromClassAndLogBitSize(p.sample_class, 0);
  const int bytes = SampleContainerBytes(p.bits);
  const int log_bits = bytes == 1 ? 3 : bytes == 2 ? 4 : bytes == 4 ? 5 : 6;
  // Floating-point samples exist only at their own widths.
  if (p.sample_class == 2 && p.bits != 16 && p.bits != 32 && p.bits != 64) return TYP_NONE;
  return PixTypeFromClassAndLogBitSize(p.sample_class, log_bits);
}

// Reads the tags of the current directory. 0, or -8 for a layout this codec
// does not handle.
int ReadPageTags(TIFF* tif, TiffPage& p) {
  std::uint16_t samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, bits = 0;
  std::uint16_t sample_format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT;
  std::uint32_t width = 0, height = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  p.photometric = photometric;
  p.converted = !IsRawPhotometric(photometric);
  p.samples = p.converted ? 4 : samples;
  if (p.samples > 1) {
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (planar != PLANARCONFIG_CONTIG) return piximg::NOT_IMPLEMENTED;
  }
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  if (TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) != 1 || bits < 1 || bits > 64) return piximg::NOT_IMPLEMENTED;
  if (TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &sample_format) != 1)
    sample_format = SAMPLEFORMAT_UINT;
  switch (sample_format) {
    case SAMPLEFORMAT_UINT: p.sample_class = 0; break;
    case SAMPLEFORMAT_INT: p.sample_class = 1; break;
    case SAMPLEFORMAT_IEEEFP: p.sample_class = 2; break;
    default: return piximg::NOT_IMPLEMENTED;
  }
  // The record's sizes are 32-bit signed.
  if (width > INT32_MAX || height > INT32_MAX) return piximg::NOT_IMPLEMENTED;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  p.bits = bits;
  p.stored_width = static_cast<int>(width);
  p.stored_height = static_cast<int>(height);
  p.orientation = orientation;
  p.width = Transposes(orientation) ? p.stored_height : p.stored_width;
  p.height = Transposes(orientation) ? p.stored_width : p.stored_height;
  p.type = PageType(p);
  return 0;
}

void SetPrototype(PixImg& img, const TiffPage& p) {
  img.width = p.width;
  img.height = p.height;
  img.channels = p.samples;
  img.scalar_type = p.type;
  img.stride = 0;
}

float DotsPerInch(float value, bool present, std::uint16_t unit, bool unit_present) {
  if (!present || !unit_present) return 0.0f;
  if (unit == RESUNIT_INCH) return value;
  if (unit == RESUNIT_CENTIMETER) return value * 2.54f;
  return 0.0f;
}

void FillInfo(TIFF* tif, ImageFileInfo& info) {
  info.format = FMT_TIFF;
  std::uint16_t compression = 0;
  info.compression =
      TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression) == 1
          ? tiff_internal::CompressionKindFromTag(compression)
          : 0;
  info.quality = 0;
  float x = 0.0f, y = 0.0f;
  std::uint16_t unit = 0;
  const bool has_x = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) == 1;
  const bool has_y = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) == 1;
  const bool has_unit = TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit) == 1;
  info.x_dpi = DotsPerInch(x, has_x, unit, has_unit);
  info.y_dpi = DotsPerInch(y, has_y, unit, has_unit);
}

// Opens the stream's page: 0 with the directory selected, or the failure code.
int OpenPage(TiffHandle& handle, TiffClient& client, const char* mode, int page) {
  if (client.io->Seek(0, 0) != 0) return piximg::IO_ERROR;
  TIFF* tif = OpenTiffHandle(client, mode);
  if (tif == nullptr) return piximg::ENV_ERROR;
  TiffHandle opened(tif);
  if (page >= static_cast<int>(TIFFNumberOfDirectories(tif))) return piximg::CONTRACT_VIOLATION;
  if (TIFFSetDirectory(tif, static_cast<tdir_t>(page)) != 1) return piximg::ENV_ERROR;
  handle.Reset(opened.Release());
  return 0;
}

// ---- decoding paths ------------------------------------------------------------

template <typename T>
void SignExtend(T* values, std::size_t count, int bits) {
  using S = std::make_signed_t<T>;
  const int shift = static_cast<int>(sizeof(T) * 8) - bits;
  for (std::size_t i = 0; i < count; ++i)
    values[i] = static_cast<T>(static_cast<S>(static_cast<T>(values[i] << shift)) >> shift);
}

// Samples whose width is a whole number of bytes but no container size:
// 24-bit samples reach us in host order (the library swaps them), the other
// widths in the file's byte order.
void UnpackByteSamples(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, int bits,
                       bool little_endian) {
  const int in_bytes = bits / 8;
  const int out_bytes = SampleContainerBytes(bits);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t v = 0;
    const std::uint8_t* s = src + i * in_bytes;
    for (int k = 0; k < in_bytes; ++k)
      v |= static_cast<std::uint64_t>(little_endian ? s[k] : s[in_bytes - 1 - k]) << (8 * k);
    std::memcpy(dst + i * out_bytes, &v, static_cast<std::size_t>(out_bytes));
  }
}

// One stored row into a row of the target's format.
void ConvertRow(std::uint8_t* dst, const std::uint8_t* src, const TiffPage& p, int target_type,
                std::size_t scanline_bytes, bool file_little_endian) {
  const std::size_t count = static_cast<std::size_t>(p.samples) * p.stored_width;
  const bool invert = p.photometric == PHOTOMETRIC_MINISWHITE;
  if (p.bits == 1) {
    if (target_type == TYP_UINT1)
      CopyBits(dst, src, count, invert);
    else
      UnpackBits(dst, src, count, invert);
    return;
  }
  if (p.bits == 8 || p.bits == 16 || p.bits == 32 || p.bits == 64) {
    std::memcpy(dst, src, scanline_bytes);
    return;
  }
  if (p.bits % 8 == 0)
    UnpackByteSamples(dst, src, count, p.bits, p.bits == 24 || file_little_endian);
  else
    UnpackSamples(dst, src, count, p.bits);
  if (p.sample_class == 1) {
    switch (SampleContainerBytes(p.bits)) {
      case 1: SignExtend(dst, count, p.bits); break;
      case 2: SignExtend(reinterpret_cast<std::uint16_t*>(dst), count, p.bits); break;
      case 4: SignExtend(reinterpret_cast<std::uint32_t*>(dst), count, p.bits); break;
      default: SignExtend(reinterpret_cast<std::uint64_t*>(dst), count, p.bits); break;
    }
  }
}

// Whether a stored row is the target row byte for byte (samples of a
// container width, or one-bit rows into one-bit rows, complemented for
// min-is-white), so that the library can decode straight into the target.
// The codecs work on the row in place (predictors, byte swapping) through
// pointers of the sample type, so the rows must be aligned for it.
bool DecodesInPlace(const TiffPage& p, const PixImg& target) {
  std::uint64_t align = 1;
  if (p.bits == 1) {
    if (target.scalar_type != TYP_UINT1) return false;
  } else if (p.bits == 8 || p.bits == 16 || p.bits == 32 || p.bits == 64) {
    align = static_cast<std::uint64_t>(p.bits / 8);
  } else {
    return false;
  }
  const std::uint64_t base = reinterpret_cast<std::uintptr_t>(target.p_zero_line);
  const std::uint64_t pitch = static_cast<std::uint64_t>(
      target.stride < 0 ? -static_cast<std::int64_t>(target.stride) : target.stride);
  return (base | pitch) % align == 0;
}

// Complements n bytes in place.
void InvertBytes(std::uint8_t* bytes, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    word = ~word;
    std::memcpy(bytes + i, &word, 8);
  }
  for (; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
}

// Rows decoded by the library into the target itself. A one-bit row ends
// like CopyBits: complemented for min-is-white, and the bits of its last byte
// past the page's width keep the values they had, also when the row fails.
int DecodeStripsInPlace(TIFF* tif, const TiffPage& p, PixImg& target, std::size_t scanline) {
  const std::size_t count = static_cast<std::size_t>(p.samples) * static_cast<std::size_t>(p.stored_width);
  const bool one_bit = p.bits == 1;
  const bool invert = one_bit && p.photometric == PHOTOMETRIC_MINISWHITE;
  const std::size_t whole = one_bit ? count / 8 : scanline;
  const int tail_bits = one_bit ? static_cast<int>(count % 8) : 0;
  const std::uint8_t tail_mask = static_cast<std::uint8_t>(0xFF00u >> tail_bits);
  for (int r = 0; r < p.stored_height; ++r) {
    std::uint8_t* row = RowPtr(target, r);
    const std::uint8_t kept = tail_bits != 0 ? row[whole] : 0;
    if (TIFFReadScanline(tif, row, static_cast<std::uint32_t>(r), 0) != 1) {
      if (tail_bits != 0) row[whole] = kept;
      return piximg::ENV_ERROR;
    }
    if (invert) InvertBytes(row, whole);
    if (tail_bits != 0) {
      const std::uint8_t decoded = invert ? static_cast<std::uint8_t>(~row[whole]) : row[whole];
      row[whole] = static_cast<std::uint8_t>((decoded & tail_mask) | (kept & ~tail_mask));
    }
  }
  return 0;
}

int DecodeStrips(TIFF* tif, const TiffPage& p, PixImg& target) {
  const tmsize_t scanline = TIFFScanlineSize(tif);
  if (scanline <= 0) return piximg::ENV_ERROR;
  const int row_bytes = GetMinImageLineSize(target);
  if (row_bytes < scanline) return piximg::INTERNAL_ERROR;
  const std::uint64_t row_bits =
      static_cast<std::uint64_t>(p.samples) * static_cast<std::uint64_t>(p.stored_width) * static_cast<std::uint64_t>(p.bits);
  if (DecodesInPlace(p, target) && static_cast<std::uint64_t>(scanline) == (row_bits + 7) / 8)
    return DecodeStripsInPlace(tif, p, target, static_cast<std::size_t>(scanline));
  TiffBuffer buffer(scanline);
  if (buffer.get() == nullptr) return piximg::ENV_ERROR;
  const bool little_endian = !TIFFIsBigEndian(tif);
  for (int r = 0; r < p.stored_height; ++r) {
    if (TIFFReadScanline(tif, buffer.get(), static_cast<std::uint32_t>(r), 0) != 1) return piximg::ENV_ERROR;
    ConvertRow(RowPtr(target, r), buffer.get(), p, target.scalar_type,
               static_cast<std::size_t>(scanline), little_endian);
  }
  return 0;
}

int DecodeTiles(TIFF* tif, const TiffPage& p, PixImg& target) {
  // Tile rows of packed or odd-width samples would need unpacking at a bit
  // offset; such pages are not read.
  if (p.bits != 8 && p.bits != 16 && p.bits != 32 && p.bits != 64) return piximg::NOT_IMPLEMENTED;
  std::uint32_t tw = 0, th = 0;
  if (TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw) != 1 || TIFFGetField(tif, TIFFTAG_TILELENGTH, &th) != 1 ||
      tw == 0 || th == 0)
    return piximg::ENV_ERROR;
  const std::uint64_t pixel_bytes = static_cast<std::uint64_t>(p.bits / 8) * p.samples;
  const tmsize_t tile_size = TIFFTileSize(tif);
  if (tile_size <= 0 || static_cast<std::uint64_t>(tile_size) < pixel_bytes * tw * th) return piximg::INTERNAL_ERROR;
  TiffBuffer buffer(tile_size);
  if (buffer.get() == nullptr) return piximg::INTERNAL_ERROR;
  const std::uint32_t w = static_cast<std::uint32_t>(p.stored_width);
  const std::uint32_t h = static_cast<std::uint32_t>(p.stored_height);
  for (std::uint64_t y = 0; y < h; y += th) {
    for (std::uint64_t x = 0; x < w; x += tw) {
      if (TIFFReadTile(tif, buffer.get(), static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0,
                       0) < 0)
        return piximg::ENV_ERROR;
      const std::uint64_t columns = std::min<std::uint64_t>(tw, w - x);
      const std::uint64_t rows = std::min<std::uint64_t>(th, h - y);
      for (std::uint64_t r = 0; r < rows; ++r)
        std::memcpy(RowPtr(target, static_cast<std::int64_t>(y + r)) + x * pixel_bytes,
                    buffer.get() + r * tw * pixel_bytes, columns * pixel_bytes);
    }
  }
  return 0;
}

// A view of the top-left w x h corner of img.
int Corner(PixImg& view, const PixImg& img, int w, int h) {
  return piximg::GetRegion(view, img, 0, 0, w, h);
}

// Pages read through the library's RGBA conversion. The library writes whole
// 32-bit pixels into a contiguous raster of the page's stored size, so the
// target must be 4 channels of bytes; img gets the result upright.
int DecodeConverted(TIFF* tif, const TiffPage& p, PixImg& img) {
  if (img.scalar_type != TYP_UINT8 || img.channels != 4) return piximg::NOT_IMPLEMENTED;
  if (p.width == 0 || p.height == 0) return 0;
  const bool transposed = Transposes(p.orientation);
  PixImg region{};
  if (const int r = Corner(region, img, p.width, p.height); r < 0) return r;
  // The library turns orientations 1 to 4 upright itself; for 5 to 8 it
  // leaves the stored order and the transposition follows.
  const int requested = transposed ? p.orientation : ORIENTATION_TOPLEFT;
  if (!transposed && HasRowPadding(region) == 0) {
    if (TIFFReadRGBAImageOriented(tif, static_cast<std::uint32_t>(p.stored_width),
                                  static_cast<std::uint32_t>(p.stored_height),
                                  reinterpret_cast<std::uint32_t*>(region.p_zero_line), requested,
                                  1) != 1)
      return piximg::ENV_ERROR;
    return 0;
  }
  piximg::ImageGuard raster;
  if (const int r = piximg::SetupPrototype(raster.get(), p.stored_width, p.stored_height, 4, TYP_UINT8,
                                          AO_EMPTY);
      r < 0)
    return r;
  raster->stride = p.stored_width * 4;
  if (const int r = piximg::AllocImage(raster.get(), 4); r < 0) return r;
  if (HasRowPadding(raster.get()) != 0) return piximg::INTERNAL_ERROR;
  if (TIFFReadRGBAImageOriented(tif, static_cast<std::uint32_t>(p.stored_width),
                                static_cast<std::uint32_t>(p.stored_height),
                                reinterpret_cast<std::uint32_t*>(raster->p_zero_line), requested, 1) != 1)
    return piximg::ENV_ERROR;
  if (transposed) return ApplyOrientation<std::uint8_t>(region, raster.get(), static_cast<std::uint16_t>(p.orientation));
  return piximg::Copy<std::uint8_t>(region, raster.get()) < 0 ? -6 : 0;
}

// Checks img against the page and decodes into it (steps shared by the load
// and the allocating load).
int DecodeInto(TIFF* tif, const TiffPage& p, PixImg& img) {
  if (img.channels != p.samples || img.height < p.height || img.width < p.width) return piximg::CONTRACT_VIOLATION;
  if (p.converted) return DecodeConverted(tif, p, img);
  if (p.bits == 1) {
    if (img.scalar_type != TYP_UINT1 && img.scalar_type != TYP_UINT8) return piximg::CONTRACT_VIOLATION;
  } else {
    if (ByteSizeOfPixType(img.scalar_type) != SampleContainerBytes(p.bits)) return piximg::CONTRACT_VIOLATION;
    if (p.photometric == PHOTOMETRIC_MINISWHITE) return piximg::NOT_IMPLEMENTED;
  }
  if (ClassOfPixType(img.scalar_type) != p.sample_class) return piximg::CONTRACT_VIOLATION;
  if (p.sample_class == 2 && p.bits != 16 && p.bits != 32 && p.bits != 64) return piximg::NOT_IMPLEMENTED;
  if (p.width == 0 || p.height == 0) return 0;

  // The page is decoded in its stored shape: into the corner of img, or, when
  // the orientation transposes it, into a scratch image placed from there.
  const bool transposed = Transposes(p.orientation);
  piximg::ImageGuard scratch;
  PixImg target{};
  if (transposed) {
    if (const int r = piximg::SetupPrototype(scratch.get(), p.stored_width, p.stored_height,
                                            img.channels, img.scalar_type, AO_EMPTY);
        r < 0)
      return r;
    if (const int r = piximg::AllocImage(scratch.get(), 4); r < 0) return r;
    target = scratch.get();
  } else if (const int r = Corner(target, img, p.width, p.height); r < 0) {
    return r;
  }
  const int decoded = TIFFIsTiled(tif) ? DecodeTiles(tif, p, target) : DecodeStrips(tif, p, target);
  if (decoded < 0) return decoded;
  PixImg upright{};
  if (const int r = Corner(upright, img, p.width, p.height); r < 0) return r;
  return ApplyOrientationOfType(upright, target, static_cast<std::uint16_t>(p.orientation));
}

// Opens page `page` of the client's stream in `mode` and reads its tags.
int OpenPageTags(TiffHandle& handle, TiffClient& client, const char* mode, int page, TiffPage& p) {
  if (const int r = OpenPage(handle, client, mode, page); r < 0) return r;
  return ReadPageTags(handle.get(), p);
}

}  // namespace

int HasRowPadding(const PixImg& img) {
  if (piximg::AssureImageIsAllocated(img) != 0) return piximg::CONTRACT_VIOLATION;
  if (img.height <= 1) return 0;
  const std::int64_t bits = static_cast<std::int64_t>(img.width) * img.channels *
                            (std::int64_t{1} << LogBitSizeOfPixType(img.scalar_type));
  return static_cast<std::int64_t>(img.stride) * 8 != bits ? 1 : 0;
}

int ReadTiffPrototype(PixImg* image, ImageFileInfo* info, BinaryStream* stream, int page) {
  if (image == nullptr || stream == nullptr) return piximg::CONTRACT_VIOLATION;
  if (piximg::AssureImageIsNotAllocated(*image) != 0) return piximg::CONTRACT_VIOLATION;
  if (page < 0 || page > kMaxPage) return piximg::CONTRACT_VIOLATION;
  TiffClient client{stream, stream};
  TiffHandle handle;
  TiffPage p{};
  if (const int r = OpenPageTags(handle, client, "rh", page, p); r < 0) return r;
  SetPrototype(*image, p);
  if (info != nullptr) FillInfo(handle.get(), *info);
  return 0;
}

int LoadTiff(PixImg* image, BinaryStream* stream, int page) {
  if (image == nullptr || stream == nullptr) return piximg::CONTRACT_VIOLATION;
  if (page < 0 || page > kMaxPage) return piximg::CONTRACT_VIOLATION;
  if (piximg::AssureImageIsAllocated(*image) != 0) return piximg::CONTRACT_VIOLATION;
  TiffClient client{stream, stream};
  TiffHandle handle;
  TiffPage p{};
  if (const int r = OpenPageTags(handle, client, "r", page, p); r < 0) return r;
  return DecodeInto(handle.get(), p, *image);
}

int AllocAndLoadTiff(PixImg* image, BinaryStream* stream, int page, int max_width, int max_height) {
  if (image == nullptr || stream == nullptr) return piximg::CONTRACT_VIOLATION;
  if (page < 0 || page > kMaxPage) return piximg::CONTRACT_VIOLATION;
  if (piximg::AssureImageIsNotAllocated(*image) != 0) return piximg::CONTRACT_VIOLATION;
  TiffClient client{stream, stream};
  TiffHandle handle;
  TiffPage p{};
  if (const int r = OpenPageTags(handle, client, "rh", page, p); r < 0) return r;
  SetPrototype(*image, p);
  if ((max_width > 0 && image->width > max_width) || (max_height > 0 && image->height > max_height))
    return piximg::CONTRACT_VIOLATION;
  if (const int r = piximg::AllocImage(*image, 16); r < 0) return r;
  if (piximg::AssureImageIsAllocated(*image) != 0) return piximg::CONTRACT_VIOLATION;
  return DecodeInto(handle.get(), p, *image);
}

}  // namespace piximgio
