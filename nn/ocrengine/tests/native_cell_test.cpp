// The native engine on one cell: configuration errors, the preparation
// (enlargement and the three contrast stretches), the recognition of OCR-B
// cells against PyTorch's scores of the same network, and refused cells.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "nn/ocrengine/ocr_engine_dedirevev.h"
#include "nn/ocrengine/tests/engine_support.h"
#include "piximg/record.h"

namespace qz::ocr {
namespace {

using testing::Bundle;
using testing::ErrorOf;
using testing::Image;
using testing::MakeImage;
using testing::Node;

const char kRecognizer[] =
    R"("recognizer": {"nn_path": "glyphs/nn_info.json", "layers_map": {"inputs": ["input"], "outputs": ["fc"]}})";

class NativeCell : public ::testing::Test {
 protected:
  std::unique_ptr<OcrEngineDedIrevev> Make(const std::string& extra = "") const {
    return std::make_unique<OcrEngineDedIrevev>(Node(std::string("{") + kRecognizer + extra + "}").root,
                                                bundle_.Fixtures());
  }
  // The prepared cell (an empty image when nothing was done).
  static bool Prepare(const OcrEngineDedIrevev& engine, const PixImg& cell, Image& out) {
    return engine.PrepareCellImage(out.img, cell);
  }

  Bundle bundle_;
};

TEST_F(NativeCell, ShiftsSettingsAreChecked) {
  const std::regex empty(R"(OcrEngineDedIrevev::Create: .*shifts.*: shifts must not be empty)");
  const std::regex length(R"(OcrEngineDedIrevev::Create: .*shifts.*: each shift must have length = 2)");
  EXPECT_TRUE(std::regex_match(ErrorOf([&] { Make(R"(, "shifts": [])"); }), empty));
  EXPECT_TRUE(std::regex_match(ErrorOf([&] { Make(R"(, "shifts": [[1, 2, 3]])"); }), length));
  EXPECT_TRUE(std::regex_match(ErrorOf([&] { Make(R"(, "shifts": [[0, 0], [1]])"); }), length));
  EXPECT_EQ(ErrorOf([&] { Make(R"(, "min_width": "wide")"); }).find("node not an int") != std::string::npos, true);
}

TEST_F(NativeCell, OnlyNetworkArchivesAreAccepted) {
  const Node node(R"({"recognizer": {"nn_path": "../charrec/digits.pb"}})");
  const std::string error = ErrorOf([&] { OcrEngineDedIrevev(node.root, bundle_.Fixtures()); });
  EXPECT_EQ(error.rfind("OcrEngineDedIrevev::Create: ", 0), 0u) << error;
  EXPECT_NE(error.find("not a .pb recognizer"), std::string::npos) << error;
}

TEST_F(NativeCell, NetworksThatCannotServeAreRefused) {
  const auto recognizer = [](const char* folder) {
    return std::string(R"({"recognizer": {"nn_path": ")") + folder +
           R"(/nn_info.json", "layers_map": {"inputs": ["input"], "outputs": ["out"]}}})";
  };
  // Four output values for an alphabet of five codes.
  const OcrEngineDedIrevev engine(Node(recognizer("short_output")).root, bundle_.Fixtures());
  Image cell;
  MakeImage(cell, 2, 2, 1, [](int x, int, int) { return 100 * x; });
  const std::string error = ErrorOf([&] { engine.RecognizeCell(cell.img, false); });
  EXPECT_NE(error.find("fewer than the 5 codes of its alphabet"), std::string::npos) << error;
  const std::string empty = ErrorOf([&] { OcrEngineDedIrevev(Node(recognizer("empty_input")).root, bundle_.Fixtures()); });
  EXPECT_EQ(empty, "OcrEngineDedIrevev::Create: [test][recognizer]: the network's input must have a positive size");
}

TEST_F(NativeCell, SmallCellsAreEnlargedByOneFactor) {
  Image cell;
  MakeImage(cell, 10, 12, 1, [](int x, int, int) { return 60 + x; });
  const struct {
    const char* settings;
    int width, height;
  } cases[] = {{R"(, "min_width": 20)", 20, 24}, {R"(, "min_width": 20, "min_height": 30)", 25, 30},
               {R"(, "min_height": 30, "min_width": 12)", 25, 30}, {R"(, "min_height": 6)", 0, 0}};
  for (const auto& c : cases) {
    const auto engine = Make(std::string(c.settings) + R"(, "autocontrast": false)");
    Image out;
    EXPECT_EQ(Prepare(*engine, cell.img, out), c.width != 0) << c.settings;
    EXPECT_EQ(out.img.width, c.width) << c.settings;
    EXPECT_EQ(out.img.height, c.height) << c.settings;
  }
  // Enlargement takes the nearest source pixel: 10 columns doubled.
  const auto engine = Make(R"(, "min_width": 20, "autocontrast": false)");
  Image out;
  ASSERT_TRUE(Prepare(*engine, cell.img, out));
  for (int x = 0; x < 20; ++x) EXPECT_EQ(piximg::GetLine(out.img, 7)[x], 60 + x / 2) << x;
}

TEST_F(NativeCell, TheDefaultStretchMapsTheSampleRangeTo0And255) {
  Image cell;
  MakeImage(cell, 17, 10, 1, [](int x, int y, int) { return 40 + 10 * ((x + y) % 17); });
  const auto engine = Make();
  Image out;
  ASSERT_TRUE(Prepare(*engine, cell.img, out));
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 17; ++x) {
      const int v = 40 + 10 * ((x + y) % 17);
      EXPECT_EQ(piximg::GetLine(out.img, y)[x], static_cast<int>(std::lround(255.0 * (v - 40) / 160.0))) << v;
    }
  }
}

TEST_F(NativeCell, AFlatCellPassesUnchanged) {
  Image cell;
  MakeImage(cell, 8, 9, 1, [](int, int, int) { return 77; });
  const auto engine = Make();
  Image out;
  ASSERT_TRUE(Prepare(*engine, cell.img, out));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(piximg::GetLine(out.img, y)[x], 77);
  // The whole recognition of a blank cell runs.
  EXPECT_EQ(engine->RecognizeCell(cell.img, false).variants.size(), engine->GetAlphabet().size());
}

TEST_F(NativeCell, TheThresholdedStretch) {
  Image ramp;
  MakeImage(ramp, 16, 16, 1, [](int x, int y, int) { return 16 * y + x; });
  // Saturations 0 and 0: black level 0, range 256, gain 255/256.
  const auto zero = Make(R"(, "satur_black": 0, "satur_white": 0, "max_stretch": 2)");
  Image out;
  ASSERT_TRUE(Prepare(*zero, ramp.img, out));
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(piximg::GetLine(out.img, v / 16)[v % 16], static_cast<int>(std::lround(v * 255.0 / 256.0))) << v;
  }
  // One colour, 10 % at each end: the levels cross at 100.9 and 100.1, a
  // one-level step at 100.5; with max_stretch 1 the black level maps to
  // 100.5, so 100 becomes 154.5 * 100 + 100.5 - 100.5 * 154.5 = 23.25.
  Image flat;
  MakeImage(flat, 10, 10, 1, [](int, int, int) { return 100; });
  const auto step = Make(R"(, "satur_black": 0.1, "satur_white": 0.1, "max_stretch": 1)");
  Image stepped;
  ASSERT_TRUE(Prepare(*step, flat.img, stepped));
  EXPECT_EQ(piximg::GetLine(stepped.img, 4)[4], 23);
  // A black level lifted by a max_stretch of 0 has no finite transform.
  const auto lifted = Make(R"(, "satur_black": 0.1, "satur_white": 0.1, "max_stretch": 0)");
  Image refused;
  EXPECT_EQ(ErrorOf([&] { Prepare(*lifted, ramp.img, refused); }), "Failed to perform AutoContrastImageThresh");
  // The image core's quantile stretch for a negative max_stretch.
  const auto quantile = Make(R"(, "satur_black": 0, "satur_white": 0)");
  Image stretched;
  ASSERT_TRUE(Prepare(*quantile, ramp.img, stretched));
  EXPECT_EQ(piximg::GetLine(stretched.img, 0)[0], 0);
  EXPECT_EQ(piximg::GetLine(stretched.img, 15)[15], 255);
}

TEST_F(NativeCell, FloatCellsAndFailedPreparations) {
  Image real;
  MakeImage(real, 10, 12, 1, [](int, int, int) { return 0; }, TYP_REAL32);
  Image out;
  EXPECT_EQ(ErrorOf([&] { Prepare(*Make(R"(, "min_width": 20)"), real.img, out); }), "Failed to scale image");
  EXPECT_EQ(ErrorOf([&] { Prepare(*Make(), real.img, out); }), "Failed to get image value bounds");
  EXPECT_EQ(ErrorOf([&] { Make()->RecognizeCell(real.img, false); }), "Failed to get image value bounds");
  // Without a stretch a float cell is recognised as it is.
  EXPECT_EQ(Make(R"(, "autocontrast": false)")->RecognizeCell(real.img, false).variants.size(), 37u);
  Image ramp;
  MakeImage(ramp, 10, 12, 1, [](int x, int, int) { return x; });
  EXPECT_EQ(ErrorOf([&] { Prepare(*Make(R"(, "satur_black": 1.5, "satur_white": 0, "max_stretch": 1)"), ramp.img, out); }),
            "Failed to perform AutoContrastImageThresh");
}

TEST_F(NativeCell, RefusedCells) {
  const auto engine = Make();
  Image empty;
  EXPECT_EQ(ErrorOf([&] { engine->RecognizeCell(empty.img, false); }),
            "Input image for cell recognition is invalid (RecognizeCell - not allocated)");
  Image four;
  MakeImage(four, 8, 8, 4, [](int, int, int) { return 1; });
  EXPECT_EQ(ErrorOf([&] { engine->RecognizeCell(four.img, false); }),
            "Not implemented for image channels and feature extractor");
  Image wide;
  MakeImage(wide, 8, 8, 1, [](int, int, int) { return 1; }, TYP_UINT16);
  EXPECT_EQ(ErrorOf([&] { engine->RecognizeCell(wide.img, false); }),
            "Not implemented for images of non real32 or uint8 type");
  PixImg log{};
  EXPECT_EQ(ErrorOf([&] { engine->LogCellImage(log, empty.img); }),
            "Input image for cell recognition is invalid (LogCellImage - not allocated)");
  Image colour;
  MakeImage(colour, 8, 8, 3, [](int, int, int) { return 1; });
  EXPECT_EQ(ErrorOf([&] { engine->LogCellImage(log, colour.img); }),
            "Input image for cell recognition is invalid (LogCellImage - does not fit)");
  // A log image that already holds pixels: the prototype call fails.
  Image grey;
  MakeImage(grey, 8, 8, 1, [](int x, int, int) { return x; });
  Image held;
  MakeImage(held, 2, 2, 1, [](int, int, int) { return 0; });
  const std::regex clone(
      R"(Call of \[piximg::ClonePrototype\(log_image, cur_image\)\] from \[.*OcrEngineDedIrevev::LogCellImage.*:[0-9]+\] failed with error CONTRACT_VIOLATION)");
  const std::string error = ErrorOf([&] { engine->LogCellImage(held.img, grey.img); });
  EXPECT_TRUE(std::regex_match(error, clone)) << error;
}

TEST_F(NativeCell, TheLogImageIsThePreparedCell) {
  Image cell;
  MakeImage(cell, 10, 12, 1, [](int x, int, int) { return 50 + 10 * x; });
  const auto engine = Make(R"(, "min_width": 20)");
  Image log;
  engine->LogCellImage(log.img, cell.img);
  ASSERT_EQ(log.img.width, 20);
  ASSERT_EQ(log.img.height, 24);
  EXPECT_EQ(piximg::GetLine(log.img, 3)[0], 0);
  EXPECT_EQ(piximg::GetLine(log.img, 3)[19], 255);
}

// Cells of the network's input size: the engine resamples nothing, so its
// scores are those PyTorch computed on the stretched cells, and its
// confidences their fast-exponent softmax (computed in NumPy).
TEST_F(NativeCell, OcrbCellsGivePyTorchsScores) {
  const auto engine = Make();
  ASSERT_EQ(engine->GetInputWidth(), 16);
  ASSERT_EQ(engine->GetInputHeight(), 20);
  const std::vector<std::uint16_t>& alphabet = engine->GetAlphabet();
  ASSERT_EQ(alphabet.size(), 37u);
  Image line;
  testing::LoadPng("line_exact.png", line);
  const testing::BoxedLine boxes = testing::ReadBoxes("line_exact.boxes");
  const std::vector<float> scores = testing::ReadArray<float>(testing::Fixture("line_exact.scores.f32"));
  const std::vector<float> confidences = testing::ReadArray<float>(testing::Fixture("line_exact.confidences.f32"));
  ASSERT_EQ(scores.size(), 37u * 37u);
  for (std::size_t i = 0; i < boxes.cells.cells.size(); ++i) {
    const qz::quad2<std::int32_t>& q = boxes.cells.cells[i].quad;
    PixImg region{};
    ASSERT_EQ(piximg::GetRegion(region, line.img, q.a.x, q.a.y, q.b.x - q.a.x, q.c.y - q.a.y), 0);
    const OcrCell cell = engine->RecognizeCell(region, false);
    ASSERT_EQ(cell.variants.size(), alphabet.size());
    EXPECT_EQ(cell.quad.c.x, 16);
    EXPECT_EQ(cell.quad.c.y, 20);
    EXPECT_EQ(cell.confidence, 1.0f);
    std::size_t best = 0;
    for (std::size_t j = 0; j < alphabet.size(); ++j) {
      EXPECT_EQ(cell.variants[j].value, alphabet[j]);
      EXPECT_NEAR(cell.variants[j].score, scores[i * 37 + j], 1e-5) << i << " " << j;
      EXPECT_NEAR(cell.variants[j].confidence, confidences[i * 37 + j], 1e-5) << i << " " << j;
      if (cell.variants[j].confidence > cell.variants[best].confidence) best = j;
    }
    EXPECT_EQ(alphabet[best], static_cast<std::uint16_t>(boxes.text[i])) << i;
  }
}

// A blurred MRZ line whose cells are larger than the network's input, read
// through the engine's configuration file: every cell's best variant is its
// character, in serial and parallel runs alike, and a three-channel copy of
// the line reads the same.
TEST_F(NativeCell, AnMrzLineIsRead) {
  const std::unique_ptr<OcrEngine> engine = OcrEngine::Create(bundle_.Fixtures() / "native.json");
  Image line;
  testing::LoadPng("line_mrz.png", line);
  const testing::BoxedLine boxes = testing::ReadBoxes("line_mrz.boxes");
  OcrString serial = boxes.cells;
  OcrString parallel = boxes.cells;
  engine->RecognizeString(serial, line.img, true, false);
  engine->RecognizeString(parallel, line.img, true, true);
  ASSERT_EQ(serial.cells.size(), boxes.text.size());
  std::string read;
  for (std::size_t i = 0; i < serial.cells.size(); ++i) {
    const OcrCell& cell = serial.cells[i];
    ASSERT_EQ(cell.variants.size(), 37u);
    read += static_cast<char>(cell.variants[0].value);
    for (std::size_t j = 1; j < cell.variants.size(); ++j) {
      EXPECT_GE(cell.variants[j - 1].confidence, cell.variants[j].confidence);
    }
    EXPECT_EQ(cell.quad.a.x, boxes.cells.cells[i].quad.a.x);
    EXPECT_EQ(cell.quad.c.y, boxes.cells.cells[i].quad.c.y);
    for (std::size_t j = 0; j < cell.variants.size(); ++j) {
      EXPECT_EQ(cell.variants[j].value, parallel.cells[i].variants[j].value);
      EXPECT_EQ(cell.variants[j].confidence, parallel.cells[i].variants[j].confidence);
      EXPECT_EQ(cell.variants[j].score, parallel.cells[i].variants[j].score);
    }
  }
  EXPECT_EQ(read, boxes.text);

  Image colour;
  MakeImage(colour, line.img.width, line.img.height, 3,
            [&](int x, int y, int) { return piximg::GetLine(line.img, y)[x]; });
  OcrString coloured = boxes.cells;
  engine->RecognizeString(coloured, colour.img, true, true);
  for (std::size_t i = 0; i < coloured.cells.size(); ++i) {
    EXPECT_EQ(coloured.cells[i].variants[0].value, serial.cells[i].variants[0].value);
    EXPECT_EQ(coloured.cells[i].variants[0].score, serial.cells[i].variants[0].score);
  }
}

}  // namespace
}  // namespace qz::ocr
