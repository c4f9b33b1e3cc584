// The descriptor engine: its network's grid means against NumPy's, the mean
// over shifted windows, the lazily loaded interpreter, and refused cells.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "nn/ocrengine/cell_descriptor.h"
#include "nn/ocrengine/ocr_engine_descr.h"
#include "nn/ocrengine/tests/engine_support.h"

namespace qz::ocr {
namespace {

using testing::Bundle;
using testing::ErrorOf;
using testing::Image;
using testing::MakeImage;
using testing::Node;

const char kRecognizer[] =
    R"("recognizer": {"nn_path": "descr/nn_info.json", "layers_map": {"inputs": ["input"], "outputs": ["grid"]}})";

// line_descr.expected: 16 descriptor values, "|", then (code confidence
// score) per variant.
struct ExpectedCell {
  std::vector<float> descriptor;
  std::vector<OcrVariant> variants;
};

std::vector<ExpectedCell> ReadExpected() {
  std::vector<ExpectedCell> cells;
  for (const std::string& line : testing::ReadLines(testing::Fixture("line_descr.expected"))) {
    std::istringstream in(line);
    ExpectedCell cell;
    std::string word;
    while (in >> word && word != "|") cell.descriptor.push_back(std::stof(word));
    OcrVariant v;
    while (in >> v.value >> v.confidence >> v.score) cell.variants.push_back(v);
    cells.push_back(cell);
  }
  return cells;
}

// The 4 x 4 means of a 16 x 16 region of an 8-bit image, / 255.
std::vector<float> BlockMeans(const PixImg& image, int x0, int y0) {
  std::vector<float> means;
  for (int by = 0; by < 4; ++by) {
    for (int bx = 0; bx < 4; ++bx) {
      double sum = 0.0;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) sum += piximg::GetLine(image, y0 + 4 * by + y)[x0 + 4 * bx + x] * (1.0 / 255.0);
      means.push_back(static_cast<float>(sum / 16.0));
    }
  }
  return means;
}

class DescrEngine : public ::testing::Test {
 protected:
  std::unique_ptr<OcrEngineDescr> Make(const std::string& extra = "", bool lazy = false) const {
    return std::make_unique<OcrEngineDescr>(Node(std::string("{") + kRecognizer + extra + "}").root,
                                            bundle_.Fixtures(lazy));
  }

  Bundle bundle_;
};

TEST_F(DescrEngine, StringsAverageShiftedWindowsAndInterpretOnce) {
  const std::unique_ptr<OcrEngine> engine = OcrEngine::Create(bundle_.Fixtures() / "descr.json");
  Image line;
  testing::LoadPng("line_descr.png", line);
  const testing::BoxedLine boxes = testing::ReadBoxes("line_descr.boxes");
  const std::vector<ExpectedCell> expected = ReadExpected();
  ASSERT_EQ(expected.size(), boxes.text.size());
  for (const bool parallel : {false, true}) {
    OcrString str = boxes.cells;
    for (OcrCell& cell : str.cells) cell.confidence = 0.5f;
    engine->RecognizeString(str, line.img, false, parallel);
    ASSERT_EQ(str.cells.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const OcrCell& cell = str.cells[i];
      const std::vector<float> descriptor = GetCellDescriptor(cell);
      ASSERT_EQ(descriptor.size(), 16u);
      for (std::size_t k = 0; k < 16; ++k) EXPECT_NEAR(descriptor[k], expected[i].descriptor[k], 1e-6) << i;
      ASSERT_EQ(cell.variants.size(), expected[i].variants.size()) << i;
      for (std::size_t j = 0; j < cell.variants.size(); ++j) {
        EXPECT_EQ(cell.variants[j].value, expected[i].variants[j].value) << i;
        EXPECT_NEAR(cell.variants[j].confidence, expected[i].variants[j].confidence, 1e-5) << i;
        EXPECT_NEAR(cell.variants[j].score, expected[i].variants[j].score, 1e-5) << i;
      }
      EXPECT_EQ(cell.confidence, 1.0f);
      EXPECT_EQ(cell.quad.a.x, boxes.cells.cells[i].quad.a.x);
      EXPECT_EQ(cell.quad.c.y, boxes.cells.cells[i].quad.c.y);
    }
  }
}

TEST_F(DescrEngine, TheNetworkGivesGridMeansRowByRow) {
  const auto engine = Make();
  Image cell;
  MakeImage(cell, 16, 16, 1, [](int x, int y, int) { return (7 * x + 13 * y) % 256; });
  Image output;
  engine->RecognizeCell(output.img, cell.img);
  ASSERT_EQ(output.img.width, 4);
  ASSERT_EQ(output.img.height, 4);
  ASSERT_EQ(output.img.channels, 1);
  const std::vector<float> expected = BlockMeans(cell.img, 0, 0);
  const std::vector<float> descriptor = engine->ComputeDescriptor(cell.img);
  ASSERT_EQ(descriptor.size(), 16u);
  for (std::size_t k = 0; k < 16; ++k) EXPECT_NEAR(descriptor[k], expected[k], 1e-6) << k;
  // A three-channel cell is averaged to grey first.
  Image colour;
  MakeImage(colour, 16, 16, 3, [](int x, int y, int) { return (7 * x + 13 * y) % 256; });
  EXPECT_EQ(engine->ComputeDescriptor(colour.img), descriptor);
}

// A cell narrower than the network's input is enlarged to it by the nearest
// sample: 8 columns to 16 repeat each column twice.
TEST_F(DescrEngine, SmallCellsAreResampledUpToTheInput) {
  const auto engine = Make();
  const auto value = [](int x, int y) { return (29 * x + 11 * y) % 256; };
  Image narrow;
  MakeImage(narrow, 8, 16, 1, [&](int x, int y, int) { return value(x, y); });
  Image doubled;
  MakeImage(doubled, 16, 16, 1, [&](int x, int y, int) { return value(x / 2, y); });
  const std::vector<float> expected = BlockMeans(doubled.img, 0, 0);
  const std::vector<float> descriptor = engine->ComputeDescriptor(narrow.img);
  ASSERT_EQ(descriptor.size(), 16u);
  for (std::size_t k = 0; k < 16; ++k) EXPECT_NEAR(descriptor[k], expected[k], 1e-6) << k;
  EXPECT_EQ(descriptor, engine->ComputeDescriptor(doubled.img));
}

TEST_F(DescrEngine, TheInterpreterLoadsOnFirstUse) {
  const auto engine = Make(R"(, "interpreter": "interpreter_l2.json")", true);
  const std::size_t stored = bundle_.storage->Size();
  Image cell;
  MakeImage(cell, 16, 16, 1, [](int x, int, int) { return 16 * x; });
  const OcrCell result = engine->RecognizeCell(cell.img, false);
  EXPECT_EQ(bundle_.storage->Size(), stored + 1);
  EXPECT_FALSE(result.variants.empty());
  EXPECT_EQ(result.quad.c.x, 16);
  EXPECT_EQ(GetCellDescriptor(result).size(), 16u);
  // Not lazy: obtained at construction.
  const auto eager = Make(R"(, "interpreter": "interpreter_l1.json")");
  EXPECT_EQ(bundle_.storage->Size(), stored + 2);
}

TEST_F(DescrEngine, WithoutAnInterpreterOnlyDescriptorsAreComputed) {
  const auto engine = Make();
  Image cell;
  MakeImage(cell, 16, 16, 1, [](int x, int, int) { return x; });
  EXPECT_EQ(engine->ComputeDescriptor(cell.img).size(), 16u);
  const std::string error = ErrorOf([&] { engine->RecognizeCell(cell.img, false); });
  EXPECT_NE(error.find("init function is not set"), std::string::npos) << error;
  OcrString empty;
  EXPECT_EQ(ErrorOf([&] { engine->RecognizeString(empty, cell.img, false, false); }), error);
  Image log;
  engine->LogCellImage(log.img, cell.img);
  EXPECT_EQ(log.img.width, 16);
}

TEST_F(DescrEngine, SmallCellsAreEnlargedByOneFactor) {
  Image cell;
  MakeImage(cell, 10, 40, 1, [](int x, int, int) { return x; });
  for (const char* settings : {R"(, "min_width": 32)", R"(, "min_width": 32, "min_height": 20)"}) {
    Image log;
    Make(settings)->LogCellImage(log.img, cell.img);
    EXPECT_EQ(log.img.width, 32) << settings;
    EXPECT_EQ(log.img.height, 128) << settings;
  }
}

TEST_F(DescrEngine, RefusedCellsAndWindows) {
  const auto engine = Make(R"(, "interpreter": "interpreter_l2.json")");
  Image real;
  MakeImage(real, 16, 16, 1, [](int, int, int) { return 0; }, TYP_REAL32);
  EXPECT_EQ(ErrorOf([&] { engine->ComputeDescriptor(real.img); }), "Failed to copy image");
  Image log;
  EXPECT_EQ(ErrorOf([&] { engine->LogCellImage(log.img, real.img); }), "Input image for cell recognition is invalid\n");
  Image four;
  MakeImage(four, 16, 16, 4, [](int, int, int) { return 0; });
  EXPECT_EQ(ErrorOf([&] { engine->ComputeDescriptor(four.img); }),
            "Not implemented for image channels and feature extractor");
  Image line;
  MakeImage(line, 40, 16, 1, [](int x, int, int) { return x; });
  OcrString str;
  str.cells.resize(1);
  str.cells[0].quad = {{20, 0}, {36, 0}, {36, 16}, {20, 16}};
  const std::regex region(
      R"(Call of \[piximg::GetRegion\(region, image_, rect\.x, rect\.y, rect\.width, rect\.height\)\] from \[.*DescrRangeRecognizer::operator\(\).*\] failed with error CONTRACT_VIOLATION)");
  // A shift that moves the window off the image.
  const auto shifted = Make(R"(, "interpreter": "interpreter_l2.json", "shifts": [[0, 0], [20, 0]])");
  const std::string error = ErrorOf([&] { shifted->RecognizeString(str, line.img, false, false); });
  EXPECT_TRUE(std::regex_match(error, region)) << error;
  EXPECT_TRUE(std::regex_match(ErrorOf([&] { Make(R"(, "shifts": [])"); }),
                               std::regex(R"(OcrEngineDedIrevev::Create: .*: shifts must not be empty)")));
  EXPECT_TRUE(std::regex_match(ErrorOf([&] { Make(R"(, "shifts": [[1]])"); }),
                               std::regex(R"(OcrEngineDedIrevev::Create: .*: each shift must have length = 2)")));
}

}  // namespace
}  // namespace qz::ocr
