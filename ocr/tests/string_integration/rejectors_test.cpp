// The rejectors: the worked cases of each rule, the trail entries they
// append, and fields with NaN confidences, empty trails and cells without
// variants.

#include <gtest/gtest.h>

#include <cmath>

#include "si_test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

OcrField WithCumulative(const OcrString& value, float cumulative) {
  return FieldOf(value, {ConfidenceEntry("", "", 1.0f, cumulative)});
}

// Cells whose best confidences are 0.9, 0.2 and 0.7.
OcrString ThreeCells() {
  return Str({Cell({{'A', 0.9f}, {'B', 0.1f}}), Cell({{'C', 0.2f}, {'D', 0.1f}}), Cell({{'E', 0.3f}, {'F', 0.7f}})});
}

TEST(Rejectors, CommonThresholdsTheLastCumulativeOrTheProvidersProduct) {
  const auto common = Make<Rejector>("common", R"({"cumulative_confidence_threshold": 0.5})");
  OcrField low = WithCumulative(Str("A"), 0.4f);
  common->Reject(low);
  EXPECT_FALSE(low.is_accepted);
  EXPECT_EQ(Trail(low.confidence).back(), "Rejector/common/1/0.4");
  OcrField exact = WithCumulative(Str("A"), 0.5f);
  common->Reject(exact);
  EXPECT_TRUE(exact.is_accepted) << "the comparison is >=";
  OcrField refused = WithCumulative(Str("A"), 0.9f);
  refused.is_accepted = false;
  common->Reject(refused);
  EXPECT_FALSE(refused.is_accepted) << "never accepts again";

  const auto providers = Make<Rejector>(
      "common", R"({"cumulative_confidence_threshold": 0.3, "confidence_providers": ["ocr", "dict", "ocr"]})");
  OcrField field =
      FieldOf(Str("A"), {ConfidenceEntry("ocr", "x", 0.8f, 0.8f), ConfidenceEntry("other", "y", 0.1f, 0.08f),
                         ConfidenceEntry("dict", "z", 0.5f, 0.04f), ConfidenceEntry("ocr", "w", 0.5f, 0.02f)});
  providers->Reject(field);
  EXPECT_EQ(Trail(field.confidence).back(), "Rejector/common/1/0.2") << "0.8 x 0.5 x 0.5";
  EXPECT_FALSE(field.is_accepted);
  OcrField none = WithCumulative(Str("A"), 0.01f);
  providers->Reject(none);
  EXPECT_TRUE(none.is_accepted) << "no provider entry: c = 1";
}

TEST(Rejectors, WorstCharacterTakesTheOffsetWeakestCell) {
  const struct {
    const char* settings;
    float self;
  } cases[] = {{"{}", 0.2f},
               {R"({"worst_character_offset": 1})", 0.7f},
               {R"({"worst_character_offset": 5})", 0.9f},
               {R"({"worst_character_offset": -1})", 0.9f}};
  for (const auto& c : cases) {
    OcrField field = WithCumulative(ThreeCells(), 0.8f);
    field.is_accepted = false;
    Make<Rejector>("worst_character", c.settings)->Reject(field);
    const ConfidenceEntry& entry = field.confidence.entries.back();
    EXPECT_EQ(entry.self_confidence, c.self) << c.settings;
    EXPECT_EQ(entry.cumulative_confidence, 0.8f * c.self) << c.settings;
    EXPECT_FALSE(field.is_accepted) << "set_accept_flag is off";
  }
  OcrField flagged = WithCumulative(ThreeCells(), 0.8f);
  flagged.is_accepted = false;
  Make<Rejector>("worst_character", R"({"set_accept_flag": true, "cumulative_confidence_threshold": 0.1})")
      ->Reject(flagged);
  EXPECT_TRUE(flagged.is_accepted);

  OcrField empty = WithCumulative(OcrString(), 0.8f);
  Make<Rejector>("worst_character", "{}")->Reject(empty);
  EXPECT_EQ(Trail(empty.confidence).back(), "Rejector/worst_character/0/0");
  EXPECT_FALSE(empty.is_accepted);
  OcrField kept = WithCumulative(OcrString(), 1.0f);
  kept.is_accepted = false;
  Make<Rejector>("worst_character", R"({"reject_empty_strings": false})")->Reject(kept);
  EXPECT_TRUE(kept.is_accepted) << "an empty value always gets its flag set";

  // Softmax of the scores 2 and 0 instead of the carried confidences.
  OcrField scored = WithCumulative(Str({Cell({{'A', 0.1f, 2.0f}, {'B', 0.9f, 0.0f}})}), 1.0f);
  Make<Rejector>("worst_character", R"({"recompute_softmax": true})")->Reject(scored);
  EXPECT_NEAR(scored.confidence.entries.back().self_confidence, std::exp(0.0) / (std::exp(0.0) + std::exp(-2.0)), 1e-6);
  EXPECT_EQ(scored.value.cells[0].variants[0].confidence, 0.1f) << "the field's own variants stay";

  OcrField holed = WithCumulative(Str({Cell({{'A', 0.9f}}), OcrCell()}), 1.0f);
  const OcrField before = holed;
  EXPECT_EQ(ErrorOf([&] { Make<Rejector>("worst_character", "{}")->Reject(holed); }),
            "OcrCell::GetBestByConfidence: no variants");
  EXPECT_EQ(Trail(holed.confidence), Trail(before.confidence));
}

TEST(Rejectors, AttributesAndSequences) {
  const auto attributes = Make<Rejector>("attributes", R"({"key_attribute": "k", "success_value": ""})");
  OcrField without = WithCumulative(Str("A"), 0.5f);
  attributes->Reject(without);
  EXPECT_EQ(Trail(without.confidence), Texts{"//1/0.5"}) << "no attribute: nothing at all";
  OcrField matching = without;
  matching.attributes["k"] = "";
  attributes->Reject(matching);
  EXPECT_TRUE(matching.is_accepted);
  EXPECT_EQ(Trail(matching.confidence).back(), "Rejector/attributes/1/0.5");
  OcrField other = without;
  other.attributes["k"] = "x";
  attributes->Reject(other);
  EXPECT_FALSE(other.is_accepted);
  EXPECT_EQ(Trail(other.confidence).back(), "Rejector/attributes/0/0");

  const auto sequence = Make<Rejector>("multisequence", R"({"rejectors": [
      {"mclass": "Rejector", "type": "attributes", "settings": {"key_attribute": "k", "success_value": "x"}},
      {"mclass": "Rejector", "type": "common", "settings": {"cumulative_confidence_threshold": 0.1}}]})");
  OcrField carrying = without;
  carrying.attributes["k"] = "x";
  sequence->Reject(carrying);
  EXPECT_EQ(Trail(carrying.confidence), (Texts{"//1/0.5", "Rejector/attributes/1/0.5", "Rejector/common/1/0.5"}));
  OcrField plain = without;
  sequence->Reject(plain);
  EXPECT_EQ(Trail(plain.confidence), (Texts{"//1/0.5", "Rejector/common/1/0.5"}));
}

TEST(Rejectors, NaNAndEmptyTrailsReadAsNoConfidence) {
  const auto common = Make<Rejector>("common", R"({"cumulative_confidence_threshold": -1})");
  OcrField nan = WithCumulative(Str("A"), NAN);
  common->Reject(nan);
  EXPECT_FALSE(nan.is_accepted) << "NaN passes no threshold, even a negative one";
  EXPECT_EQ(Trail(nan.confidence).back(), "Rejector/common/1/0");

  OcrField bare = FieldOf(Str("A"), {});
  Make<Rejector>("common", R"({"cumulative_confidence_threshold": 0.5})")->Reject(bare);
  EXPECT_FALSE(bare.is_accepted) << "an empty trail is no evidence";
  EXPECT_EQ(Trail(bare.confidence), Texts{"Rejector/common/1/0"});

  OcrField worst = FieldOf(Str({Cell({{'A', NAN}}), Cell({{'B', 0.5f}})}), {});
  Make<Rejector>("worst_character", R"({"set_accept_flag": true, "cumulative_confidence_threshold": 0})")
      ->Reject(worst);
  EXPECT_EQ(Trail(worst.confidence), Texts{"Rejector/worst_character/0/0"}) << "a NaN cell is the weakest";
  EXPECT_FALSE(worst.is_accepted) << "0 x NaN passes no threshold";
}

}  // namespace
