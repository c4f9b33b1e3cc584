// The image pool's derivations beside OpenCV doing the same work, and the
// leaf classifiers' cost per window on the scalar, list and four-window paths.
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

#include "common/json_document.h"
#include "common/json_node.h"
#include "nn/objdet/classifier_factory.h"
#include "nn/objdet/image_pool.h"
#include "piximg/record.h"

namespace {

std::vector<std::uint8_t> Noise(std::size_t n) {
  std::mt19937 rng(57);
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

PixImg Wrap(std::vector<std::uint8_t>& bytes, int width, int height, int channels) {
  return PixImg{TYP_UINT8, height, width, channels, width * channels, 0, bytes.data(), nullptr};
}

void SetPixelRate(benchmark::State& state, int width, int height) {
  state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(width) * height / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void GrayQz(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  auto rgb = Noise(static_cast<std::size_t>(w) * h * 3);
  auto pool = objdet::CreateImagePool();
  pool->update(Wrap(rgb, w, h, 3));
  pool->getImage("gray");
  for (auto _ : state) {
    pool->update(Wrap(rgb, w, h, 3));  // copies the source, then recomputes gray
    benchmark::DoNotOptimize(pool->getImage("gray")->p_zero_line);
  }
  SetPixelRate(state, w, h);
}

void GrayOpenCv(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  auto rgb = Noise(static_cast<std::size_t>(w) * h * 3);
  cv::Mat source(h, w, CV_8UC3, rgb.data()), copy, gray;
  for (auto _ : state) {
    source.copyTo(copy);
    cv::cvtColor(copy, gray, cv::COLOR_RGB2GRAY);
    benchmark::DoNotOptimize(gray.data);
  }
  SetPixelRate(state, w, h);
}

void IntegralQz(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  auto gray = Noise(static_cast<std::size_t>(w) * h);
  PixImg integral{TYP_NONE, 0, 0, 0, 0, 0, nullptr, nullptr};
  const PixImg source = Wrap(gray, w, h, 1);
  for (auto _ : state) {
    objdet::ComputeIntegralImage(integral, source);
    benchmark::DoNotOptimize(integral.p_zero_line);
  }
  piximg::FreeImage(integral);
  SetPixelRate(state, w, h);
}

void IntegralOpenCv(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  auto gray = Noise(static_cast<std::size_t>(w) * h);
  cv::Mat source(h, w, CV_8UC1, gray.data()), integral;
  for (auto _ : state) {
    cv::integral(source, integral, CV_32S);
    benchmark::DoNotOptimize(integral.data);
  }
  SetPixelRate(state, w, h);
}

#define SIZES ->Args({640, 480})->Args({2048, 1536})
BENCHMARK(GrayQz)->Name("PoolGray/qz") SIZES;
BENCHMARK(GrayOpenCv)->Name("PoolGray/opencv") SIZES;
BENCHMARK(IntegralQz)->Name("PoolIntegral/qz") SIZES;
BENCHMARK(IntegralOpenCv)->Name("PoolIntegral/opencv") SIZES;

const char* const kLeaves[] = {
    R"({"type": "haar1StumpClassifier", "width": 24, "height": 24, "rect": {"x": -6, "y": -9, "width": 11,
       "height": 7}, "threshold": 120, "preproc": "gray", "values": [1, -1]})",
    R"({"type": "haar2StumpClassifier", "width": 24, "height": 24, "normalize": false,
       "rect0": {"x": -9, "y": -5, "width": 7, "height": 9}, "rect1": {"x": 1, "y": -5, "width": 7, "height": 9},
       "threshold": 128, "preproc": "gray", "values": [1, -1]})",
    R"({"type": "haar2StumpClassifier", "width": 24, "height": 24, "normalize": true,
       "rect0": {"x": -9, "y": -5, "width": 7, "height": 9}, "rect1": {"x": 1, "y": -5, "width": 7, "height": 9},
       "threshold": 128, "preproc": "gray", "values": [1, -1]})",
    R"({"type": "haar3StumpClassifier", "width": 24, "height": 24, "normalize": false,
       "rect0": {"x": -9, "y": -5, "width": 5, "height": 9}, "rect1": {"x": -3, "y": -5, "width": 5, "height": 9},
       "rect2": {"x": 3, "y": -5, "width": 5, "height": 9}, "threshold": 85, "preproc": "gray", "values": [1, -1]})",
    R"({"type": "haar2PwClassifier", "width": 24, "height": 24, "normalize": false,
       "rect0": {"x": -9, "y": -5, "width": 7, "height": 9}, "rect1": {"x": 1, "y": -5, "width": 7, "height": 9},
       "preproc": "gray", "bins": [1, -1, 0.5, 2, -3, 0, 1, 1]})",
    R"({"type": "haar2PwClassifier", "width": 24, "height": 24, "normalize": true,
       "rect0": {"x": -9, "y": -5, "width": 7, "height": 9}, "rect1": {"x": 1, "y": -5, "width": 7, "height": 9},
       "preproc": "gray", "bins": [1, -1, 0.5, 2, -3, 0, 1, 1]})",
};

struct LeafSetup {
  std::vector<std::uint8_t> gray = Noise(640 * 480);
  std::unique_ptr<objdet::ImagePool> pool = objdet::CreateImagePool();
  std::unique_ptr<objdet::Classifier> leaf;
  explicit LeafSetup(int index) {
    pool->update(Wrap(gray, 640, 480, 1));
    qz::yajl::Document document(kLeaves[index], "leaf");
    leaf = objdet::CreateClassifierFromJsonRef(qz::yajl::Node(document));
    leaf->prepare(pool.get());
  }
};

// One row of 600 windows at centres 16..615 on row 200, per iteration.
constexpr int kRow = 600;

void LeafScalar(benchmark::State& state) {
  LeafSetup setup(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    float sum = 0;
    for (int x = 16; x < 16 + kRow; ++x) {
      float s;
      setup.leaf->score(&s, x, 200);
      sum += s;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["ns/window"] = benchmark::Counter(kRow, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

void LeafList(benchmark::State& state) {
  LeafSetup setup(static_cast<int>(state.range(0)));
  std::vector<objdet::Candidate> row;
  for (int x = 16; x < 16 + kRow; ++x) row.push_back(objdet::Candidate{static_cast<std::int16_t>(x), 200, 0, 0, 0});
  for (auto _ : state) {
    setup.leaf->scoreBatch(row.data(), row.data() + row.size(), 0);
    benchmark::DoNotOptimize(row.data());
  }
  state.counters["ns/window"] = benchmark::Counter(kRow, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

void LeafWide(benchmark::State& state) {
  LeafSetup setup(static_cast<int>(state.range(0)));
  std::vector<objdet::WideCandidate> row;
  for (int x = 16; x < 16 + kRow; x += 4) row.push_back(objdet::WideCandidate{static_cast<std::int16_t>(x), 200, {}, {1, 1, 1, 1}});
  for (auto _ : state) {
    objdet::WideCandidate* wlast = row.data() + row.size();
    objdet::Candidate* none = nullptr;
    setup.leaf->scoreWide(row.data(), &wlast, nullptr, &none, 0);
    benchmark::DoNotOptimize(row.data());
  }
  state.counters["ns/window"] = benchmark::Counter(kRow, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

// Arguments: stumps 0 haar1, 1 haar2 mean, 2 haar2 normalized, 3 haar3 mean;
// piecewise 4 haar2 mean, 5 haar2 normalized.
BENCHMARK(LeafScalar)->Name("LeafScalar")->DenseRange(0, 5);
BENCHMARK(LeafList)->Name("LeafList")->DenseRange(0, 5);
BENCHMARK(LeafWide)->Name("LeafWide")->DenseRange(0, 5);

}  // namespace
