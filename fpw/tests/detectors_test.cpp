// The neural field classifiers "script_detector" and "upside_down_detector"
// and their network input, against tiny networks evaluated by PyTorch on the
// input prepared in NumPy (nn/testdata/make_models.py, detector_models).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "common/image_utils.h"
#include "common/testing/float_file.h"
#include "fpw/detectors/script_detector_field_processor.h"
#include "fpw/document_field.h"
#include "fpw/detectors/upside_down_detector_field_processor.h"
#include "fpw/network_field_input.h"
#include "fpw/tests/test_support.h"
#include "piximg/copy.h"
#include "piximg/record.h"

namespace qz::fpw {
namespace {

using testing::ErrorOf;
using testing::Json;

const std::string kDetectors = std::string(QZ_SOURCE_DIR) + "/nn/testdata/detectors/";

std::vector<float> ReadFloats(const std::string& name) {
  return qz::common::testing::ReadFloatFile(kDetectors + name);
}

// The samples of a REAL32 image, row after row.
std::vector<float> Samples(const PixImg& image) {
  std::vector<float> values;
  for (int y = 0; y < image.height; ++y) {
    const float* row = piximg::GetLine<const float>(image, y);
    values.insert(values.end(), row, row + static_cast<std::ptrdiff_t>(image.width) * image.channels);
  }
  return values;
}

void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance,
                const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " at " << i;
}

struct Fixture {
  Fixture() : storage(std::make_shared<qz::arch::ComponentStorage>()) { testing::RegisterAll(); }
  qz::arch::FilePath Folder() const {
    return qz::arch::FilePath(std::make_shared<const qz::arch::RootedFileLoader>(kDetectors), "", storage, false, true);
  }
  // A detector of that key on the network in that folder, with extra settings.
  std::unique_ptr<FieldProcessingWorkflow> Make(const std::string& type, const std::string& network,
                                                const std::string& extra = "") const {
    std::string settings = network.empty() ? "{" + extra + "}"
                                           : R"({"layer_applier": {"nn_path": ")" + network +
                                                 R"(/nn_info.json", "standartize_img": false, "layers_map": {"inputs": ["input"], "outputs": [")" +
                                                 (network == "script" ? "out" : "c") + R"("]}})" +
                                                 (extra.empty() ? "" : ", " + extra) + "}";
    const Json json(R"({"mclass": "FieldProcessingWorkflow", "type": ")" + type + R"(", "settings": )" + settings + "}");
    return qz::arch::CreateFromConfig<FieldProcessingWorkflow>(json.root, Folder());
  }
  std::shared_ptr<qz::arch::ComponentStorage> storage;
};

// A field whose images hold the PNG (or the given image) as working overlay.
PhysicalField Field(const std::string& png) {
  PhysicalField field(PhysicalField::kTextField, "tpl", qz::ocr::OcrField(qz::ocr::OcrString("A"), {}), {});
  piximg::ImageGuard image;
  EXPECT_EQ(qz::utils::LoadImage(*image, (kDetectors + png + ".png").c_str()), 0);
  EXPECT_EQ(field.GetImage()->AddWorkingOverlay<std::uint8_t>(*image, true), 0);
  return field;
}

std::string ProcessOnce(const FieldProcessingWorkflow& workflow, PhysicalField& field) {
  const std::unique_ptr<DocumentField> none;
  auto session = workflow.SpawnSession(std::make_shared<SessionOptions>());
  return ErrorOf([&] { session->ProcessField(field, none, PixImg{}, nullptr); });
}

const char* const kFields[] = {"rgb_60x40", "grey_9x10", "narrow_1x12"};

TEST(ClassifierInput, GreyScaledAndMirroredAsInNumPy) {
  // The narrow field is thinner than the margin: mirror image, then zeros.
  for (const char* name : kFields) {
    piximg::ImageGuard image, scaled, extended;
    ASSERT_EQ(qz::utils::LoadImage(*image, (kDetectors + name + ".png").c_str()), 0);
    PrepareClassifierInput(*scaled, *image, 16);
    AddMirroredMargins(*extended, *scaled, 2);
    EXPECT_EQ(extended->width, image->width + 4);
    EXPECT_EQ(extended->height, 16);
    ExpectNear(Samples(*extended), ReadFloats(std::string(name) + ".input.f32"), 1e-6f, name);
  }
}

TEST(ClassifierInput, MarginsOfZeroAddNothing) {
  piximg::ImageGuard image, scaled, extended;
  ASSERT_EQ(qz::utils::LoadImage(*image, (kDetectors + "grey_9x10.png").c_str()), 0);
  PrepareClassifierInput(*scaled, *image, 7);
  AddMirroredMargins(*extended, *scaled, 0);
  EXPECT_EQ(Samples(*extended), Samples(*scaled));
  EXPECT_TRUE(std::isnan(ScriptScore(PixImg{})));
}

TEST(Detectors, NetworkOutputsMatchPyTorch) {
  const Fixture fixture;
  for (const char* name : kFields) {
    for (const char* network : {"script", "updown"}) {
      const auto workflow = fixture.Make("script_detector", network);
      const auto& applier = dynamic_cast<const NeuralFieldClassifier&>(*workflow).GetLayerApplier();
      EXPECT_EQ(applier->GetInputImgHeight(), 16);
      EXPECT_EQ(applier->GetInputPadding(0).x, 2);
      piximg::ImageGuard input, dst;
      const std::vector<float> prepared = ReadFloats(std::string(name) + ".input.f32");
      ASSERT_EQ(piximg::SetupPrototype(*input, static_cast<int>(prepared.size() / 16), 16, 1, TYP_REAL32), 0);
      for (int y = 0; y < 16; ++y)
        std::memcpy(piximg::GetLine(*input, y), prepared.data() + y * input->width, 4u * input->width);
      ASSERT_EQ(applier->ApplyParallel(*dst, *input), 0);
      ExpectNear(Samples(*dst), ReadFloats(std::string(name) + "." + network + ".out"), 1e-5f,
                 std::string(name) + " " + network + " " + std::to_string(dst->width) + "x" + std::to_string(dst->height) + "x" + std::to_string(dst->channels));
    }
  }
}

TEST(Detectors, ScriptVerdictIsTheMeanAgainstTheThreshold) {
  const Fixture fixture;
  for (const char* name : kFields) {
    const std::vector<float> out = ReadFloats(std::string(name) + ".script.out");
    double mean = 0;
    for (float v : out) mean += v;
    mean /= static_cast<double>(out.size());
    for (const double offset : {-0.01, 0.01}) {
      const auto workflow =
          fixture.Make("script_detector", "script", R"("nn_threshold": )" + std::to_string(mean + offset));
      PhysicalField field = Field(name);
      field.GetOcrField().attributes["hand_writing"] = "earlier";
      EXPECT_EQ(ProcessOnce(*workflow, field), "<no exception>");
      EXPECT_EQ(field.GetOcrField().attributes.at("hand_writing"), offset < 0 ? "1" : "0") << name;
      EXPECT_EQ(qz::ocr::OcrString::GetBestString(field.GetOcrField().value), "A");
    }
  }
}

TEST(Detectors, UpsideDownComparesTheFirstTwoOutputs) {
  const Fixture fixture;
  struct Case {
    const char* field;
    const char* network;
    const char* verdict;
  };
  // PyTorch's first two values: rgb 3.37 > 1.44, grey 1.55 < 2.84, narrow
  // 2.06 < 4.16; the constant network's are equal.
  const Case cases[] = {{"rgb_60x40", "updown", "0"}, {"grey_9x10", "updown", "1"},
                        {"narrow_1x12", "updown", "1"}, {"grey_9x10", "constant", "0"}};
  for (const Case& c : cases) {
    const auto workflow = fixture.Make("upside_down_detector", c.network, R"("nn_threshold": -100)");
    PhysicalField field = Field(c.field);
    EXPECT_EQ(ProcessOnce(*workflow, field), "<no exception>");
    EXPECT_EQ(field.GetOcrField().attributes.at("upside_down"), c.verdict) << c.field << " " << c.network;
    EXPECT_EQ(field.GetOcrField().attributes.count("hand_writing"), 0u);
  }
}

TEST(Detectors, ThresholdsAndTheEmptyRule) {
  const Fixture fixture;
  // Every output of the constant network is 0.25: equal to the threshold is
  // not above it; the default threshold is 0.5.
  struct Case {
    const char* extra;
    const char* verdict;
  };
  for (const Case& c : {Case{R"("nn_threshold": 0.25)", "0"}, Case{R"("nn_threshold": 0.2)", "1"}, Case{"", "0"}}) {
    const auto workflow = fixture.Make("script_detector", "constant", c.extra);
    PhysicalField field = Field("grey_9x10");
    EXPECT_EQ(ProcessOnce(*workflow, field), "<no exception>");
    EXPECT_EQ(field.GetOcrField().attributes.at("hand_writing"), c.verdict) << c.extra;
  }
  EXPECT_EQ(dynamic_cast<const NeuralFieldClassifier&>(*fixture.Make("script_detector", "")).GetThreshold(), 0.5f);

  for (const char* type : {"script_detector", "upside_down_detector"}) {
    for (const char* network : {"constant", ""}) {
      const auto workflow = fixture.Make(type, network);
      PhysicalField field = Field("grey_9x10");
      field.GetOcrField().attributes["empty"] = "true";
      EXPECT_EQ(ProcessOnce(*workflow, field), "<no exception>");
      EXPECT_EQ(qz::ocr::OcrString::GetBestString(field.GetOcrField().value), "0");
      EXPECT_EQ(field.GetOcrField().attributes, (std::map<std::string, std::string>{{"empty", "true"}}));
      // Only the exact text "true" marks an empty field; without a network
      // nothing else changes.
      PhysicalField other = Field("grey_9x10");
      other.GetOcrField().attributes["empty"] = "TRUE";
      EXPECT_EQ(ProcessOnce(*workflow, other), "<no exception>");
      EXPECT_EQ(qz::ocr::OcrString::GetBestString(other.GetOcrField().value), "A");
      EXPECT_EQ(other.GetOcrField().attributes.size(), network[0] == '\0' ? 1u : 2u) << type << " " << network;
    }
  }
}

TEST(Detectors, AnOutputOfOneValueLeavesTheFieldAlone) {
  const Fixture fixture;
  // One channel, no padding, one column: a single value.
  const Json json(R"({"mclass": "FieldProcessingWorkflow", "type": "upside_down_detector", "settings":
      {"layer_applier": {"nn_path": "constant03/nn_info.json", "standartize_img": false, "layers_map": {"inputs": ["input"], "outputs": ["c"]}}}})");
  const auto workflow = qz::arch::CreateFromConfig<FieldProcessingWorkflow>(json.root, fixture.Folder());
  PhysicalField field = Field("narrow_1x12");
  field.GetOcrField().attributes["upside_down"] = "1";
  EXPECT_EQ(ProcessOnce(*workflow, field), "UpsideDownDetectorFieldProcessorSession: the network output holds fewer than two values");
  EXPECT_EQ(field.GetOcrField().attributes.at("upside_down"), "1");
}

TEST(Detectors, ConfigurationErrors) {
  const Fixture fixture;
  EXPECT_EQ(ErrorOf([&] { fixture.Make("script_detector", "", R"("nn_threshold": "high")"); }),
            "[config][settings][nn_threshold]: node not a double");
  EXPECT_NE(ErrorOf([&] { fixture.Make("upside_down_detector", "missing"); }).find("missing/nn_info.json"),
            std::string::npos);
  const auto workflow = fixture.Make("upside_down_detector", "");
  EXPECT_EQ(workflow->GetName(), "upside_down_detector");
  EXPECT_EQ(workflow->Create(qz::yajl::Node(), qz::arch::FilePath())->GetName(), "upside_down_detector");
  EXPECT_EQ(fixture.Make("script_detector", "")->GetFieldPaddings(), FieldPaddings(0.0f, 0.0f));
}

}  // namespace
}  // namespace qz::fpw
