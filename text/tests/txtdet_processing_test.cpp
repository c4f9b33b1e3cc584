// The chain's "txtdet_processing" step over a stand-in text detector
// registered under a test key: the detector sees the resampled image, its
// points come back as bars (checked against the same bars drawn by OpenCV),
// and the step's and the detector factory's errors.

#include <gtest/gtest.h>

#include <cstdint>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "arch/component_storage.h"
#include "common/json_document.h"
#include "common/testing/thrown.h"
#include "nn/graph/testing/memory_loader.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "text/image_preprocessing.h"
#include "text/preproc/txtdet_processing.h"
#include "text/text_components.h"
#include "text/text_detector.h"

namespace qz::text {
namespace {

constexpr const char* kTestKey = "test_fixed_lines";

// Returns the lines of its settings ("lines": [[[x, y, height], ...], ...])
// whatever the image, or -3 with "fail"; notes the size of every image it
// is given.
class FixedLinesDetector final : public qz::txtdet::TextDetector {
 public:
  FixedLinesDetector(const qz::yajl::Node& settings, const qz::arch::FilePath& base) : base_(base.GetPath()) {
    ++constructed;
    fail_ = settings.HasChild("fail") && settings.Child("fail").AsBool();
    const qz::yajl::Node lines = settings.MaybeChild("lines");
    for (std::size_t i = 0; lines.IsArray() && i < lines.Length(); ++i) {
      qz::txtdet::TextLine line;
      for (std::size_t j = 0; j < lines.At(i).Length(); ++j) {
        std::vector<int> point;
        lines.At(i).At(j).ToVector(point);
        line.centerline.push_back({static_cast<std::int32_t>(point.at(0)), static_cast<std::int32_t>(point.at(1)),
                                   static_cast<std::uint64_t>(point.at(2))});
      }
      lines_.push_back(line);
    }
  }
  std::string GetName() const override { return kTestKey; }
  int DetectText(std::vector<qz::txtdet::TextLine>& lines, const PixImg& image, bool) const override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      seen.push_back({image.width, image.height});
    }
    if (fail_) return -3;
    lines = lines_;
    return 0;
  }
  const std::string& GetBase() const { return base_; }

  static inline std::mutex mutex;
  static inline std::vector<MinSize> seen;
  static inline std::atomic<int> constructed{0};

 private:
  std::string base_;
  bool fail_ = false;
  std::vector<qz::txtdet::TextLine> lines_;
};

template <typename Call>
std::string ErrorOf(Call call) {
  return qz::common::testing::ThrownText<std::exception>(call);
}

std::string DetectorFile(const std::string& settings) {
  return std::string(R"({"mclass": "TextDetector", "type": ")") + kTestKey + R"(", "settings": )" + settings + "}";
}

// A bundle of files in memory whose chain files live in "bundle".
struct Bundle {
  explicit Bundle(std::map<std::string, std::string> files, bool lazy = false)
      : storage(std::make_shared<qz::arch::ComponentStorage>()),
        root(std::make_shared<const nnalgebra::testing::MemoryFileLoader>(std::move(files)), "bundle", storage, lazy,
             true) {
    qz::text::RegisterComponents();
    qz::txtdet::RegisterTextDetector<FixedLinesDetector>(kTestKey);
  }
  std::unique_ptr<TxtdetProcessing> Step(const std::string& settings) const {
    const qz::yajl::Document document(settings, "settings");
    return std::make_unique<TxtdetProcessing>(qz::yajl::Node(document), root);
  }
  std::shared_ptr<qz::arch::ComponentStorage> storage;
  qz::arch::FilePath root;
};

cv::Mat View(const PixImg& image) {
  return cv::Mat(image.height, image.width, CV_8UC1, image.p_zero_line, static_cast<std::size_t>(image.stride));
}

void Gradient(piximg::ImageGuard& image, int width, int height) {
  ASSERT_EQ(piximg::SetupPrototype(*image, width, height, 1, TYP_UINT8), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) piximg::GetLine(*image, y)[x] = static_cast<std::uint8_t>(x + 2 * y);
}

// White with a black segment per bar {column, first row, last row}.
cv::Mat Bars(int width, int height, const std::vector<std::vector<int>>& bars) {
  cv::Mat expected(height, width, CV_8UC1, cv::Scalar(255));
  for (const auto& bar : bars) cv::line(expected, {bar[0], bar[1]}, {bar[0], bar[2]}, cv::Scalar(0));
  return expected;
}

bool Same(const cv::Mat& a, const cv::Mat& b) { return a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0; }

TEST(TxtdetProcessing, PointsBecomeBarsInSourceCoordinates) {
  struct Case {
    const char* what;
    const char* scales;
    const char* lines;
    MinSize detector_input;
    std::vector<std::vector<int>> bars;
  };
  const Case cases[] = {
      {"half scale: divided back, the bar past the last row cut there", R"("scale_x": 0.5, "scale_y": 0.5)",
       "[[[40, 20, 10], [41, 20, 10]], [[10, 48, 8]]]", {100, 50}, {{80, 30, 49}, {82, 30, 49}, {20, 88, 99}}},
      {"no scaling: the source itself, a bar above the first row starts there", "",
       "[[[5, 3, 12], [199, 50, 5]]]", {200, 100}, {{5, 0, 11}, {199, 48, 52}}},
      {"x and y scaled apart", R"("scale_x": 0.25, "scale_y": 2.0)", "[[[10, 100, 40]]]", {50, 200},
       {{40, 40, 59}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bundle bundle({{"bundle/det.json", DetectorFile(std::string(R"({"lines": )") + c.lines + "}")}});
    const std::string scales = *c.scales ? std::string(", ") + c.scales : std::string();
    const qz::yajl::Document document(R"({"processing_steps": [{"type": "txtdet_processing", "settings": {"txtdet_cfg": "det.json")" +
                                          scales + "}}]}",
                                      "chain");
    const ImagePreprocessing chain(qz::yajl::Node(document), bundle.root);
    ASSERT_EQ(chain.GetSteps().size(), 1u);
    EXPECT_EQ(chain.GetSteps()[0]->GetName(), "txtdet_processing");
    piximg::ImageGuard src, dst;
    Gradient(src, 200, 100);
    ASSERT_EQ(piximg::CloneDimensionedPrototype(*dst, *src, 1), 0);
    FixedLinesDetector::seen.clear();
    ImagePreprocessingData data;
    ASSERT_EQ(chain.Process(*dst, *src, data, "zone"), 0);
    ASSERT_EQ(FixedLinesDetector::seen.size(), 1u);
    EXPECT_EQ(FixedLinesDetector::seen[0].width, c.detector_input.width);
    EXPECT_EQ(FixedLinesDetector::seen[0].height, c.detector_input.height);
    EXPECT_TRUE(Same(View(*dst), Bars(200, 100, c.bars)));
  }
}

TEST(TxtdetProcessing, NoLinesCopiesTheSource) {
  const Bundle bundle({{"bundle/det.json", DetectorFile("{}")}});
  const auto step = bundle.Step(R"({"txtdet_cfg": "det.json"})");
  piximg::ImageGuard src, dst;
  Gradient(src, 60, 40);
  ASSERT_EQ(piximg::CloneDimensionedPrototype(*dst, *src, 1), 0);
  ImagePreprocessingData data{0.25f, 9};
  EXPECT_EQ(step->Process(*dst, *src, data), 0);
  EXPECT_TRUE(Same(View(*dst), View(*src)));
  EXPECT_EQ(data.angle, 0.25f);
  EXPECT_EQ(data.threshold, 9);
}

TEST(TxtdetProcessing, BarsThatCannotBeDrawnEndTheStep) {
  // The first bar stays; the point after it fails.
  for (const char* bad : {"[0, 10, 0]", "[60, 10, 4]", "[-1, 10, 4]", "[5, 45, 4]", "[5, 10, 1000000]"}) {
    SCOPED_TRACE(bad);
    const Bundle bundle({{"bundle/det.json", DetectorFile(std::string(R"({"lines": [[[3, 10, 4], )") + bad + "]]}")}});
    const auto step = bundle.Step(R"({"txtdet_cfg": "det.json"})");
    piximg::ImageGuard src, dst;
    Gradient(src, 60, 40);
    ASSERT_EQ(piximg::CloneDimensionedPrototype(*dst, *src, 1), 0);
    ImagePreprocessingData data;
    const int code = step->Process(*dst, *src, data);
    if (std::string(bad) == "[5, 10, 1000000]") {
      // A huge height is cut at the last row: rows 0 to 39.
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(Same(View(*dst), Bars(60, 40, {{3, 8, 11}, {5, 0, 39}})));
    } else {
      EXPECT_EQ(code, piximg::CONTRACT_VIOLATION);
      EXPECT_TRUE(Same(View(*dst), Bars(60, 40, {{3, 8, 11}})));
    }
  }
}

TEST(TxtdetProcessing, DetectorErrors) {
  const Bundle bundle({{"bundle/det.json", DetectorFile(R"({"fail": true})")},
                       {"bundle/other.json", R"({"mclass": "Detector", "type": "test_fixed_lines"})"}});
  piximg::ImageGuard src, dst;
  Gradient(src, 20, 10);
  ASSERT_EQ(piximg::CloneDimensionedPrototype(*dst, *src, 1), 0);
  ImagePreprocessingData data;
  const auto failing = bundle.Step(R"({"txtdet_cfg": "det.json"})");
  EXPECT_EQ(ErrorOf([&] { failing->Process(*dst, *src, data); }), "TxtdetProcessing: failed to run txtdet");
  EXPECT_EQ(ErrorOf([&] { failing->Process(*dst, PixImg{}, data); }), "ImagePreprocessing: src_image is invalid");

  EXPECT_EQ(ErrorOf([&] { bundle.Step(R"({"txtdet_cfg": "missing.json"})"); }),
            "Failed to load component from path \"bundle/missing.json\" : Failed to load bundle/missing.json");
  EXPECT_EQ(ErrorOf([&] { bundle.Step(R"({"txtdet_cfg": "other.json"})"); }),
            "Failed to load component from path \"bundle/other.json\" : Trying to configure TextDetector with a "
            "config of mclass Detector");
  EXPECT_EQ(ErrorOf([&] { bundle.Step("{}"); }), "[settings]: no such child: txtdet_cfg");
  EXPECT_EQ(ErrorOf([&] { bundle.Step(R"({"txtdet_cfg": 3})"); }), "[settings][txtdet_cfg]: node not a string");
  for (const char* scale : {"0.0", "-0.5", "16.5"}) {
    EXPECT_EQ(ErrorOf([&] { bundle.Step(std::string(R"({"txtdet_cfg": "det.json", "scale_y": )") + scale + "}"); }),
              "TxtdetProcessing: \"scale_y\" is out of range");
  }
  EXPECT_EQ(ErrorOf([&] { bundle.Step(R"({"txtdet_cfg": "det.json", "scale_x": 1e39})"); }),
            "TxtdetProcessing: \"scale_x\" is out of range");
}

TEST(TxtdetProcessing, LazyDetectorLoadsOnceOnFirstUseAndIsShared) {
  const Bundle bundle({{"bundle/dir/det.json", DetectorFile("{\"lines\": [[[1, 5, 4]]]}")}}, true);
  EXPECT_EQ(ErrorOf([&] { bundle.Step(R"({"txtdet_cfg": "missing.json"})"); }), "<no exception>");
  const auto missing = bundle.Step(R"({"txtdet_cfg": "missing.json"})");
  piximg::ImageGuard src;
  Gradient(src, 20, 10);
  ImagePreprocessingData data;
  piximg::ImageGuard out;
  ASSERT_EQ(piximg::CloneDimensionedPrototype(*out, *src, 1), 0);
  EXPECT_EQ(ErrorOf([&] { missing->Process(*out, *src, data); }),
            "Failed to load component from path \"bundle/missing.json\" : Failed to load bundle/missing.json");

  const int before = FixedLinesDetector::constructed;
  const auto first = bundle.Step(R"({"txtdet_cfg": "dir/det.json"})");
  const auto second = bundle.Step(R"({"txtdet_cfg": ":/bundle/dir/det.json"})");
  EXPECT_FALSE(first->IsDetectorLoaded());
  EXPECT_EQ(FixedLinesDetector::constructed, before);
  const cv::Mat expected = Bars(20, 10, {{1, 3, 6}});
  std::vector<piximg::ImageGuard> outputs(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(piximg::CloneDimensionedPrototype(*outputs[i], *src, 1), 0);
    threads.emplace_back([&, i] {
      ImagePreprocessingData own;
      EXPECT_EQ((i % 2 ? *first : *second).Process(*outputs[i], *src, own), 0);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (auto& output : outputs) EXPECT_TRUE(Same(View(*output), expected));
  EXPECT_EQ(FixedLinesDetector::constructed, before + 1);
  const auto shared = bundle.root.WithPath("bundle/dir/det.json").GetComponent<qz::txtdet::TextDetector>();
  EXPECT_EQ(dynamic_cast<const FixedLinesDetector&>(*shared).GetBase(), "bundle/dir");
}

TEST(TextDetector, FactoryTexts) {
  const Bundle bundle({});
  auto make = [&](const std::string& text) {
    const qz::yajl::Document document(text, "detector");
    return qz::txtdet::TextDetector::CreateFromConfig(qz::yajl::Node(document), bundle.root);
  };
  EXPECT_EQ(make(DetectorFile("{}"))->GetName(), kTestKey);
  EXPECT_EQ(ErrorOf([&] { make(R"({"type": "test_fixed_lines"})"); }),
            "Trying to configure TextDetector test_fixed_lines without specified \"mclass\"");
  EXPECT_EQ(ErrorOf([&] { make(R"({"mclass": "textdetector", "type": "nothing"})"); }),
            "Trying to configure TextDetector with a config of mclass textdetector");
  EXPECT_EQ(ErrorOf([&] { make(R"({"mclass": "TextDetector", "type": "Test_fixed_lines"})"); }),
            "TextDetector Test_fixed_lines is not registered");
}

}  // namespace
}  // namespace qz::text
