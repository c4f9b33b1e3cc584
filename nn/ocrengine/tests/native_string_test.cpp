// The native engine's string recognition, through a subclass whose cell
// recognition reports the window it was given: windows per shift and
// padding, averaging, quadrangles, sorting, threads and refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "nn/ocrengine/ocr_engine_dedirevev.h"
#include "nn/ocrengine/tests/engine_support.h"

namespace qz::ocr {
namespace {

using testing::Bundle;
using testing::ErrorOf;
using testing::Node;

// Three variants whose confidences and scores tell the window: x, y, width
// and height of the view within the line image.
class WindowEngine : public OcrEngineDedIrevev {
 public:
  WindowEngine(const yajl::Node& settings, const arch::FilePath& path, const PixImg& line)
      : OcrEngineDedIrevev(settings, path), line_(line) {}

  OcrCell RecognizeCell(const PixImg& cell, bool) const override {
    const std::ptrdiff_t offset = cell.p_zero_line - line_.p_zero_line;
    const int y = static_cast<int>(offset / line_.stride);
    const int x = static_cast<int>(offset % line_.stride);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      windows.push_back(MinRect{x, y, cell.width, cell.height});
    }
    OcrCell result;
    result.variants = {{'x', static_cast<float>(x), static_cast<float>(y)},
                       {'w', static_cast<float>(cell.width), static_cast<float>(cell.height)},
                       {'k', 100.0f, 0.0f}};
    result.aux_values = {7};
    result.confidence = 1.0f;
    return result;
  }

  mutable std::vector<MinRect> windows;

 private:
  const PixImg& line_;
  mutable std::mutex mutex_;
};

const char kRecognizer[] =
    R"("recognizer": {"nn_path": "glyphs/nn_info.json", "layers_map": {"inputs": ["input"], "outputs": ["fc"]}})";

class NativeString : public ::testing::Test {
 protected:
  void SetUp() override { testing::MakeImage(line_, 60, 40, 1, [](int x, int y, int) { return x + y; }); }
  WindowEngine Make(const std::string& extra = "") {
    return WindowEngine(Node(std::string("{") + kRecognizer + extra + "}").root, bundle_.Fixtures(), line_.img);
  }
  static OcrString Cell(int x0, int y0, int x1, int y1) {
    OcrString str;
    str.cells.resize(1);
    // A quadrangle given out of corner order: its bounding box counts.
    str.cells[0].quad = {{x1, y0}, {x0, y1}, {x1, y1}, {x0, y0}};
    return str;
  }

  Bundle bundle_;
  testing::Image line_;
};

bool SameRect(const MinRect& a, const MinRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST_F(NativeString, OneShiftRecognisesTheBoundingBoxAndKeepsTheResult) {
  WindowEngine engine = Make();
  OcrString str = Cell(10, 5, 20, 25);
  engine.RecognizeString(str, line_.img, false, false);
  ASSERT_EQ(engine.windows.size(), 1u);
  EXPECT_TRUE(SameRect(engine.windows[0], MinRect{10, 5, 10, 20}));
  const OcrCell& cell = str.cells[0];
  ASSERT_EQ(cell.variants.size(), 3u);
  EXPECT_EQ(cell.variants[0].confidence, 10.0f);
  EXPECT_EQ(cell.variants[0].score, 5.0f);
  EXPECT_EQ(cell.aux_values, std::vector<std::uint32_t>{7});
  const qz::quad2<std::int32_t> box{{10, 5}, {20, 5}, {20, 25}, {10, 25}};
  EXPECT_EQ(cell.quad.a.x, box.a.x);
  EXPECT_EQ(cell.quad.a.y, box.a.y);
  EXPECT_EQ(cell.quad.b.x, box.b.x);
  EXPECT_EQ(cell.quad.c.y, box.c.y);
  EXPECT_EQ(cell.quad.d.x, box.d.x);
  EXPECT_EQ(cell.quad.d.y, box.d.y);
}

TEST_F(NativeString, ShiftsAreAveragedVariantByVariant) {
  WindowEngine engine = Make(R"(, "shifts": [[0, 0], [1, 0], [-2, 3]])");
  OcrString str = Cell(10, 5, 20, 25);
  engine.RecognizeString(str, line_.img, false, false);
  ASSERT_EQ(engine.windows.size(), 3u);
  EXPECT_TRUE(SameRect(engine.windows[1], MinRect{11, 5, 10, 20}));
  EXPECT_TRUE(SameRect(engine.windows[2], MinRect{8, 8, 10, 20}));
  const OcrCell& cell = str.cells[0];
  EXPECT_FLOAT_EQ(cell.variants[0].confidence, (10.0f + 11.0f + 8.0f) / 3.0f);
  EXPECT_FLOAT_EQ(cell.variants[0].score, (5.0f + 5.0f + 8.0f) / 3.0f);
  EXPECT_FLOAT_EQ(cell.variants[2].confidence, 100.0f);
}

TEST_F(NativeString, PaddingIsClampedAtTheImageWithoutShrinking) {
  WindowEngine engine = Make();
  OcrString str = Cell(1, 30, 11, 38);
  engine.RecognizeString(str, line_.img, 3, 2, false, false);
  // x: max(0, 1 - 3) = 0, width 10 + 6; y: 28, height min(8 + 4, 40 - 28).
  EXPECT_TRUE(SameRect(engine.windows[0], MinRect{0, 28, 16, 12}));
  OcrString right = Cell(50, 0, 60, 10);
  engine.RecognizeString(right, line_.img, 4, 0, false, false);
  EXPECT_TRUE(SameRect(engine.windows[1], MinRect{46, 0, 14, 10}));
}

TEST_F(NativeString, WindowsOutsideTheImageAreRefused) {
  WindowEngine engine = Make();
  const std::regex message(
      R"(Call of \[piximg::GetRegion\(region, image_, rect\.x, rect\.y, rect\.width, rect\.height\)\] from \[.*RangeRecognizer::operator\(\).*:[0-9]+\] failed with error CONTRACT_VIOLATION)");
  for (const OcrString& bad : {Cell(60, 5, 70, 25), Cell(10, 5, 10, 25), Cell(10, 40, 20, 50)}) {
    OcrString str = bad;
    const std::string error = ErrorOf([&] { engine.RecognizeString(str, line_.img, false, false); });
    EXPECT_TRUE(std::regex_match(error, message)) << error;
  }
}

TEST_F(NativeString, SortingIsStableAndOptional) {
  WindowEngine engine = Make();
  OcrString unsorted = Cell(10, 5, 20, 25);
  engine.RecognizeString(unsorted, line_.img, false, false);
  EXPECT_EQ(unsorted.cells[0].variants[0].value, 'x');
  OcrString sorted = Cell(10, 10, 20, 20);
  engine.RecognizeString(sorted, line_.img, true, false);
  // Confidences 10 (x), 10 (w), 100 (k): k first, then x before w.
  const std::vector<OcrVariant>& v = sorted.cells[0].variants;
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].value, 'k');
  EXPECT_EQ(v[1].value, 'x');
  EXPECT_EQ(v[2].value, 'w');
}

TEST_F(NativeString, ParallelRecognitionEqualsSerial) {
  WindowEngine engine = Make(R"(, "shifts": [[0, 0], [1, 1]])");
  OcrString serial;
  for (int i = 0; i < 12; ++i) {
    OcrCell cell;
    cell.quad = {{4 * i, i}, {4 * i + 5, i}, {4 * i + 5, i + 9}, {4 * i, i + 9}};
    serial.cells.push_back(cell);
  }
  OcrString parallel = serial;
  engine.RecognizeString(serial, line_.img, 1, 1, true, false);
  engine.RecognizeString(parallel, line_.img, 1, 1, true, true);
  ASSERT_EQ(serial.cells.size(), parallel.cells.size());
  for (std::size_t i = 0; i < serial.cells.size(); ++i) {
    ASSERT_EQ(serial.cells[i].variants.size(), parallel.cells[i].variants.size());
    for (std::size_t j = 0; j < serial.cells[i].variants.size(); ++j) {
      EXPECT_EQ(serial.cells[i].variants[j].value, parallel.cells[i].variants[j].value);
      EXPECT_EQ(serial.cells[i].variants[j].confidence, parallel.cells[i].variants[j].confidence);
      EXPECT_EQ(serial.cells[i].variants[j].score, parallel.cells[i].variants[j].score);
    }
  }
  OcrString empty;
  engine.windows.clear();
  engine.RecognizeString(empty, line_.img, false, true);
  engine.RecognizeString(empty, line_.img, false, false);
  EXPECT_TRUE(engine.windows.empty());
}

}  // namespace
}  // namespace qz::ocr
