// The bundle's OCR-B character model (data/make_ocrb_model.py): its logits
// against PyTorch's on the committed prepared cells, and the segmenting MRZ
// engine with the bundle's settings file reading held-out synthetic MRZs
// (tests/data/make_mrz_zones.py) through the "native" OCR engine.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "common/json_document.h"
#include "id/engine_components.h"
#include "mrz/mrz_lines.h"
#include "nn/laapl/layer_applier.h"
#include "piximg/record.h"
#include "piximgio/image_file_io.h"
#include "recognizer/mrz_engine/mrz_internal_engine.h"
#include "recognizer/mrz_engine/testing/sample_bundle.h"

namespace {

const std::filesystem::path kRoot(QZ_SOURCE_DIR);
const std::filesystem::path kData = kRoot / "recognizer/mrz_engine/tests/data";
constexpr int kInW = 20, kInH = 24, kClasses = 37;

std::vector<float> ReadFloats(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

qz::arch::FilePath BundlePath(const std::string& path) { return tolvex_internal::testing::SampleBundlePath(path); }

TEST(OcrbModelTest, LogitsMatchPyTorch) {
  const std::vector<float> inputs = ReadFloats(kData / "ocrb_model.inputs.f32");
  const std::vector<float> logits = ReadFloats(kData / "ocrb_model.logits.f32");
  const std::size_t n = logits.size() / kClasses;
  ASSERT_GT(n, 0u);
  ASSERT_EQ(inputs.size(), n * kInW * kInH);
  // Cells are applied at the model's own size, as the OCR engine applies
  // them: 20 x 24 is off the input-size grid (18 + 4k by 22 + 4k; the
  // strided convolution drops its right padding column at 20), which would
  // mirror the cell to 22 x 26.
  const qz::yajl::Document config(
      R"({"nn_path": "ocrb_mrz.zip", "standartize_img": false, "layers_map": {"inputs": ["input"], "outputs": ["fc"]}})",
      "model");
  qz::laapl::LayerApplier applier;
  ASSERT_EQ(applier.Configure(qz::yajl::Node(config), BundlePath("engines/mrz/ocr")), 0);
  ASSERT_EQ(applier.GetInputImgWidth(), kInW);
  ASSERT_EQ(applier.GetInputImgHeight(), kInH);
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<float> cell(inputs.begin() + i * kInW * kInH, inputs.begin() + (i + 1) * kInW * kInH);
    PixImg src{};
    ASSERT_EQ(piximg::WrapSolidBuffer<real32_t>(src, cell.data(), kInW, kInH, 1), 0);
    PixImg out{};
    ASSERT_EQ(applier.ApplyParallelNNT(0, out, src, nullptr, true, nullptr, false), 0);
    ASSERT_EQ(out.channels, kClasses);
    ASSERT_EQ(out.width, 1);
    const float* scores = piximg::GetLine<float>(out, 0);
    for (int k = 0; k < kClasses; ++k) EXPECT_NEAR(scores[k], logits[i * kClasses + k], 1e-4) << i << "," << k;
    piximg::FreeImage(out);
  }
}

struct Tally {
  int chars = 0, right_chars = 0, lines = 0, right_lines = 0;
};

TEST(OcrbModelTest, EngineReadsHeldOutMrzs) {
  qz::id::RegisterEngineComponents();
  const tolvex_internal::MrzInternalEngine engine(BundlePath("engines/mrz/mrz_internal_engine.json"));
  std::ifstream list(kData / "heldout.txt");
  std::string row;
  Tally tally;
  int zones = 0, found = 0;
  while (std::getline(list, row)) {
    std::istringstream fields(row);
    std::string file, line;
    fields >> file;
    std::vector<std::string> truth;
    while (fields >> line) truth.push_back(line);
    PixImg image{};
    const std::string path = (kData / file).string();
    ASSERT_EQ(piximgio::ReadFilePrototype(&image, path.c_str(), 0), 0);
    ASSERT_EQ(piximg::AllocImage(image, 16), 0);
    ASSERT_EQ(piximgio::LoadFile(&image, path.c_str(), 0), 0);
    auto zone = qz::utils::ImageOverlaysContainer::Create();
    ASSERT_EQ(zone->AddImageOverlay<std::uint8_t>(image, qz::utils::OverlayType::GRAYSCALE), 0);
    piximg::FreeImage(image);
    auto preprocessed = qz::utils::ImageOverlaysContainer::Create();
    bool was_found = false;
    MinQuad2d quad{};
    const auto result = engine.ProcessImage(zone, preprocessed, was_found, quad, {"mrz.mrp", "mrz.td2", "mrz.td1"},
                                            "mrz", false, false, nullptr, false, false);
    ++zones;
    const std::string prefix = truth.size() == 2 ? "mrz2_line" : "mrz3_line";
    if (result.count(prefix + "1")) ++found;
    for (std::size_t l = 0; l < truth.size(); ++l) {
      const auto it = result.find(prefix + std::to_string(l + 1));
      const std::string read = it == result.end() ? "" : qz::ocr::OcrString::GetBestString(it->second.GetOcrField().value);
      tally.chars += static_cast<int>(truth[l].size());
      for (std::size_t c = 0; c < truth[l].size() && c < read.size(); ++c) tally.right_chars += read[c] == truth[l][c];
      ++tally.lines;
      tally.right_lines += read == truth[l];
      if (read != truth[l]) std::printf("%s line %zu\n  read  %s\n  truth %s\n", file.c_str(), l, read.c_str(), truth[l].c_str());
    }
  }
  std::printf("held-out MRZs: %d of %d found; characters %d/%d right; lines %d/%d right\n", found, zones,
              tally.right_chars, tally.chars, tally.right_lines, tally.lines);
  EXPECT_GE(tally.right_chars, 0.99 * tally.chars);
}

}  // namespace
