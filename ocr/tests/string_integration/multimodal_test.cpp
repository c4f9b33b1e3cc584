// The multimodal integrator: its distances (against python3-levenshtein),
// the classes a stream of noisy copies falls into (against a Python
// reference), class choice, pattern classes, clones and odd frames.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "arch/component_storage.h"
#include "ocr/string_integration/multimodal_integrator.h"
#include "si_test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

std::vector<std::uint16_t> Units(const std::string& text) {
  return std::vector<std::uint16_t>(text.begin(), text.end());
}

std::vector<std::vector<std::string>> ReadTsv(const std::string& name) {
  std::ifstream in(kSiData + name);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> row;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) row.push_back(field);
    if (line.back() == '\t') row.push_back("");
    rows.push_back(row);
  }
  return rows;
}

// `nested` is a class integrator's type or its whole configuration node.
std::string Multimodal(const std::string& distance, const std::string& choice, const std::string& nested = "token",
                       const std::string& extra = "") {
  const std::string node =
      nested.front() == '{' ? nested : R"({"mclass": "OcrStringIntegrator", "type": ")" + nested + "\"}";
  return R"({"class_integrator": )" + node + R"(, "class_distance_type": ")" + distance +
         R"(", "class_choice_type": ")" + choice + "\"" + extra + "}";
}

TEST(MultimodalIntegrator, LevenshteinDistanceIsTwiceTheEditDistanceOverTheLengths) {
  const auto rows = ReadTsv("levenshtein_pairs.tsv");
  ASSERT_EQ(rows.size(), 60u);
  for (const auto& row : rows) {
    const std::string& a = row[0];
    const std::string& b = row[1];
    const float distance = (WeightedEditDistance(Str(a), Units(b)) + WeightedEditDistance(Str(b), Units(a))) /
                           static_cast<float>(a.size() + b.size());
    EXPECT_EQ(distance, std::stof(row[2])) << a << " / " << b;
  }
  // Substitution costs the best confidence minus the one given the character.
  EXPECT_FLOAT_EQ(WeightedEditDistance(Str({Cell({{'A', 0.7f}, {'B', 0.3f}})}), Units("B")), 0.4f);
  EXPECT_EQ(WeightedEditDistance(Str({OcrCell()}), Units("B")), 1.0f);
  EXPECT_EQ(WeightedEditDistance(OcrString(), Units("ABC")), 3.0f);
}

TEST(MultimodalIntegrator, NoisyCopiesFallIntoThePredictedClasses) {
  const auto session =
      Session("multimodal", Multimodal("levenshtein", "only_size", "dummy", R"(, "class_distance_threshold": 0.5)"));
  const auto rows = ReadTsv("multimodal_classes.tsv");
  ASSERT_EQ(rows.size(), 40u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    session->AddString(Str(rows[i][0]), {}, 1.0f);
    EXPECT_EQ(Best(session->GetResult().value), rows[i][2]) << "frame " << i;
  }
  EXPECT_EQ(session->GetCount(), 40u);
}

// The frame count of the chosen class after frames of the given texts.
int ChosenFrames(const std::string& settings, const std::vector<std::string>& frames) {
  const auto session = Session("multimodal", settings);
  for (const std::string& frame : frames) session->AddString(Str(frame), {}, 1.0f);
  return session->GetResult().frame_count;
}

TEST(MultimodalIntegrator, DistancesSortFramesIntoClasses) {
  const std::vector<std::string> lengths = {"ABC", "XYZ", "ABCD", "ABCE", "ABCF"};
  EXPECT_EQ(ChosenFrames(Multimodal("only_length", "only_size"), lengths), 3);
  EXPECT_EQ(
      ChosenFrames(Multimodal("only_length", "only_size", "token", R"(, "class_distance_threshold": 0)"), lengths), 1);
  // length_and_l1: the same reading is at 0; a disjoint one at 2, which the
  // default threshold does not pass.
  EXPECT_EQ(ChosenFrames(Multimodal("length_and_l1", "only_size"), {"AB", "AB", "AB"}), 3);
  EXPECT_EQ(ChosenFrames(Multimodal("length_and_l1", "only_size"), {"AB", "AX", "AX"}), 2);
  EXPECT_EQ(ChosenFrames(Multimodal("length_and_l1", "only_size", "token", R"(, "class_distance_threshold": 2.5)"),
                         {"AB", "AX", "AX"}),
            3);
  // Two empty strings are at NaN: every one opens a class.
  const std::string empties =
      R"({"mclass": "OcrStringIntegrator", "type": "token", "settings": {"integrate_empty_fields": true}})";
  EXPECT_EQ(ChosenFrames(Multimodal("levenshtein", "only_size", empties), {"", "", ""}), 1);
  EXPECT_EQ(ChosenFrames(Multimodal("only_length", "only_size", empties), {"", "", ""}), 3);
  // Equal distances: the earlier class takes the frame.
  const auto tie =
      Session("multimodal", Multimodal("levenshtein", "only_size", "token", R"(, "class_distance_threshold": 0.6)"));
  for (const char* text : {"AAAA", "BBBB", "AABB"}) tie->AddString(Str(text), {}, 1.0f);
  EXPECT_EQ(Best(tie->GetResult().value).substr(0, 2), "AA") << "AABB joined AAAA's class";
  EXPECT_EQ(tie->GetResult().frame_count, 2);
  EXPECT_EQ(ErrorOf([&] { tie->AddField(FieldOf(Str({OcrCell()})), {}, 1.0f); }),
            "a cell without variants has no best reading");
  EXPECT_EQ(tie->GetCount(), 3u);
}

TEST(MultimodalIntegrator, ClassChoice) {
  // Class A: three frames with margin 0.2; class B: one frame with margin 0.8.
  const OcrString weak = Str({Cell({{'A', 0.6f}, {'B', 0.4f}})});
  const OcrString strong = Str({Cell({{'Q', 0.9f}, {'R', 0.1f}}), Cell({{'S', 1.0f}})});
  const auto chosen = [&](const std::string& choice, const std::string& extra = "") {
    const auto session = Session("multimodal", Multimodal("only_length", choice, "token", extra));
    for (int i = 0; i < 3; ++i) session->AddString(weak, {}, 1.0f);
    session->AddString(strong, {}, 1.0f);
    return Best(session->GetResult().value);
  };
  EXPECT_EQ(chosen("only_confidence"), "QS");
  EXPECT_EQ(chosen("size_then_confidence"), "A");
  EXPECT_EQ(chosen("only_size"), "A");
  EXPECT_EQ(chosen("size_thresholded_then_confidence", R"(, "class_size_threshold": 0.5)"), "A");
  EXPECT_EQ(chosen("size_thresholded_then_confidence", R"(, "class_size_threshold": 0.1)"), "QS");
  // Thresholds that would overflow the size keep it within [0, frames + 1].
  EXPECT_EQ(chosen("size_thresholded_then_confidence", R"(, "class_size_threshold": -1e30)"), "QS");
  EXPECT_EQ(chosen("size_thresholded_then_confidence", R"(, "class_size_threshold": 1e30)"), "QS");
  // One-variant cells score 0: no class is taken.
  const auto flat = Session("multimodal", Multimodal("only_length", "only_confidence"));
  flat->AddString(Str("AB"), {}, 1.0f);
  EXPECT_TRUE(flat->GetResult().value.cells.empty());
  EXPECT_EQ(flat->GetResult().frame_count, 0);
}

TEST(MultimodalIntegrator, PatternClassesNameTheCandidate) {
  const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  const qz::arch::FilePath root(new qz::arch::RootedFileLoader(kSiData + "bundle"), "patterns", storage, false, false);
  const auto make = [&](const char* postprocessor) {
    return Make<OcrStringIntegrator>("multimodal",
                                     Multimodal("pattern_selection", "only_confidence", "token",
                                                std::string(R"(, "pattern_postprocessor": ")") + postprocessor +
                                                    R"(", "pattern_postprocessor_input_name": "in")"),
                                     root)
        ->CreateSession({});
  };
  const auto renamed = make("rename.json");
  renamed->AddField(FieldOf(Str("AB"), {ConfidenceEntry("ocr", "x", 0.6f, 0.6f)}), {}, 1.0f);
  renamed->AddField(FieldOf(Str("AB"), {ConfidenceEntry("ocr", "x", 0.8f, 0.8f)}), {}, 1.0f);
  EXPECT_EQ(renamed->GetCount(), 2u);
  EXPECT_EQ(renamed->GetResult().frame_count, 2);
  EXPECT_EQ(Trail(renamed->GetResult().confidence), Texts{"ocr/x/0.7/0.7"});
  const auto dropped = make("none.json");
  dropped->AddString(Str("AB"), {}, 1.0f);
  EXPECT_EQ(dropped->GetCount(), 0u) << "no candidate: the frame is dropped uncounted";
  EXPECT_EQ(
      ErrorOf([&] { make("missing.json"); }).rfind("Failed to load component from path \"patterns/missing.json\"", 0),
      0u);
}

TEST(MultimodalIntegrator, ClonesAreIndependentAndOddFramesFinite) {
  const auto session = Session("multimodal", Multimodal("levenshtein", "size_then_confidence"));
  session->AddString(Str("ABC"), {}, 1.0f);
  const auto clone = session->Clone();
  clone->AddString(Str("XYZW"), {}, 1.0f);
  clone->AddString(Str("XYZW"), {}, 1.0f);
  EXPECT_EQ(Best(session->GetResult().value), "ABC");
  EXPECT_EQ(session->GetCount(), 1u);
  EXPECT_EQ(Best(clone->GetResult().value), "XYZW");
  session->SetTerminal(true);
  EXPECT_TRUE(session->GetResult().is_terminal);
  EXPECT_FALSE(clone->GetResult().is_terminal);

  for (const char* distance : {"only_length", "length_and_l1", "levenshtein"}) {
    const auto odd = Session("multimodal", Multimodal(distance, "size_then_confidence"));
    odd->AddField(FieldOf(Str({Cell({{'A', NAN}, {'A', INFINITY}}), Cell({{'B', -1.0f}})}), {}), {}, NAN);
    odd->AddField(FieldOf(Str({Cell({{'A', 0.5f}, {'C', 0.5f}}), Cell({{'B', 0.0f}})}), {}), {}, 0.0f);
    EXPECT_FALSE(HasNonFinite(odd->GetResult())) << distance;
  }
}

}  // namespace
