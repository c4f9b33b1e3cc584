// The integrators' image work beside OpenCV, one thread each.
//
// BestImagePush: a best-image session's push that does not keep its image
// (the steady state: one scan of the central quarter) on a 1024x768 RGB and
// a 600x800 grey image, beside OpenCV doing the same steps on the same
// central region: cvtColor to grey (RGB only), calcHist of the brightness and
// of the four neighbour differences (absdiff of shifted views).
//
// PhotoPush: a 480x600 colour photo pushed to a photo session already holding
// 30 pushes, beside the OpenCV steps of the same analysis: resize to 128 rows
// and to 40x40, the sRGB-to-linear LUT of both, a 3x3 erosion and a sigma-1
// Gaussian of the 128-row saturation map, twice.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <random>

#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"
#include "recognizer/image_integrator/image_integrator.h"
#include "recognizer/image_integrator/photo_integrator.h"
#include "recognizer/image_integrator/photo_measures.h"

namespace {

using piximg_test::MatOf;
using piximg_test::TestImage;

// A smooth random picture: noise blurred so that its sharpness is moderate.
void FillPicture(TestImage& image, int seed) {
  cv::setNumThreads(1);
  std::mt19937 rng(seed);
  image.FillRandom(rng);
  cv::Mat m = MatOf(image.img());
  cv::GaussianBlur(m, m, cv::Size(0, 0), 1.5);
}

void BM_BestImagePush_Qz(benchmark::State& state, int width, int height, int channels) {
  TestImage image(TYP_UINT8, width, height, channels);
  FillPicture(image, 5);
  qz::image_integrator::ImageIntegratorSession session;
  session.PushImage(image.img(), 1.0);  // kept once; later pushes weigh less
  for (auto _ : state) {
    session.PushImage(image.img(), 0.5);
    benchmark::DoNotOptimize(session.GetBestImage().count);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BestImagePush_OpenCv(benchmark::State& state, int width, int height, int channels) {
  TestImage image(TYP_UINT8, width, height, channels);
  FillPicture(image, 5);
  const cv::Rect roi(width / 4, height / 4, width / 2, height / 2);
  const cv::Mat region = MatOf(image.img())(roi);
  cv::Mat grey, d[4];
  cv::Mat hist;
  const int bins = 256;
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  const int channel = 0;
  for (auto _ : state) {
    if (channels == 3) {
      cv::cvtColor(region, grey, cv::COLOR_RGB2GRAY);
    } else {
      grey = region;
    }
    cv::calcHist(&grey, 1, &channel, cv::Mat(), hist, 1, &bins, ranges);
    const int w = grey.cols - 1, h = grey.rows - 1;
    cv::absdiff(grey(cv::Rect(0, 0, w, h)), grey(cv::Rect(1, 0, w, h)), d[0]);
    cv::absdiff(grey(cv::Rect(0, 0, w, h)), grey(cv::Rect(0, 1, w, h)), d[1]);
    cv::absdiff(grey(cv::Rect(0, 0, w, h)), grey(cv::Rect(1, 1, w, h)), d[2]);
    cv::absdiff(grey(cv::Rect(1, 0, w, h)), grey(cv::Rect(0, 1, w, h)), d[3]);
    for (const cv::Mat& m : d) cv::calcHist(&m, 1, &channel, cv::Mat(), hist, 1, &bins, ranges);
    benchmark::DoNotOptimize(hist.data);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_BestImagePush_Qz, rgb_1024x768, 1024, 768, 3)->Name("BestImagePush/rgb_1024x768/qz");
BENCHMARK_CAPTURE(BM_BestImagePush_OpenCv, rgb_1024x768, 1024, 768, 3)->Name("BestImagePush/rgb_1024x768/opencv");
BENCHMARK_CAPTURE(BM_BestImagePush_Qz, grey_600x800, 600, 800, 1)->Name("BestImagePush/grey_600x800/qz");
BENCHMARK_CAPTURE(BM_BestImagePush_OpenCv, grey_600x800, 600, 800, 1)->Name("BestImagePush/grey_600x800/opencv");

// A portrait-like colour photo: a light background, a skin ellipse, texture.
void FillPortrait(TestImage& image) {
  cv::setNumThreads(1);
  cv::Mat m = MatOf(image.img());
  m.setTo(cv::Scalar(196, 200, 192));
  cv::ellipse(m, cv::Point(m.cols / 2, m.rows / 2), cv::Size(m.cols / 4, m.rows / 3), 0, 0, 360,
              cv::Scalar(200, 168, 144), cv::FILLED);
  cv::Mat noise(m.size(), m.type());
  cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(8));
  cv::add(m, noise, m);
}

void BM_PhotoPush_Qz(benchmark::State& state) {
  TestImage photo(TYP_UINT8, 480, 600, 3);
  FillPortrait(photo);
  const qz::yajl::Document document("{}", "settings");
  const qz::image_integrator::PhotoIntegrator integrator{qz::yajl::Node(document), qz::arch::FilePath()};
  auto session = integrator.SpawnSession({});
  qz::ocr::OcrField field;
  field.confidence.Append("FaceKeypointsDetector", "FaceKeypoints", 0.9);
  field.confidence.Append("FaceDetector", "FaceDetection", 0.9);
  for (int i = 0; i < 30; ++i) session->PushImage(photo.img(), nullptr, field);
  for (auto _ : state) {
    session->PushImage(photo.img(), nullptr, field);
    benchmark::DoNotOptimize(session->GetBestImage().score);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PhotoPush_OpenCv(benchmark::State& state) {
  TestImage photo(TYP_UINT8, 480, 600, 3);
  FillPortrait(photo);
  const cv::Mat src = MatOf(photo.img());
  cv::Mat lut(1, 256, CV_32F);
  const float* table = qz::image_integrator::SrgbToLinearTable();
  for (int i = 0; i < 256; ++i) lut.at<float>(0, i) = table[i];
  cv::Mat scaled, lowres, scaled_linear, lowres_linear, saturation, eroded, blurred;
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  for (auto _ : state) {
    cv::resize(src, scaled, cv::Size(102, 128), 0, 0, cv::INTER_LINEAR);
    cv::resize(src, lowres, cv::Size(40, 40), 0, 0, cv::INTER_NEAREST);
    cv::LUT(scaled, lut, scaled_linear);
    cv::LUT(lowres, lut, lowres_linear);
    cv::extractChannel(scaled, saturation, 0);
    for (int k = 0; k < 2; ++k) {
      cv::erode(saturation, eroded, kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
      cv::GaussianBlur(eroded, blurred, cv::Size(7, 7), 1.0, 1.0, cv::BORDER_REPLICATE);
    }
    benchmark::DoNotOptimize(blurred.data);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PhotoPush_Qz)->Name("PhotoPush/rgb_480x600/qz");
BENCHMARK(BM_PhotoPush_OpenCv)->Name("PhotoPush/rgb_480x600/opencv");

}  // namespace

BENCHMARK_MAIN();
