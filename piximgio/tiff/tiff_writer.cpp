// TIFF writing: one image as one page of a possibly multi-page file. A page
// number equal to the page count appends; a smaller one replaces that page and
// re-encodes the others from memory.
//
// A save that would rewrite a named file from the start (a replacement, or a
// file that holds no TIFF yet) writes a temporary file beside it and renames
// it over the original only when every page was written, so a failure leaves
// the original as it was.

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "piximg/record.h"
#include "piximgio/binary_file_stream.h"
#include "piximgio/codecs.h"
#include "piximgio/tiff/tiff_bits.h"
#include "piximgio/tiff/tiff_client.h"
#include "piximgio/tiff/tiff_writer.h"

namespace piximgio {

using tiff_internal::CompressionTagFromKind;
using tiff_internal::OpenTiffHandle;
using tiff_internal::TiffClient;
using tiff_internal::TiffHandle;

namespace {

constexpr int kMaxPage = 65535;
// Pages kept in memory during a replacement; beyond this the save is refused
// as memory refused rather than risking the process.
constexpr std::uint64_t kMaxKeptBytes = std::uint64_t{4} << 30;

// A page of the existing file, decoded to be written back.
struct KeptPage {
  std::uint16_t samples = 1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bytes_per_sample = 0;  // 0 for one-bit pages
  std::uint16_t photometric = 0;
  std::uint16_t sample_format = SAMPLEFORMAT_UINT;
  bool has_resolution = false;
  float x_resolution = 0.0f;
  float y_resolution = 0.0f;
  std::uint16_t resolution_unit = RESUNIT_INCH;
  std::uint16_t compression = COMPRESSION_NONE;
  int quality = 100;
  tmsize_t scanline = 0;
  std::vector<std::uint16_t> colormap;  // red, green, blue tables of a palette page
  std::vector<std::uint8_t> pixels;  // height x scanline bytes
};

int ReadKeptPage(TIFF* tif, KeptPage& k, std::uint64_t& kept_bytes) {
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &k.samples);
  if (k.samples > 1) {
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (planar != PLANARCONFIG_CONTIG) return piximg::NOT_IMPLEMENTED;
  }
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &k.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &k.height);
  std::uint16_t bits = 1;
  if (TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) != 1) bits = 1;
  if (bits != 1 && bits % 8 != 0) return piximg::NOT_IMPLEMENTED;
  k.bytes_per_sample = bits / 8;
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &k.photometric);
  if (k.photometric == PHOTOMETRIC_MINISWHITE && bits != 1) return piximg::NOT_IMPLEMENTED;
  TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &k.sample_format);
  std::uint16_t unit = RESUNIT_INCH;
  k.has_resolution = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &k.x_resolution) == 1 &&
                     TIFFGetField(tif, TIFFTAG_YRESOLUTION, &k.y_resolution) == 1;
  if (TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit) == 1) k.resolution_unit = unit;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &k.compression);
  if (k.compression == COMPRESSION_JPEG) {
    int quality = 100;
    if (TIFFGetField(tif, TIFFTAG_JPEGQUALITY, &quality) == 1) k.quality = quality;
  }
  if (k.photometric == PHOTOMETRIC_PALETTE && bits <= 16) {
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) == 1) {
      const std::size_t n = std::size_t{1} << bits;
      k.colormap.assign(red, red + n);
      k.colormap.insert(k.colormap.end(), green, green + n);
      k.colormap.insert(k.colormap.end(), blue, blue + n);
    }
  }
  k.scanline = TIFFScanlineSize(tif);
  if (k.scanline <= 0) return piximg::ENV_ERROR;
  const std::uint64_t bytes = static_cast<std::uint64_t>(k.scanline) * k.height;
  kept_bytes += bytes;
  if (kept_bytes > kMaxKeptBytes) return piximg::MEMORY_ERROR;
  k.pixels.resize(bytes);
  for (std::uint32_t r = 0; r < k.height; ++r)
    if (TIFFReadScanline(tif, k.pixels.data() + static_cast<std::uint64_t>(r) * k.scanline, r, 0) != 1)
      return piximg::ENV_ERROR;
  return 0;
}

int ReadKeptPages(BinaryStream* stream, int count, std::vector<KeptPage>& pages) {
  if (stream->Seek(0, 0) != 0) return piximg::ENV_ERROR;
  TiffClient client{stream, stream};
  TiffHandle handle(OpenTiffHandle(client, "rm"));
  if (!handle) return piximg::ENV_ERROR;
  pages.resize(static_cast<std::size_t>(count));
  std::uint64_t kept_bytes = 0;
  for (int i = 0; i < count; ++i) {
    if (TIFFSetDirectory(handle.get(), static_cast<tdir_t>(i)) != 1) return piximg::ENV_ERROR;
    if (const int r = ReadKeptPage(handle.get(), pages[i], kept_bytes); r < 0) return r;
  }
  return 0;
}

int WriteKeptPage(TIFF* tif, const KeptPage& k) {
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, k.height);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, k.width);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, k.samples);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, k.photometric);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, k.sample_format);
  if (k.has_resolution) {
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(k.x_resolution));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(k.y_resolution));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, k.resolution_unit);
  }
  TIFFSetField(tif, TIFFTAG_COMPRESSION, k.compression);
  if (k.compression == COMPRESSION_JPEG && k.quality <= 100)
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, k.quality);
  int bits = 8 * k.bytes_per_sample;
  if (k.bytes_per_sample == 0) bits = k.compression == COMPRESSION_JPEG ? 8 : 1;
  if (k.compression == COMPRESSION_CCITTRLE || k.compression == COMPRESSION_CCITTFAX3 ||
      k.compression == COMPRESSION_CCITTFAX4)
    bits = 1;
  if (k.compression == COMPRESSION_JPEG && bits < 8) bits = 8;
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  if (!k.colormap.empty()) {
    const std::size_t n = k.colormap.size() / 3;
    TIFFSetField(tif, TIFFTAG_COLORMAP, k.colormap.data(), k.colormap.data() + n,
                 k.colormap.data() + 2 * n);
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(k.scanline));
  for (std::uint32_t r = 0; r < k.height; ++r) {
    // The encoder may modify the row it is given.
    std::memcpy(row.data(), k.pixels.data() + static_cast<std::uint64_t>(r) * k.scanline, row.size());
    if (TIFFWriteScanline(tif, row.data(), r, 0) < 0) return piximg::ENV_ERROR;
  }
  return 0;
}

double ResolutionValue(float dpi) { return dpi >= 0.0f && std::isfinite(dpi) ? dpi : 0.0; }

// Creates an empty temporary file beside path; its name, or empty.
std::string CreateTemporaryBeside(const char* path) {
  std::string name = std::string(path) + ".XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return {};
  // The replacement gets the permissions of the file it replaces.
  struct stat original{};
  if (stat(path, &original) == 0) fchmod(fd, original.st_mode & 07777);
  close(fd);
  return name;
}

// Writes the pages through a handle opened on io (messages to log).
int WritePages(BinaryStream* io, BinaryStream* log, const char* mode, const PixImg& img,
               const ImageFileInfo* info, int page, int count, const std::vector<KeptPage>& kept) {
  if (io->Seek(0, 0) != 0) return piximg::IO_ERROR;
  TiffClient client{io, log};
  TiffHandle handle(OpenTiffHandle(client, mode));
  if (!handle) return piximg::ENV_ERROR;
  TIFF* tif = handle.get();
  if (page == count) {
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(page),
                 static_cast<std::uint16_t>(count + 1));
    if (const int r = WriteTiffPage(tif, img, info); r < 0) return r;
    if (TIFFWriteDirectory(tif) != 1) return piximg::ENV_ERROR;
  } else {
    for (int i = 0; i < count; ++i) {
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(i),
                   static_cast<std::uint16_t>(count));
      const int r = i == page ? WriteTiffPage(tif, img, info) : WriteKeptPage(tif, kept[i]);
      if (r < 0) return r;
      if (TIFFWriteDirectory(tif) != 1) return piximg::ENV_ERROR;
    }
  }
  handle.Close();
  return 0;
}

}  // namespace

int CountTiffPages(int* count, BinaryStream* stream) {
  if (count == nullptr || stream == nullptr) return piximg::CONTRACT_VIOLATION;
  stream->Open(0);
  if (stream->Seek(0, 0) != 0) return piximg::IO_ERROR;
  // A new or empty file is simply 0 pages: nothing is reported while counting.
  TiffClient client{stream, nullptr};
  TiffHandle handle(OpenTiffHandle(client, "rm"));
  if (!handle) return piximg::ENV_ERROR;
  *count = static_cast<std::uint16_t>(TIFFNumberOfDirectories(handle.get()));
  return 0;
}

int WriteTiffPage(TIFF* tif, const PixImg& img, const ImageFileInfo* info) {
  const int log_bits = LogBitSizeOfPixType(img.scalar_type);
  if (log_bits < 0) return piximg::CONTRACT_VIOLATION;
  int bits = 1 << log_bits;
  if (info != nullptr) {
    if (info->compression == 4 && bits < 8) bits = 8;
    if (info->compression >= 5 && info->compression <= 7) bits = 1;
  }
  static constexpr std::uint16_t kSampleFormat[3] = {SAMPLEFORMAT_UINT, SAMPLEFORMAT_INT,
                                                     SAMPLEFORMAT_IEEEFP};
  const int type_class = ClassOfPixType(img.scalar_type);
  if (type_class < 0) return piximg::CONTRACT_VIOLATION;
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(img.height));
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(img.width));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, img.channels);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, img.channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, kSampleFormat[type_class]);
  if (info != nullptr) {
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, ResolutionValue(info->x_dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, ResolutionValue(info->y_dpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, CompressionTagFromKind(info->compression));
    if (info->compression == 4 && info->quality >= 0 && info->quality <= 100)
      TIFFSetField(tif, TIFFTAG_JPEGQUALITY, info->quality);
  }

  const bool packs = bits == 1 && img.scalar_type != TYP_UINT1;
  const bool unpacks = bits == 8 && img.scalar_type == TYP_UINT1;
  if (packs && (log_bits > 3 || img.channels != 1 || type_class != 0)) return piximg::NOT_IMPLEMENTED;
  if (unpacks && img.channels != 1) return piximg::NOT_IMPLEMENTED;
  const std::size_t row_bytes = packs     ? (static_cast<std::size_t>(img.width) + 7) / 8
                                : unpacks ? static_cast<std::size_t>(img.width)
                                          : static_cast<std::size_t>(RowBytes(img));
  std::vector<std::uint8_t> row(row_bytes);
  for (int r = 0; r < img.height; ++r) {
    const std::uint8_t* src = RowPtr(img, r);
    if (packs)
      PackBitsByThreshold(row.data(), src, 128, static_cast<std::size_t>(img.width), false);
    else if (unpacks)
      UnpackBits(row.data(), src, static_cast<std::size_t>(img.width), false);
    else
      std::memcpy(row.data(), src, row_bytes);
    if (TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(r), 0) < 0) return piximg::ENV_ERROR;
  }
  return 0;
}

int SaveTiff(BinaryStream* stream, const PixImg* image, const ImageFileInfo* info, int page) {
  if (stream == nullptr || image == nullptr) return piximg::CONTRACT_VIOLATION;
  if (page < 0 || page > kMaxPage) return piximg::CONTRACT_VIOLATION;
  if (piximg::AssureImageIsAllocated(*image) != 0) return piximg::CONTRACT_VIOLATION;
  if (const int r = stream->Open(2); r < 0) return r;
  int count = 0;
  if (const int r = CountTiffPages(&count, stream); r == piximg::IO_ERROR) return r;
  if (page > count) return piximg::CONTRACT_VIOLATION;

  std::vector<KeptPage> kept;
  if (page < count)
    if (const int r = ReadKeptPages(stream, count, kept); r < 0) return r;

  const bool rewrites = page < count || count == 0;
  const char* mode = page < count ? "wmh" : "amh";
  const char* path = stream->GetName();
  if (!rewrites || path == nullptr) {
    if (const int r = stream->Open(rewrites ? 1 : 2); r < 0) return r;
    return WritePages(stream, stream, mode, *image, info, page, count, kept);
  }

  const std::string temporary = CreateTemporaryBeside(path);
  if (temporary.empty()) {
    stream->ReportError(("Cannot create a temporary file beside '" + std::string(path) + "'").c_str());
    return piximg::IO_ERROR;
  }
  int result;
  {
    // Read and write: linking the second and later directories reads the
    // ones before. The file is new and empty, so nothing needs truncating.
    BinaryFileStream out(temporary.c_str());
    result = out.Open(2);
    if (result >= 0) result = WritePages(&out, stream, "wmh", *image, info, page, count, kept);
    if (result < 0 && out.GetErrorText()[0] != '\0') stream->ReportError(out.GetErrorText());
  }
  if (result >= 0 && std::rename(temporary.c_str(), path) != 0) {
    stream->ReportError(("Cannot replace '" + std::string(path) + "': " + std::strerror(errno)).c_str());
    result = piximg::IO_ERROR;
  }
  if (result < 0) {
    unlink(temporary.c_str());
    return result;
  }
  // The caller's stream follows the file to its new content.
  return stream->Open(2) < 0 ? -3 : 0;
}

}  // namespace piximgio
