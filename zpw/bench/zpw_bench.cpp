// Zone framework benchmarks, single-threaded.
//
// Band extraction: a 1000 x 200 band, turned by 3 degrees, cut out of a
// 3000 x 2000 colour frame for one overlay at a time (the whole request to a
// new band container: the generator and its warp), beside OpenCV's
// warpPerspective of the same quadrangle with a constant border:
// "band_vis" (colour, bilinear), "band_grey" (grey, bilinear), "band_mask"
// (the validity mask: bilinear, then kept where it is 255), "band_highlight"
// (a detector mask, nearest pixel).
//
// Zone checks on the band's masks (each check alone, its overlays computed
// beforehand) beside the OpenCV calls that compute the same number:
// "check_validity" (countNonZero), "check_finger_zone" (threshold and
// countNonZero), "check_finger_fields" (ten field boxes drawn, dilate 31 x 21,
// bitwise_and, countNonZero), "check_highlight" (bitwise_and, threshold,
// bitwise_and, sum).
//
// "process_overhead": Process over one band with a workflow that costs
// nothing and does not read the band (microseconds per band).

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "arch/component_registry.h"
#include "common/image_overlays_container.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "zpw/document_zone_configuration.h"
#include "zpw/roi_extractor_info.h"
#include "zpw/zone_processing_workflow.h"

namespace {

using qz::utils::ImageOverlaysContainer;
using qz::utils::OverlayType;
using namespace qz::zpw;

constexpr int kFrameWidth = 3000, kFrameHeight = 2000;
constexpr int kBandWidth = 1000, kBandHeight = 200;

cv::Mat MatOf(const PixImg& img) {
  return cv::Mat(img.height, img.width, CV_8UC(img.channels), img.p_zero_line, static_cast<std::size_t>(img.stride));
}

// A workflow that returns one field without looking at the band.
class NoopSession : public ZoneProcessingWorkflowSession {
 public:
  using ZoneProcessingWorkflowSession::ZoneProcessingWorkflowSession;
  using ZoneProcessingWorkflowSession::ProcessCroppedZone;
  void ProcessCroppedZone(qz::fpw::PhysicalFieldMap& fields, const std::unique_ptr<DocumentZoneConfiguration>&,
                          FrameContainer&, qz::ocr::ConfidenceInfo&, qz::tplfinder::Template&) override {
    fields.try_emplace("f", qz::fpw::PhysicalField(0, "tpl", {}, {{0, 0}, {99, 0}, {99, 19}, {0, 19}}));
  }
  std::set<std::string> GetZoneSupportedFields() const override { return {"f"}; }

  // The checks, for the benchmark's own calls.
  using ZoneProcessingWorkflowSession::CheckFingerInFields_;
  using ZoneProcessingWorkflowSession::CheckFingerInZone_;
  using ZoneProcessingWorkflowSession::CheckHighlightInZone_;
  using ZoneProcessingWorkflowSession::CheckValidityZone_;
};

class NoopWorkflow : public ZoneProcessingWorkflow {
 public:
  NoopWorkflow(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "bench_noop"; }
  std::unique_ptr<ZoneProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                 const qz::arch::FilePath& path) const override {
    return std::make_unique<NoopWorkflow>(settings, path);
  }
  std::unique_ptr<ZoneProcessingWorkflowSession> SpawnSession(const qz::fpw::SessionOptionsPtr& options,
                                                              const ForensicFeaturesPtr&) const override {
    return std::make_unique<NoopSession>(options);
  }
};

// A byte image of the size and channels: a smooth pattern with noise, or a
// mask of blobs of the value when `blob_value` is set.
PixImg Picture(int width, int height, int channels, int blob_value = -1) {
  PixImg image{};
  piximg::SetupPrototype(image, width, height, channels, TYP_UINT8);
  std::mt19937 rng(11);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = piximg::GetLine<std::uint8_t>(image, y);
    for (int x = 0; x < width * channels; ++x) {
      const int px = x / channels;
      if (blob_value >= 0) {
        row[x] = ((px / 37 + y / 23) % 7 == 0) ? static_cast<std::uint8_t>(blob_value) : 0;
      } else {
        row[x] = static_cast<std::uint8_t>(128 + 90 * std::sin(px / 13.0) * std::cos(y / 17.0) + rng() % 16);
      }
    }
  }
  return image;
}

struct Setup {
  Setup() {
    static const bool registered = [] {
      qz::arch::RegisterImpl<ZoneProcessingWorkflow, NoopWorkflow>("bench_noop");
      return true;
    }();
    (void)registered;
    cv::setNumThreads(1);
    piximg::ImageGuard picture(Picture(kFrameWidth, kFrameHeight, 3));
    frame = ImageOverlaysContainer::Create();
    frame->AddImageOverlay<std::uint8_t>(picture.get(), OverlayType::VIS);
    // The detector masks a recognizer would have installed.
    frame->AddHorizontal([](const PixImg& src, PixImg& dst) { dst = Picture(src.width, src.height, 1, 255); },
                         OverlayType::VIS, OverlayType::HIGHLIGHT_DETECTOR, false);
    frame->AddHorizontal([](const PixImg& src, PixImg& dst) { dst = Picture(src.width, src.height, 1, 230); },
                         OverlayType::VIS, OverlayType::FINGERS_DETECTOR, false);
    for (const OverlayType t : {OverlayType::GRAYSCALE, OverlayType::HIGHLIGHT_DETECTOR,
                                OverlayType::FINGERS_DETECTOR, OverlayType::MASK})
      frame->GetRef(t);
    // A 1000 x 200 band through the frame's middle, turned by 3 degrees.
    const double angle = 3.0 * 3.14159265358979 / 180.0;
    const int x0 = 1000, y0 = 1000, x1 = static_cast<int>(x0 + 1000 * std::cos(angle));
    const int y1 = static_cast<int>(y0 - 1000 * std::sin(angle));
    const std::string config = R"({"workflow": {"mclass": "ZoneProcessingWorkflow", "type": "bench_noop"},
        "band": [)" + std::to_string(x0) + ", " + std::to_string(y0) + ", " + std::to_string(x1) + ", " +
                               std::to_string(y1) + R"(, 200], "size_override": [1000, 200],
        "validity_fraction": 0.5, "output_finger_field_name": "fingers", "finger_fraction": 0.01,
        "min_field_count": 1, "highlight_rejection": "full"})";
    const qz::yajl::Document document(config, "zone");
    zone = std::make_unique<DocumentZoneConfiguration>(qz::yajl::Node(document), qz::arch::FilePath(),
                                                       DocumentZoneInfo{"doc", "tpl", "tpl:zone"});
    qz::tplfinder::Template tpl;
    tpl.type.size = {kFrameWidth, kFrameHeight};
    roi.SetTemplate(tpl);
    roi.ComputeBandSizes(zone);
    quad = roi.GetBandQuadrangles(zone)[0];
    const cv::Point2f from[4] = {{0, 0}, {kBandWidth, 0}, {kBandWidth, kBandHeight}, {0, kBandHeight}};
    const cv::Point2f to[4] = {{float(quad.a.x), float(quad.a.y)}, {float(quad.b.x), float(quad.b.y)},
                               {float(quad.c.x), float(quad.c.y)}, {float(quad.d.x), float(quad.d.y)}};
    const cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
    const cv::Mat unshift = (cv::Mat_<double>(3, 3) << 1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
    to_frame = unshift * cv::getPerspectiveTransform(from, to) * shift;
  }

  // A new band container of the band, its lead the overlay asked for.
  FrameContainer Band(OverlayType lead) {
    FrameContainer band = ImageOverlaysContainer::Create();
    band->SetSize(kBandWidth, kBandHeight);
    band->SetLeadOverlayType(lead);
    roi.ZoneImage(band, zone, frame, 0, false);
    return band;
  }

  FrameContainer frame;
  std::unique_ptr<DocumentZoneConfiguration> zone;
  RoiExtractorInfo roi;
  MinQuad2d quad{};
  cv::Mat to_frame;
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

void BandOverlay(benchmark::State& state, OverlayType type) {
  Setup& s = Shared();
  for (auto _ : state) {
    FrameContainer band = s.Band(type);
    benchmark::DoNotOptimize(band->GetRef(type).p_zero_line);
  }
  state.counters["MPix/s"] =
      benchmark::Counter(double(kBandWidth) * kBandHeight * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BandOverlayOpenCv(benchmark::State& state, OverlayType type) {
  Setup& s = Shared();
  const cv::Mat source = MatOf(s.frame->GetRef(type));
  const bool nearest = IsDetectorOverlayType(type);
  const cv::Scalar border = (nearest || type == OverlayType::MASK) ? cv::Scalar::all(0) : cv::Scalar::all(255);
  for (auto _ : state) {
    cv::Mat band;
    cv::warpPerspective(source, band, s.to_frame, cv::Size(kBandWidth, kBandHeight),
                        (nearest ? cv::INTER_NEAREST : cv::INTER_LINEAR) | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                        border);
    if (type == OverlayType::MASK) cv::threshold(band, band, 254, 255, cv::THRESH_BINARY);
    benchmark::DoNotOptimize(band.data);
  }
  state.counters["MPix/s"] =
      benchmark::Counter(double(kBandWidth) * kBandHeight * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BandOverlay, band_vis, OverlayType::VIS)->Name("band_vis/qz");
BENCHMARK_CAPTURE(BandOverlayOpenCv, band_vis, OverlayType::VIS)->Name("band_vis/opencv");
BENCHMARK_CAPTURE(BandOverlay, band_grey, OverlayType::GRAYSCALE)->Name("band_grey/qz");
BENCHMARK_CAPTURE(BandOverlayOpenCv, band_grey, OverlayType::GRAYSCALE)->Name("band_grey/opencv");
BENCHMARK_CAPTURE(BandOverlay, band_mask, OverlayType::MASK)->Name("band_mask/qz");
BENCHMARK_CAPTURE(BandOverlayOpenCv, band_mask, OverlayType::MASK)->Name("band_mask/opencv");
BENCHMARK_CAPTURE(BandOverlay, band_highlight, OverlayType::HIGHLIGHT_DETECTOR)->Name("band_highlight/qz");
BENCHMARK_CAPTURE(BandOverlayOpenCv, band_highlight, OverlayType::HIGHLIGHT_DETECTOR)->Name("band_highlight/opencv");

// ---- zone checks -----------------------------------------------------------

struct Checks {
  Checks() : session(std::make_shared<qz::fpw::SessionOptions>(qz::fpw::SessionOptions{{"enableForensics", "true"}})) {
    Setup& s = Shared();
    band = s.Band(OverlayType::VIS);
    for (const OverlayType t : {OverlayType::MASK, OverlayType::FINGERS_DETECTOR, OverlayType::HIGHLIGHT_DETECTOR})
      band->GetRef(t);
    std::string verdict;
    session.CheckFingerInZone_(verdict, finger_mask.get(), band, s.zone);
    // Ten field boxes along the band, none under a finger blob's dilation
    // only by chance.
    for (int i = 0; i < 10; ++i) {
      const int x = 20 + 98 * i;
      fields.try_emplace("f" + std::to_string(i),
                         qz::fpw::PhysicalField(0, "tpl", {}, {{x, 60}, {x + 60, 60}, {x + 60, 90}, {x, 90}}));
    }
  }
  NoopSession session;
  FrameContainer band;
  piximg::ImageGuard finger_mask;
  qz::fpw::PhysicalFieldMap fields;
};

Checks& SharedChecks() {
  static Checks checks;
  return checks;
}

void CheckValidity(benchmark::State& state) {
  Checks& c = SharedChecks();
  for (auto _ : state) {
    std::string verdict;
    c.session.CheckValidityZone_(verdict, c.band, Shared().zone);
    benchmark::DoNotOptimize(verdict);
  }
}
void CheckValidityOpenCv(benchmark::State& state) {
  const cv::Mat mask = MatOf(SharedChecks().band->GetRef(OverlayType::MASK));
  for (auto _ : state) benchmark::DoNotOptimize(cv::countNonZero(mask));
}

void CheckFingerZone(benchmark::State& state) {
  Checks& c = SharedChecks();
  for (auto _ : state) {
    std::string verdict;
    piximg::ImageGuard mask;
    c.session.CheckFingerInZone_(verdict, mask.get(), c.band, Shared().zone);
    benchmark::DoNotOptimize(verdict);
  }
}
void CheckFingerZoneOpenCv(benchmark::State& state) {
  const cv::Mat fingers = MatOf(SharedChecks().band->GetRef(OverlayType::FINGERS_DETECTOR));
  for (auto _ : state) {
    cv::Mat mask;
    cv::threshold(fingers, mask, 199, 255, cv::THRESH_BINARY);
    benchmark::DoNotOptimize(cv::countNonZero(mask));
  }
}

void CheckFingerFields(benchmark::State& state) {
  Checks& c = SharedChecks();
  for (auto _ : state) {
    std::string verdict = "true";
    c.session.CheckFingerInFields_(verdict, c.finger_mask.get(), c.band, Shared().zone, c.fields);
    benchmark::DoNotOptimize(verdict);
  }
}
void CheckFingerFieldsOpenCv(benchmark::State& state) {
  Checks& c = SharedChecks();
  const cv::Mat fingers = MatOf(c.finger_mask.get());
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(31, 21));
  for (auto _ : state) {
    cv::Mat boxes = cv::Mat::zeros(fingers.size(), CV_8UC1);
    for (const auto& entry : c.fields) {
      const auto& q = entry.second.GetQuadrangle();
      cv::rectangle(boxes, cv::Point(q.a.x, q.a.y), cv::Point(q.c.x, q.c.y), cv::Scalar(255), cv::FILLED);
    }
    cv::Mat dilated, touched;
    cv::dilate(boxes, dilated, element, cv::Point(-1, -1), 1, cv::BORDER_REFLECT);
    cv::bitwise_and(dilated, fingers, touched);
    benchmark::DoNotOptimize(cv::countNonZero(touched));
  }
}

void CheckHighlight(benchmark::State& state) {
  Checks& c = SharedChecks();
  const qz::tplfinder::Template tpl;
  for (auto _ : state) {
    std::string verdict;
    c.session.CheckHighlightInZone_(verdict, c.band, Shared().zone, tpl);
    benchmark::DoNotOptimize(verdict);
  }
}
void CheckHighlightOpenCv(benchmark::State& state) {
  Checks& c = SharedChecks();
  const cv::Mat highlight = MatOf(c.band->GetRef(OverlayType::HIGHLIGHT_DETECTOR));
  const cv::Mat validity = MatOf(c.band->GetRef(OverlayType::MASK));
  for (auto _ : state) {
    cv::Mat inside, level, kept;
    cv::bitwise_and(highlight, validity, inside);
    cv::threshold(inside, level, 126, 255, cv::THRESH_BINARY);
    cv::bitwise_and(inside, level, kept);
    benchmark::DoNotOptimize(cv::sum(kept)[0]);
  }
}

BENCHMARK(CheckValidity)->Name("check_validity/qz");
BENCHMARK(CheckValidityOpenCv)->Name("check_validity/opencv");
BENCHMARK(CheckFingerZone)->Name("check_finger_zone/qz");
BENCHMARK(CheckFingerZoneOpenCv)->Name("check_finger_zone/opencv");
BENCHMARK(CheckFingerFields)->Name("check_finger_fields/qz");
BENCHMARK(CheckFingerFieldsOpenCv)->Name("check_finger_fields/opencv");
BENCHMARK(CheckHighlight)->Name("check_highlight/qz");
BENCHMARK(CheckHighlightOpenCv)->Name("check_highlight/opencv");

// ---- Process overhead ------------------------------------------------------

void ProcessOverhead(benchmark::State& state) {
  Setup& s = Shared();
  const auto session =
      s.zone->GetWorkflow()->SpawnSession(std::make_shared<qz::fpw::SessionOptions>(qz::fpw::SessionOptions{
          {"enableMultiThreading", "false"}}));
  qz::tplfinder::Template tpl;
  for (auto _ : state) {
    qz::fpw::PhysicalFieldMap fields;
    session->Process(fields, s.frame, s.roi, s.zone, tpl);
    benchmark::DoNotOptimize(fields.size());
  }
  state.counters["us_per_band"] = benchmark::Counter(double(state.iterations()) * 1e-6,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ProcessOverhead)->Name("process_overhead/qz");

}  // namespace

BENCHMARK_MAIN();
