// TIFF decoding of a full-page scan held in memory, beside plain libtiff
// reading the same file strip by strip with TIFFReadEncodedStrip into one
// buffer (no orientation, no type checks, no copies).

#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "piximg/bench/bench_util.h"
#include "piximg/record.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/codecs.h"

namespace {

constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

// A scan-like page: paper tone, gradient, dark strokes, sensor noise.
std::vector<std::uint8_t> ScanRows(int channels) {
  std::vector<std::uint8_t> rows(std::size_t{kWidth} * kHeight * channels);
  std::mt19937 rng(42);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool stroke = (y % 40) >= 12 && (y % 40) < 26 && ((x / 3 + y / 7) % 11) < 3 && (x % 400) < 330;
      for (int c = 0; c < channels; ++c) {
        const int base = stroke ? 40 : 230 - y / 80 - c * 6;
        rows[(std::size_t(y) * kWidth + x) * channels + c] = std::uint8_t(std::clamp(base + int(rng() % 7) - 3, 0, 255));
      }
    }
  return rows;
}

// A TIFF file in memory: written with libtiff to a temporary file, read back.
std::vector<std::uint8_t> MakeTiff(int channels, int bits, std::uint16_t compression) {
  char path[] = "/tmp/qz_tiff_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) std::abort();
  close(fd);
  TIFF* tif = TIFFOpen(path, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, bits == 1 ? kHeight : 16);
  const std::vector<std::uint8_t> rows = ScanRows(channels);
  std::vector<std::uint8_t> line(std::size_t(TIFFScanlineSize(tif)));
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* src = &rows[std::size_t(y) * kWidth * channels];
    if (bits == 1) {
      std::fill(line.begin(), line.end(), 0);
      for (int x = 0; x < kWidth; ++x)
        if (src[x] < 128) line[x / 8] |= std::uint8_t(0x80 >> (x % 8));
    } else {
      std::memcpy(line.data(), src, line.size());
    }
    if (TIFFWriteScanline(tif, line.data(), std::uint32_t(y), 0) < 0) std::abort();
  }
  TIFFClose(tif);
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(path);
  return bytes;
}

const std::vector<std::uint8_t>& File(int which) {
  static const std::vector<std::uint8_t> files[3] = {MakeTiff(3, 8, COMPRESSION_NONE),
                                                     MakeTiff(3, 8, COMPRESSION_LZW),
                                                     MakeTiff(1, 1, COMPRESSION_CCITTFAX4)};
  return files[which];
}

void DecodeQz(benchmark::State& state, int which, int channels, int type) {
  const std::vector<std::uint8_t>& bytes = File(which);
  piximg::ImageGuard img;
  if (piximg::SetupPrototype(img.get(), kWidth, kHeight, channels, type, AO_EMPTY) != 0 ||
      piximg::AllocImage(img.get(), 16) != 0)
    std::abort();
  for (auto _ : state) {
    piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
    if (piximgio::LoadTiff(&img.get(), &stream, 0) != 0) std::abort();
    benchmark::DoNotOptimize(img->p_zero_line);
  }
  piximg_bench::SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

// Plain libtiff over the same bytes in memory.
struct Memory {
  const std::vector<std::uint8_t>* bytes;
  std::uint64_t at = 0;
};
tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<Memory*>(h);
  const std::uint64_t left = m->at < m->bytes->size() ? m->bytes->size() - m->at : 0;
  const std::uint64_t take = std::min<std::uint64_t>(left, std::uint64_t(n));
  std::memcpy(buf, m->bytes->data() + m->at, take);
  m->at += take;
  return tmsize_t(take);
}
// The library takes a negative count as a failed write; this source is read-only.
tmsize_t MemWrite(thandle_t, void*, tmsize_t) { return tmsize_t{-1}; }
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<Memory*>(h);
  m->at = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->at + off : m->bytes->size() + off;
  return m->at;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<Memory*>(h)->bytes->size(); }
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

void DecodeLibtiff(benchmark::State& state, int which) {
  const std::vector<std::uint8_t>& bytes = File(which);
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    Memory m{&bytes};
    TIFF* tif = TIFFClientOpen("ref", "rm", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
    if (tif == nullptr) std::abort();
    const tmsize_t strip = TIFFStripSize(tif);
    out.resize(std::size_t(strip) * TIFFNumberOfStrips(tif));
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s)
      if (TIFFReadEncodedStrip(tif, s, out.data() + std::size_t(s) * strip, -1) < 0) std::abort();
    TIFFClose(tif);
    benchmark::DoNotOptimize(out.data());
  }
  piximg_bench::SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

}  // namespace

BENCHMARK_CAPTURE(DecodeQz, rgb_none, 0, 3, TYP_UINT8)->Name("TiffDecode/rgb_none/qz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeLibtiff, rgb_none, 0)->Name("TiffDecode/rgb_none/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeQz, rgb_lzw, 1, 3, TYP_UINT8)->Name("TiffDecode/rgb_lzw/qz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeLibtiff, rgb_lzw, 1)->Name("TiffDecode/rgb_lzw/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeQz, bits_g4, 2, 1, TYP_UINT1)->Name("TiffDecode/bits_g4/qz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeLibtiff, bits_g4, 2)->Name("TiffDecode/bits_g4/libtiff")->Unit(benchmark::kMillisecond);
