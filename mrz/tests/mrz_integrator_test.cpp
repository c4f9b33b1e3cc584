// The MRZ integrator over the sample bundle's language model: the Doc 9303
// TD3 specimen read with random confusions over 20 frames, the choice of the
// type by accumulated score (kept across Reset), counts, weights and trails,
// terminality, clones, and configuration errors.

#include "mrz/mrz_integrator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ocr/string_integration/ocr_string_integrator.h"
#include "wrdgen_fixture.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

std::string Joined(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) out += line;
  return out;
}

// The zone as one string: every cell reads its character with 0.9 (its usual
// confusion with 0.1), except one random cell, which reads a confusable or
// random character with 0.6 and its own with 0.4.
OcrString Frame(const std::string& zone, std::mt19937& random) {
  OcrString string = Noisy(zone);
  OcrCell& cell = string.cells[std::uniform_int_distribution<std::size_t>(0, zone.size() - 1)(random)];
  const std::uint16_t own = cell.variants[0].value;
  std::uint16_t other = Confusion(static_cast<char>(own));
  if (other == 0) other = static_cast<std::uint16_t>('A' + std::uniform_int_distribution<int>(0, 25)(random));
  if (other == own) other = '<';
  cell.variants = {{other, 0.6f, 0.0f}, {own, 0.4f, 0.0f}};
  return string;
}

class MrzIntegratorTest : public ::testing::Test {
 protected:
  std::unique_ptr<OcrStringIntegrator> Integrator(const std::string& internal_settings = "{}") const {
    qz::id::RegisterEngineComponents();
    const std::string config = R"({"mclass": "OcrStringIntegrator", "type": "mrz_integrator", "settings": {
        "language_model": "mrz_types.json", "internal_integrator": {"mclass": "OcrStringIntegrator",
        "type": "token", "settings": )" +
                               internal_settings + "}}}";
    const qz::yajl::Document document(config, "config");
    return OcrStringIntegrator::CreateFromConfig(qz::yajl::Node(document), bundle_.Path("engines/mrz"));
  }

  SampleBundle bundle_;
};

TEST_F(MrzIntegratorTest, TwentyConfusedFramesGiveTheSpecimen) {
  const auto session =
      Integrator(R"({"stopper": {"mclass": "Stopper", "type": "counting", "settings": {"stop_at": 20}}})")
          ->CreateSession({});
  std::mt19937 random(9303);
  const std::string td3 = Joined(kTd3);
  for (int frame = 1; frame <= 20; ++frame) {
    session->AddField(FieldOf(Frame(td3, random)), {}, 1.0f + static_cast<float>(frame % 2));
    EXPECT_EQ(session->GetResult().is_terminal, frame == 20) << "every field session counts its frames";
  }
  const OcrStringIntegrationResult result = session->GetResult();
  EXPECT_EQ(Text(result.value), td3);
  EXPECT_EQ(result.value.cells.size(), 88u);
  EXPECT_EQ(result.frame_count, 20);
  EXPECT_EQ(session->GetCount(), 20u);
  EXPECT_EQ(result.mean_weight, 1.5f);
  EXPECT_EQ(result.terminal_confidence, 1.0f);
  EXPECT_EQ(LastEntry(OcrField(result.value, result.confidence)), "//1/1");
}

TEST_F(MrzIntegratorTest, TheTypeOfHighestAccumulatedScoreMakesTheResult) {
  const auto session = Integrator()->CreateSession({});
  const std::string td3 = Joined(kTd3);
  const std::string mrva = Joined(kMrva);
  session->AddField(FieldOf(Noisy(td3, 0.95f)), {}, 1.0f);
  session->AddField(FieldOf(Noisy(td3, 0.95f)), {}, 1.0f);
  session->AddField(FieldOf(Noisy(mrva, 0.95f)), {}, 1.0f);
  EXPECT_EQ(Text(session->GetResult().value), td3) << "the visa frame only fed its own type's fields";
  EXPECT_EQ(session->GetCount(), 3u);
  for (int i = 0; i < 3; ++i) session->AddField(FieldOf(Noisy(mrva, 0.95f)), {}, 1.0f);
  EXPECT_EQ(Text(session->GetResult().value), mrva);

  // Reset keeps the scores: the visa type still wins over one passport frame,
  // whose sessions are empty after the reset, so composing it fails.
  session->Reset();
  EXPECT_EQ(session->GetCount(), 0u);
  EXPECT_TRUE(session->GetResult().value.cells.empty());
  const std::string error = ErrorOf([&] { session->AddField(FieldOf(Noisy(td3, 0.95f)), {}, 1.0f); });
  EXPECT_EQ(error.rfind("Wrong field size: ", 0), 0u) << error;
  EXPECT_EQ(session->GetCount(), 1u) << "the count was taken before the composition";
  session->AddField(FieldOf(Noisy(mrva, 0.95f)), {}, 1.0f);
  EXPECT_EQ(Text(session->GetResult().value), mrva);
}

TEST_F(MrzIntegratorTest, CountsWeightsAndTrails) {
  const auto session = Integrator()->CreateSession({});
  const std::string td3 = Joined(kTd3);
  session->AddField(FieldOf(OcrString()), {}, 5.0f);
  session->AddField(FieldOf(Noisy(td3 + "<")), {}, 3.0f);
  EXPECT_EQ(session->GetCount(), 0u) << "89 cells: no type";
  EXPECT_EQ(session->GetResult().frame_count, 0);
  const auto trail = [](float a, float b, const char* second = "b") {
    return ConfidenceInfo({ConfidenceEntry("a", "x", a, a), ConfidenceEntry(second, "y", b, a * b)});
  };
  session->AddField(OcrField(Noisy(td3), trail(0.5f, 0.5f)), {}, 1.0f);
  OcrStringIntegrationResult result = session->GetResult();
  EXPECT_EQ(result.frame_count, 2);
  EXPECT_EQ(result.mean_weight, 2.0f) << "(3 + 1) / 2: the unrecognised frame counts";
  EXPECT_EQ(LastEntry(OcrField(result.value, result.confidence)), "b/y/0.5/0.25");
  // Averaged with the weights N x mean = 4 and 4.
  session->AddField(OcrField(Noisy(td3), trail(1.0f, 1.0f)), {}, 4.0f);
  result = session->GetResult();
  EXPECT_EQ(LastEntry(OcrField(result.value, result.confidence)), "b/y/0.75/0.5625");
  // Another shape: one entry of the integrator's own, earlier frames certain.
  session->AddField(OcrField(Noisy(td3), trail(0.2f, 0.5f, "c")), {}, 8.0f);
  result = session->GetResult();
  EXPECT_EQ(LastEntry(OcrField(result.value, result.confidence)), "OcrStringIntegrator/mrz_integrator/0.55/0.55");
  EXPECT_EQ(result.confidence.entries.size(), 1u);

  // Zero weights weigh the frames alike; an empty trail reads as 0.
  const auto zero = Integrator()->CreateSession({});
  zero->AddField(OcrField(Noisy(td3), trail(0.5f, 0.5f)), {}, 0.0f);
  zero->AddField(OcrField(Noisy(td3), trail(1.0f, 1.0f)), {}, -2.0f);
  EXPECT_EQ(LastEntry(OcrField(zero->GetResult().value, zero->GetResult().confidence)), "b/y/0.75/0.5625");
  zero->AddField(OcrField(Noisy(td3), ConfidenceInfo(std::vector<ConfidenceEntry>{})), {}, 0.0f);
  EXPECT_EQ(LastEntry(OcrField(zero->GetResult().value, zero->GetResult().confidence)),
            "OcrStringIntegrator/mrz_integrator/0.6667/0.6667");
  EXPECT_FALSE(std::isnan(zero->GetResult().mean_weight));
}

TEST_F(MrzIntegratorTest, TerminalFlagClonesAndErrors) {
  const auto session = Integrator()->CreateSession({});
  const std::string td3 = Joined(kTd3);
  session->SetTerminal(true);
  session->AddField(FieldOf(Noisy(td3)), {}, 1.0f);
  EXPECT_TRUE(session->GetResult().is_terminal) << "only Reset or SetTerminal(false) clears it";

  // A clone's field sessions are its own: each side counts its own frames.
  const auto counted =
      Integrator(R"({"stopper": {"mclass": "Stopper", "type": "counting", "settings": {"stop_at": 3}}})")
          ->CreateSession({});
  counted->AddField(FieldOf(Noisy(td3)), {}, 1.0f);
  const auto clone = counted->Clone();
  clone->AddField(FieldOf(Noisy(td3)), {}, 1.0f);
  counted->AddField(FieldOf(Noisy(td3)), {}, 1.0f);
  EXPECT_FALSE(counted->GetResult().is_terminal);
  clone->AddField(FieldOf(Noisy(td3)), {}, 1.0f);
  EXPECT_TRUE(clone->GetResult().is_terminal);
  EXPECT_EQ(clone->GetCount(), 3u);
  EXPECT_EQ(counted->GetCount(), 2u);

  EXPECT_EQ(ErrorOf([&] {
              const qz::yajl::Document document(R"({"settings": {}})", "config");
              MrzIntegrator(qz::yajl::Node(document).Child("settings"), bundle_.Path("engines/mrz"));
            }),
            "[config][settings][language_model]: node not a string");
  ScratchBundle scratch("mrz_integrator");
  const qz::arch::FilePath expired = scratch.Path("m");
  scratch.DropStorage();
  EXPECT_EQ(ErrorOf([&] {
              const qz::yajl::Document document(R"({"language_model": "model.json"})", "config");
              MrzIntegrator(qz::yajl::Node(document), expired);
            }),
            "Failed to load component from path \"m/model.json\" : FilePath::GetComponent<T>: ComponentStorage is "
            "expired or has never been created, make sure it was passed in FilePath constructor");
}

}  // namespace
