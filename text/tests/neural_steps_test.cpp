// The network-driven parts: the "neural" deshearer and the chain's
// "nn_img_processing", on the tiny networks of tests/data/nn
// (make_nn_models.py: identity, and y = 1 - x), against the same functions
// evaluated here.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "common/json_document.h"
#include "piximg/record.h"
#include "text/deshearer_engine.h"
#include "text/image_preprocessing.h"
#include "text/text_components.h"

namespace qz::text {
namespace {

qz::arch::FilePath NetworkDir() {
  static const auto loader =
      std::make_shared<const qz::arch::RootedFileLoader>(std::string(QZ_MODULE_DIR) + "/tests/data");
  static const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  return qz::arch::FilePath(loader, "nn", storage, false, true);
}

std::string Applier(const char* model) {
  const std::string output = std::string(model) == "identity" ? "out" : "c";
  return std::string(R"({"nn_path": ")") + model + R"(/nn_info.json", "layers_map": {"inputs": ["input"], "outputs": [")" +
         output + R"("]}})";
}

// Every row alike: columns of values 3 x + 7.
void Stripes(piximg::ImageGuard& image, int width, int height) {
  ASSERT_EQ(piximg::SetupPrototype(*image, width, height, 1, TYP_UINT8), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) piximg::GetLine(*image, y)[x] = static_cast<std::uint8_t>((3 * x + 7) % 256);
}

TEST(NeuralDeshearer, TheShearIsTheMeanOfTheOutputRow) {
  qz::text::RegisterComponents();
  piximg::ImageGuard image;
  Stripes(image, 40, 16);
  for (const char* model : {"identity", "invert"}) {
    const qz::yajl::Document document(
        R"({"mclass": "DeshearerEngine", "type": "neural", "settings": {"layer_applier": )" + Applier(model) + "}}",
        "engine");
    const auto engine = qz::ocr::DeshearerEngine::CreateFromConfig(qz::yajl::Node(document), NetworkDir());
    EXPECT_EQ(engine->GetName(), "neural");
    double expected = 0.0;
    for (int x = 0; x < 40; ++x) {
      const double v = ((3 * x + 7) % 256) / 255.0;
      expected += std::string(model) == "identity" ? v : 1.0 - v;
    }
    expected /= 40.0;
    const qz::ocr::DeshearerResult result = engine->Process(*image, false);
    EXPECT_NEAR(result.shear, expected, 1e-5) << model;
    EXPECT_EQ(result.confidence, 1.0f);
    piximg::ImageGuard copy;
    ASSERT_EQ(engine->Normalize(*copy, *image, result), 0);
    EXPECT_EQ(piximg::GetLine(*copy, 3)[5], piximg::GetLine(*image, 3)[5]);
  }
  const qz::yajl::Document missing(R"({"mclass": "DeshearerEngine", "type": "neural", "settings": {}})", "engine");
  EXPECT_ANY_THROW(qz::ocr::DeshearerEngine::CreateFromConfig(qz::yajl::Node(missing), NetworkDir()));
}

TEST(NNImageProcessing, OutputTimes255OrInverted) {
  struct Case {
    const char* model;
    bool invert;
  };
  for (const Case& c : {Case{"invert", false}, Case{"identity", true}, Case{"identity", false}}) {
    const std::string config = R"({"processing_steps": [{"type": "nn_img_processing", "settings": {"layer_applier": )" +
                               Applier(c.model) + R"(, "invert_nn_out": )" + (c.invert ? "true" : "false") + "}}]}";
    const qz::yajl::Document document(config, "chain");
    const ImagePreprocessing chain(qz::yajl::Node(document), NetworkDir());
    ASSERT_EQ(chain.GetSteps().size(), 1u);
    EXPECT_EQ(chain.GetSteps()[0]->GetName(), "nn_img_processing");
    piximg::ImageGuard image, out;
    Stripes(image, 37, 19);
    ASSERT_EQ(piximg::ClonePrototype(*out, *image), 0);
    ImagePreprocessingData data;
    ASSERT_EQ(chain.Process(*out, *image, data, ""), 0) << c.model;
    const bool inverted = (std::string(c.model) == "invert") != c.invert;
    int worst = 0;
    for (int y = 0; y < 19; ++y)
      for (int x = 0; x < 37; ++x) {
        const int v = piximg::GetLine(*image, y)[x];
        worst = std::max(worst, std::abs(piximg::GetLine(*out, y)[x] - (inverted ? 255 - v : v)));
      }
    EXPECT_LE(worst, 1) << c.model << " " << c.invert;
  }
  // Half scale: the network sees 18 x 9 and the result is brought back.
  const qz::yajl::Document half(R"({"processing_steps": [{"type": "nn_img_processing", "settings": {"layer_applier": )" +
                                    Applier("identity") + R"(, "scale_x": 0.5, "scale_y": 0.5}}]})",
                                "chain");
  const ImagePreprocessing chain(qz::yajl::Node(half), NetworkDir());
  piximg::ImageGuard image, out;
  Stripes(image, 36, 18);
  ASSERT_EQ(piximg::ClonePrototype(*out, *image), 0);
  ImagePreprocessingData data;
  ASSERT_EQ(chain.Process(*out, *image, data, ""), 0);
  EXPECT_NEAR(piximg::GetLine(*out, 9)[20], piximg::GetLine(*image, 9)[20], 6);
}

}  // namespace
}  // namespace qz::text
