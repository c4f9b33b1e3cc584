// The template image integrator's image work beside OpenCV, one thread each.
//
// FocusScore: the focus of a 1250x880 colour template image (channel mean,
// border mask, gradient quantile) beside cv::cvtColor + cv::Sobel in x and y
// + cv::magnitude + a 95 % quantile by std::nth_element.
// FlareColumns: the column sums of a field's 400x40 flare region
// (IntegrateImage, vertical) beside cv::integral of the same region.
// SessionMemory: 1000 pushes of a 1250x880 colour frame into one session,
// better and better frames with incomplete ones between them; the counters
// give the resident memory the session added and the frames it still holds.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <fstream>
#include <random>
#include <unistd.h>

#include "piximg/integral.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"
#include "recognizer/template_image/template_image_integrator.h"

namespace {

using piximg_test::MatOf;
using piximg_test::TestImage;
using tolvex_internal::ShotIntegratorParams;
using tolvex_internal::TemplateImageIntegratorSession;

void FillTemplate(TestImage& image) {
  cv::setNumThreads(1);
  std::mt19937 rng(9);
  image.FillRandom(rng);
  cv::Mat m = MatOf(image.img());
  cv::GaussianBlur(m, m, cv::Size(0, 0), 2.0);
}

void BM_FocusScore_Qz(benchmark::State& state) {
  TestImage frame(TYP_UINT8, 1250, 880, 3);
  FillTemplate(frame);
  const TemplateImageIntegratorSession session(ShotIntegratorParams(), nullptr, qz::common::Size(1250, 880), nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(session.ComputeFocusScore(frame.img(), 1.0f));
}

void BM_FocusScore_OpenCv(benchmark::State& state) {
  TestImage frame(TYP_UINT8, 1250, 880, 3);
  FillTemplate(frame);
  const cv::Mat src = MatOf(frame.img());
  cv::Mat grey, dx, dy, magnitude;
  std::vector<float> values;
  for (auto _ : state) {
    cv::cvtColor(src, grey, cv::COLOR_RGB2GRAY);
    cv::Sobel(grey, dx, CV_32F, 1, 0);
    cv::Sobel(grey, dy, CV_32F, 0, 1);
    cv::magnitude(dx, dy, magnitude);
    values.assign(magnitude.begin<float>(), magnitude.end<float>());
    auto at = values.begin() + static_cast<std::ptrdiff_t>(0.95 * static_cast<double>(values.size()));
    std::nth_element(values.begin(), at, values.end());
    benchmark::DoNotOptimize(*at);
  }
}

BENCHMARK(BM_FocusScore_Qz)->Name("FocusScore/tpl_1250x880/qz");
BENCHMARK(BM_FocusScore_OpenCv)->Name("FocusScore/tpl_1250x880/opencv");

void BM_FlareColumns_Qz(benchmark::State& state) {
  TestImage mask(TYP_UINT8, 1250, 880, 1), sums(TYP_UINT32, 400, 40, 1);
  FillTemplate(mask);
  PixImg region{};
  piximg::GetRegion(region, mask.img(), 300, 500, 400, 40);
  for (auto _ : state) {
    if (IntegrateImage(&sums.img(), &region, DO_VERTICAL) != 0) state.SkipWithError("IntegrateImage failed");
    benchmark::ClobberMemory();
  }
}

void BM_FlareColumns_OpenCv(benchmark::State& state) {
  TestImage mask(TYP_UINT8, 1250, 880, 1);
  FillTemplate(mask);
  const cv::Mat region = MatOf(mask.img())(cv::Rect(300, 500, 400, 40));
  cv::Mat sums;
  for (auto _ : state) {
    cv::integral(region, sums, CV_32S);
    benchmark::DoNotOptimize(sums.data);
  }
}

BENCHMARK(BM_FlareColumns_Qz)->Name("FlareColumns/region_400x40/qz");
BENCHMARK(BM_FlareColumns_OpenCv)->Name("FlareColumns/region_400x40/opencv");

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_SessionMemory(benchmark::State& state) {
  TestImage frame(TYP_UINT8, 1250, 880, 3);
  FillTemplate(frame);
  auto requirements = std::make_shared<tolvex_internal::TemplateFieldRequirements>();
  requirements->required_fields = {"number"};
  ShotIntegratorParams params;
  params.use_flare = false;
  qz::ocr::OcrString value;
  qz::ocr::OcrCell cell;
  cell.variants = {{'A', 0.99f, 0.0f}};
  value.cells = {cell};
  qz::fpw::PhysicalFieldMap fields;
  fields.emplace("number", qz::fpw::PhysicalField(qz::fpw::PhysicalField::kTextField, "number",
                                                  qz::ocr::OcrField(value, qz::ocr::ConfidenceInfo()), {}));
  const qz::fpw::PhysicalFieldMap none;
  for (auto _ : state) {
    const double before = ResidentMegabytes();
    TemplateImageIntegratorSession session(params, requirements, qz::common::Size(1250, 880), nullptr);
    qz::tplfinder::Template tpl;
    for (int i = 0; i < 1000; ++i) {
      session.PushImage(tpl, frame.img(), 1.0f + static_cast<float>(i), {}, i % 2 == 0 ? fields : none, {}, "", {});
    }
    std::int64_t holding = 0;
    for (const auto& sample : session.GetSamples()) holding += sample.image.HasPixels();
    state.counters["rss_added_MB"] = ResidentMegabytes() - before;
    state.counters["frames_held"] = static_cast<double>(holding);
    state.counters["frame_MB"] = 1250.0 * 880 * 3 / (1024.0 * 1024.0);
  }
}

BENCHMARK(BM_SessionMemory)->Name("TemplateSession/1000_pushes_1250x880")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
