// Encoding and decoding of a full-page colour scan, beside the libraries'
// own fast entry points doing the same work: TurboJPEG (same libjpeg-turbo,
// accurate integer DCT, fancy upsampling, 4:2:0 at quality 90) and libpng's
// simplified writer (same zlib defaults).

#include <benchmark/benchmark.h>

#include <png.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "piximg/bench/bench_util.h"
#include "piximg/record.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/encode_to_stream.h"
#include "piximgio/image_file_io.h"

namespace {

constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

// A scan-like page: paper tone with a slow gradient, dark text-like strokes,
// a photo-like block and sensor noise. Random bytes would make every codec
// slow in an unrepresentative way.
class Scan {
 public:
  Scan() {
    PixImg proto{};
    proto.scalar_type = TYP_UINT8;
    proto.width = kWidth;
    proto.height = kHeight;
    proto.channels = 3;
    if (piximg::ClonePrototype(guard_.get(), proto) != 0) std::abort();
    std::mt19937 rng(42);
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* row = RowPtr(guard_.get(), y);
      for (int x = 0; x < kWidth; ++x) {
        int r = 236 - y / 80, g = 232 - x / 120, b = 222;
        const bool stroke = (y % 40) >= 12 && (y % 40) < 26 && ((x / 3 + y / 7) % 11) < 3 && (x % 400) < 330;
        if (stroke) r = g = b = 40;
        if (x > 1900 && x < 2700 && y > 300 && y < 1200) {
          r = 120 + ((x * 3 + y) % 90);
          g = 80 + ((x + 2 * y) % 120);
          b = 60 + ((x * y / 64) % 100);
        }
        const int noise = static_cast<int>(rng() % 7) - 3;
        row[3 * x] = static_cast<std::uint8_t>(std::clamp(r + noise, 0, 255));
        row[3 * x + 1] = static_cast<std::uint8_t>(std::clamp(g + noise, 0, 255));
        row[3 * x + 2] = static_cast<std::uint8_t>(std::clamp(b + noise, 0, 255));
      }
    }
    qz::image_io::ExtensibleBufferOutputStream out;
    if (piximgio::EncodeJpegToStream(&guard_.get(), &out) != 0) std::abort();
    jpeg_.assign(out.GetData(), out.GetData() + out.GetSize());
  }
  const PixImg& image() { return guard_.get(); }
  const std::vector<std::uint8_t>& jpeg() const { return jpeg_; }

 private:
  piximg::ImageGuard guard_;
  std::vector<std::uint8_t> jpeg_;
};

Scan& TheScan() {
  static Scan scan;
  return scan;
}

void JpegDecodeQz(benchmark::State& state) {
  Scan& scan = TheScan();
  piximg::ImageGuard out;
  PixImg proto{};
  proto.scalar_type = TYP_UINT8;
  proto.width = kWidth;
  proto.height = kHeight;
  proto.channels = 3;
  piximg::ClonePrototype(out.get(), proto);
  for (auto _ : state) {
    piximgio::BinaryMemoryReadonlyStream stream(scan.jpeg().data(), scan.jpeg().size());
    if (piximgio::LoadStream(&out.get(), &stream, 0) != 0) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out->p_zero_line);
  }
  piximg_bench::SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

void JpegDecodeTurbo(benchmark::State& state) {
  Scan& scan = TheScan();
  std::vector<unsigned char> out(static_cast<std::size_t>(kWidth) * kHeight * 3);
  tjhandle tj = tjInitDecompress();
  for (auto _ : state) {
    if (tjDecompress2(tj, scan.jpeg().data(), static_cast<unsigned long>(scan.jpeg().size()), out.data(), kWidth, 0,
                      kHeight, TJPF_RGB, 0) != 0) {
      state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(tj);
  piximg_bench::SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

void JpegEncodeQz(benchmark::State& state) {
  Scan& scan = TheScan();
  for (auto _ : state) {
    qz::image_io::ExtensibleBufferOutputStream out;
    if (piximgio::EncodeToStream(&scan.image(), piximgio::ENC_JPEG, &out) != 0) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.GetData());
  }
  piximg_bench::SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

void JpegEncodeTurbo(benchmark::State& state) {
  Scan& scan = TheScan();
  tjhandle tj = tjInitCompress();
  const PixImg& img = scan.image();
  for (auto _ : state) {
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj, img.p_zero_line, kWidth, img.stride, kHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90,
                    TJFLAG_ACCURATEDCT) != 0) {
      state.SkipWithError("encode failed");
    }
    benchmark::DoNotOptimize(jpeg);
    tjFree(jpeg);
  }
  tjDestroy(tj);
  piximg_bench::SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

void PngEncodeQz(benchmark::State& state) {
  Scan& scan = TheScan();
  for (auto _ : state) {
    qz::image_io::ExtensibleBufferOutputStream out;
    if (piximgio::EncodeToStream(&scan.image(), piximgio::ENC_PNG, &out) != 0) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.GetData());
  }
  piximg_bench::SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

void PngEncodeLibpng(benchmark::State& state) {
  Scan& scan = TheScan();
  const PixImg& img = scan.image();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> buffer(PNG_IMAGE_PNG_SIZE_MAX(image));
  for (auto _ : state) {
    png_alloc_size_t size = buffer.size();
    if (png_image_write_to_memory(&image, buffer.data(), &size, 0, img.p_zero_line, img.stride, nullptr) == 0) {
      state.SkipWithError(image.message);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  piximg_bench::SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

BENCHMARK(JpegDecodeQz)->Name("JpegDecode/3000x2000/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecodeTurbo)->Name("JpegDecode/3000x2000/turbojpeg")->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncodeQz)->Name("JpegEncodeQ90/3000x2000/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncodeTurbo)->Name("JpegEncodeQ90/3000x2000/turbojpeg")->Unit(benchmark::kMillisecond);
BENCHMARK(PngEncodeQz)->Name("PngEncode/3000x2000/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(PngEncodeLibpng)->Name("PngEncode/3000x2000/libpng")->Unit(benchmark::kMillisecond);

}  // namespace
