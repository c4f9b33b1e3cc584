// The frame-level work of the image class and the overlay container on a
// 3000 x 2000 scan: every built-in rendition of a container fed a visible
// frame with its ultraviolet, infrared and side-light frames, beside OpenCV
// doing the same conversions; the Base64 JPEG of the frame beside TurboJPEG
// plus the same Base64 encoder; and the cost of reading a ready overlay.

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/image_impl.h"
#include "common/image_overlays_container.h"
#include "piximg/bench/bench_util.h"
#include "piximg/record.h"

namespace {

using qz::utils::ImageOverlaysContainer;
using qz::utils::OverlayType;

constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

// A document-like frame: smooth shading, a few sharp edges and mild noise, so
// that the encoders see content of the usual compressibility.
void PaintFrame(PixImg& img, unsigned seed) {
  unsigned state = seed;
  for (int y = 0; y < img.height; ++y) {
    std::uint8_t* row = piximg::GetLine(img, y);
    for (int x = 0; x < img.width; ++x) {
      state = state * 1103515245u + 12345u;
      const int noise = static_cast<int>((state >> 16) & 7) - 3;
      const int stripe = ((x / 40 + y / 25) % 7 == 0) ? 60 : 0;
      for (int c = 0; c < img.channels; ++c) {
        const int base = 60 + (x * (c + 1) / 23 + y / 17) % 150;
        row[x * img.channels + c] = static_cast<std::uint8_t>(std::min(255, std::max(0, base + stripe + noise)));
      }
    }
  }
}

struct Frames {
  piximg::ImageGuard vis, uv, ir, side;
  Frames() {
    for (auto [guard, channels, seed] : {std::tuple{&vis, 3, 1u}, std::tuple{&uv, 1, 2u}, std::tuple{&ir, 1, 3u},
                                         std::tuple{&side, 3, 4u}}) {
      if (piximg::SetupPrototype(guard->get(), kWidth, kHeight, channels, TYP_UINT8) != 0) std::abort();
      PaintFrame(guard->get(), seed);
    }
  }
};

const Frames& SharedFrames() {
  static const Frames frames;
  return frames;
}

cv::Mat MatOf(const PixImg& img) {
  return cv::Mat(img.height, img.width, CV_MAKETYPE(CV_8U, img.channels), img.p_zero_line,
                 static_cast<std::size_t>(img.stride));
}

const OverlayType kRenditions[] = {OverlayType::VIS,          OverlayType::GRAYSCALE,   OverlayType::GRAYSCALE_REAL32,
                                   OverlayType::INVERTED,     OverlayType::MASK,        OverlayType::UV,
                                   OverlayType::UV_GRAYSCALE, OverlayType::IR,          OverlayType::IR_GRAYSCALE,
                                   OverlayType::VIS_SIDE_LIGHT};

void FullContainerQz(benchmark::State& state) {
  const Frames& frames = SharedFrames();
  for (auto _ : state) {
    auto container = ImageOverlaysContainer::Create();
    container->AddImageOverlay<std::uint8_t>(frames.vis.get(), OverlayType::VIS);
    container->AddImageOverlay<std::uint8_t>(frames.uv.get(), OverlayType::UV);
    container->AddImageOverlay<std::uint8_t>(frames.ir.get(), OverlayType::IR);
    container->AddImageOverlay<std::uint8_t>(frames.side.get(), OverlayType::VIS_SIDE_LIGHT);
    for (OverlayType type : kRenditions) benchmark::DoNotOptimize(container->GetPtr(type)->p_zero_line);
  }
  piximg_bench::SetPixelRate(state, static_cast<std::int64_t>(kWidth) * kHeight);
}

// The same renditions with OpenCV: copies of the four frames, the channel
// mean, floats scaled by 1/255, the inversion, a constant mask and the grey
// multispectral frames replicated into three channels.
void FullContainerOpenCv(benchmark::State& state) {
  const Frames& frames = SharedFrames();
  const cv::Mat vis = MatOf(frames.vis.get()), uv = MatOf(frames.uv.get()), ir = MatOf(frames.ir.get()),
                side = MatOf(frames.side.get());
  const cv::Matx13f mean(1.0f / 3, 1.0f / 3, 1.0f / 3);
  for (auto _ : state) {
    cv::Mat vis_copy = vis.clone(), uv_copy = uv.clone(), ir_copy = ir.clone(), side_copy = side.clone();
    cv::Mat gray, real, inverted, uv3, ir3;
    cv::transform(vis_copy, gray, mean);
    gray.convertTo(real, CV_32F, 1.0 / 255.0);
    cv::bitwise_not(vis_copy, inverted);
    cv::Mat mask(kHeight, kWidth, CV_8UC1, cv::Scalar(255));
    cv::merge(std::vector<cv::Mat>{uv_copy, uv_copy, uv_copy}, uv3);
    cv::merge(std::vector<cv::Mat>{ir_copy, ir_copy, ir_copy}, ir3);
    benchmark::DoNotOptimize(real.data);
    benchmark::DoNotOptimize(inverted.data);
    benchmark::DoNotOptimize(mask.data);
  }
  piximg_bench::SetPixelRate(state, static_cast<std::int64_t>(kWidth) * kHeight);
}

void ReadyOverlayQz(benchmark::State& state) {
  const Frames& frames = SharedFrames();
  auto container = ImageOverlaysContainer::Create();
  container->AddImageOverlay<std::uint8_t>(frames.vis.get(), OverlayType::VIS);
  container->GetPtr(OverlayType::GRAYSCALE);
  for (auto _ : state) benchmark::DoNotOptimize(container->GetPtr(OverlayType::GRAYSCALE));
}

std::unique_ptr<qz::common::ImageImpl> FrameImage() {
  const PixImg& vis = SharedFrames().vis.get();
  return std::make_unique<qz::common::ImageImpl>(vis.p_zero_line, vis.stride * vis.height, vis.width, vis.height,
                                                 vis.stride, vis.channels);
}

void Base64JpegQz(benchmark::State& state) {
  auto image = FrameImage();
  std::size_t length = 0;
  for (auto _ : state) {
    const qz::common::OwnedString text = image->GetBase64String();
    length = static_cast<std::size_t>(text.GetLength());
  }
  state.counters["kB"] = static_cast<double>(length) / 1024.0;
  piximg_bench::SetPixelRate(state, static_cast<std::int64_t>(kWidth) * kHeight);
}

// TurboJPEG at quality 90 with 2x2 chroma subsampling (what the image class
// writes), then the same Base64 encoder.
void Base64JpegTurbo(benchmark::State& state) {
  const PixImg& vis = SharedFrames().vis.get();
  tjhandle handle = tjInitCompress();
  std::size_t length = 0;
  for (auto _ : state) {
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, vis.p_zero_line, vis.width, vis.stride, vis.height, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                    90, 0) != 0)
      std::abort();
    const std::string text = qz::common::EncodeBase64(jpeg, size);
    length = text.size();
    tjFree(jpeg);
  }
  tjDestroy(handle);
  state.counters["kB"] = static_cast<double>(length) / 1024.0;
  piximg_bench::SetPixelRate(state, static_cast<std::int64_t>(kWidth) * kHeight);
}

}  // namespace

BENCHMARK(FullContainerQz)->Name("OverlayContainer/full_3000x2000/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(FullContainerOpenCv)->Name("OverlayContainer/full_3000x2000/opencv")->Unit(benchmark::kMillisecond);
BENCHMARK(ReadyOverlayQz)->Name("OverlayContainer/ready_slot/qz");
BENCHMARK(Base64JpegQz)->Name("GetBase64String/rgb_3000x2000/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(Base64JpegTurbo)->Name("GetBase64String/rgb_3000x2000/turbojpeg")->Unit(benchmark::kMillisecond);
