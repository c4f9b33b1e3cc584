// Benchmark of the field classifiers' network input, single-threaded.
//
// "classifier_input": a 600 x 80 RGB field made one channel, floats x 1/255,
// 32 rows high with the width kept (sub-pixel resampling), with mirrored
// margins of 8 columns on each side; beside OpenCV's cvtColor (RGB to grey)
// + convertTo(CV_32F, 1/255) + resize (INTER_AREA, the shrinking kind) +
// copyMakeBorder(BORDER_REFLECT), whose layout is the same (the grey
// weights differ: ours is the plain mean of the channels).

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>

#include "fpw/network_field_input.h"
#include "piximg/record.h"

namespace {

constexpr int kWidth = 600, kHeight = 80, kNetHeight = 32, kMargin = 8;

struct Field {
  Field() {
    cv::setNumThreads(1);
    piximg::SetupPrototype(image, kWidth, kHeight, 3, TYP_UINT8);
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* row = piximg::GetLine(image, y);
      for (int x = 0; x < kWidth * 3; ++x) row[x] = static_cast<std::uint8_t>((x * 7 + y * 13 + (x ^ y)) & 0xFF);
    }
    mat = cv::Mat(kHeight, kWidth, CV_8UC3, image.p_zero_line, static_cast<std::size_t>(image.stride));
  }
  ~Field() { piximg::FreeImage(image); }
  PixImg image{};
  cv::Mat mat;
};

void BM_ClassifierInputQz(benchmark::State& state) {
  const Field field;
  for (auto _ : state) {
    piximg::ImageGuard scaled, extended;
    qz::fpw::PrepareClassifierInput(*scaled, field.image, kNetHeight);
    qz::fpw::AddMirroredMargins(*extended, *scaled, kMargin);
    benchmark::DoNotOptimize(extended->p_zero_line);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ClassifierInputQz)->Name("classifier_input/qz");

void BM_ClassifierInputOpenCV(benchmark::State& state) {
  const Field field;
  for (auto _ : state) {
    cv::Mat grey, floats, scaled, extended;
    cv::cvtColor(field.mat, grey, cv::COLOR_RGB2GRAY);
    grey.convertTo(floats, CV_32F, 1.0 / 255);
    cv::resize(floats, scaled, cv::Size(kWidth, kNetHeight), 0, 0, cv::INTER_AREA);
    cv::copyMakeBorder(scaled, extended, 0, 0, kMargin, kMargin, cv::BORDER_REFLECT);
    benchmark::DoNotOptimize(extended.data);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ClassifierInputOpenCV)->Name("classifier_input/opencv");

}  // namespace
