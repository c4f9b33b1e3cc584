// The rover integrators: alignment (its cost against edlib's edit distance),
// merging, the integrated string, trails, the experimental variant's
// refusals, clones, and long strings over many frames.

#include <edlib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <random>

#include "ocr/string_integration/internal/rover_alignment.h"
#include "si_test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

std::string Rover(float empty_weight = 1.0f, const std::string& extra = "") {
  return R"({"WTN": {"empty_symbol": "~", "weightOfEmptySymb": )" + std::to_string(empty_weight) + "}" + extra + "}";
}

OcrStringIntegrationResult After(const std::vector<std::string>& frames, const std::string& settings = Rover(),
                                 const char* type = "rover") {
  const auto session = Session(type, settings);
  for (const std::string& frame : frames) session->AddString(Str(frame), {}, 1.0f);
  return session->GetResult();
}

TEST(RoverIntegrator, AlignsMergesAndKeepsPositionsAboveTheirGapShare) {
  OcrStringIntegrationResult result = After({"ABC"});
  EXPECT_EQ(Cells(result.value), (Texts{"A:1", "B:1", "C:1"}));
  EXPECT_EQ(result.frame_count, 1);
  EXPECT_EQ(result.mean_weight, 1.0f);
  // An insertion holds X and the gap at 0.5 each.
  EXPECT_EQ(Best(After({"AB", "AXB"}).value), "AXB");
  EXPECT_EQ(Best(After({"AB", "AXB"}, Rover(1.5f)).value), "AB");
  // A match (cost 1) beats an insertion and a deletion (2).
  EXPECT_EQ(Cells(After({"A", "B"}).value), Texts{"A:0.5 B:0.5"});
  // A match as dear as a skip loses to it: A, then AA inserts a second A.
  EXPECT_EQ(Cells(After({"A", "AA"}).value), (Texts{"A:1", "A:1"}));
  EXPECT_EQ(Cells(After({"A", "AA"}, Rover(1.01f)).value), Texts{"A:1"});
  // The empty symbol read in a frame is the gap.
  EXPECT_EQ(Best(After({"AB", "A~"}, Rover(0.9f)).value), "AB");
  EXPECT_EQ(Best(After({"AB", "A~"}, Rover(1.1f)).value), "A");
}

TEST(RoverIntegrator, EmptyFramesAreIgnoredOrOneGap) {
  const auto session = Session("rover", Rover(1.0f, R"(, "stopper": {"mclass": "Stopper", "type": "dummy"})"));
  session->AddString(OcrString(), {}, 5.0f);
  EXPECT_EQ(session->GetCount(), 1u);
  EXPECT_EQ(session->GetResult().frame_count, 0);
  EXPECT_FALSE(session->GetResult().is_terminal) << "the stopper was not asked";
  session->AddString(Str("A"), {}, 4.0f);
  EXPECT_EQ(session->GetResult().frame_count, 2);
  EXPECT_EQ(session->GetResult().mean_weight, 2.0f) << "4 over both calls";
  EXPECT_TRUE(session->GetResult().is_terminal);

  EXPECT_TRUE(After({""}, Rover(1.0f, R"(, "integrate_empty_fields": true)")).value.cells.empty());
  EXPECT_EQ(Cells(After({""}, Rover(0.0f, R"(, "integrate_empty_fields": true)")).value), Texts{""});
}

TEST(RoverIntegrator, OutputCellsAndTrails) {
  OcrString first = Str("AB");
  first.cells[0].aux_values = {7};
  first.cells[0].quad = {{1, 2}, {3, 2}, {3, 4}, {1, 4}};
  first.cells[0].variants[0].score = 2.0f;
  for (const char* type : {"rover", "rover_experimental"}) {
    SCOPED_TRACE(type);
    const bool experimental = std::string(type) == "rover_experimental";
    const auto session = Session(type, Rover());
    session->AddField(FieldOf(first, {ConfidenceEntry("a", "1", 0.5f, 0.5f)}), {}, 3.0f);
    OcrStringIntegrationResult result = session->GetResult();
    EXPECT_EQ(result.value.cells[0].aux_values.size(), experimental ? 0u : 1u);
    EXPECT_EQ(result.value.cells[0].quad.c.x, 0);
    EXPECT_EQ(result.value.cells[0].variants[0].score, 2.0f);
    EXPECT_EQ(Trail(result.confidence), Texts{"a/1/0.5/0.5"});
    session->AddField(FieldOf(Str("AB"), {ConfidenceEntry("a", "1", 1.0f, 1.0f)}), {}, 1.0f);
    result = session->GetResult();
    EXPECT_TRUE(result.value.cells[0].aux_values.empty());
    EXPECT_EQ(result.value.cells[0].variants[0].score, experimental ? 0.0f : 6.0f) << "3 x 2 + 1 x 0, not divided";
    EXPECT_EQ(result.value.cells[0].confidence, 1.0f);
    EXPECT_EQ(Trail(result.confidence), Texts{"a/1/0.625/0.625"}) << "(0.5 x 3 + 1 x 1) / 4";
    EXPECT_EQ(result.mean_weight, 2.0f);
  }
  // Other names: the integrator's own entry, the earlier frames as certain.
  const auto session = Session("rover", Rover());
  session->AddField(FieldOf(Str("AB"), {ConfidenceEntry("a", "1", 0.5f, 0.5f)}), {}, 3.0f);
  session->AddField(FieldOf(Str("AB"), {ConfidenceEntry("b", "1", 0.2f, 0.2f)}), {}, 1.0f);
  EXPECT_EQ(Trail(session->GetResult().confidence), Texts{"OcrStringIntegrator/rover/0.8/0.8"});
  const auto off = Session("rover_experimental", Rover(1.0f, R"(, "integrate_confidence_info": false)"));
  off->AddField(FieldOf(Str("AB"), {ConfidenceEntry("a", "1", 0.5f, 0.5f)}), {}, 1.0f);
  off->AddField(FieldOf(Str("AB"), {ConfidenceEntry("a", "1", 1, 1), ConfidenceEntry("b", "2", 0.5f, 0.5f)}), {}, 1.0f);
  EXPECT_EQ(Trail(off->GetResult().confidence), Texts{"OcrStringIntegrator/rover_experimental/0.75/0.75"});
}

TEST(RoverIntegrator, ExperimentalRefusesMisfitTrailsLeavingTheSessionAsItWas) {
  const auto session = Session("rover_experimental", Rover());
  const std::vector<ConfidenceEntry> trail = {ConfidenceEntry("ocr", "a", 0.5f, 0.5f),
                                              ConfidenceEntry("dict", "b", 0.5f, 0.25f)};
  session->AddField(FieldOf(Str("AB"), trail), {}, 1.0f);
  const OcrStringIntegrationResult before = session->GetResult();
  std::vector<ConfidenceEntry> longer = trail;
  longer.push_back(ConfidenceEntry());
  EXPECT_EQ(ErrorOf([&] { session->AddField(FieldOf(Str("ABC"), longer), {}, 1.0f); }),
            "RoverIntegrator: incompatible histories while trying to integrate c_info (different number of confidence "
            "entries)");
  std::vector<ConfidenceEntry> renamed = trail;
  renamed[1].type_name = "c";
  EXPECT_EQ(ErrorOf([&] { session->AddField(FieldOf(Str("ABC"), renamed), {}, 1.0f); }),
            "RoverIntegrator: incompatible histories while trying to integrate c_info: (dict, c) into (dict, b)");
  EXPECT_EQ(session->GetCount(), 1u);
  const OcrStringIntegrationResult after = session->GetResult();
  EXPECT_EQ(Cells(after.value), Cells(before.value));
  EXPECT_EQ(Trail(after.confidence), Trail(before.confidence));
  // The next fitting frame integrates as if the refused ones never came.
  session->AddField(FieldOf(Str("AB"), trail), {}, 1.0f);
  EXPECT_EQ(session->GetResult().frame_count, 2);
  EXPECT_EQ(Trail(session->GetResult().confidence), (Texts{"ocr/a/0.5/0.5", "dict/b/0.5/0.25"}));
}

TEST(RoverIntegrator, ClonesResetsAndOddFrames) {
  const auto session = Session("rover", Rover());
  session->AddString(Str("HELLO"), {}, 1.0f);
  const auto clone = session->Clone();
  clone->AddString(Str("JELLO"), {}, 1.0f);
  EXPECT_EQ(Cells(session->GetResult().value), Cells(After({"HELLO"}).value));
  EXPECT_EQ(session->GetCount(), 1u);
  EXPECT_EQ(clone->GetCount(), 2u);
  session->AddString(Str("JELLO"), {}, 1.0f);
  EXPECT_EQ(Cells(session->GetResult().value), Cells(clone->GetResult().value));
  session->Reset();
  session->AddString(Str("XY"), {}, 1.0f);
  EXPECT_EQ(Cells(session->GetResult().value), Cells(After({"XY"}).value));

  const auto odd = Session("rover", Rover());
  odd->AddField(FieldOf(Str({Cell({{'A', NAN, NAN}, {'B', INFINITY}}), OcrCell(), Cell({{'C', -1.0f}})}), {}), {},
                0.0f);
  odd->AddField(FieldOf(Str({Cell({{'A', 0.5f}, {'A', 0.5f}}), Cell({{'C', 0.0f}})}), {}), {}, 0.0f);
  odd->AddField(FieldOf(Str("AC")), {}, -3.0f);
  EXPECT_FALSE(HasNonFinite(odd->GetResult()));
  EXPECT_EQ(odd->GetResult().frame_count, 3);
}

// One-variant cells of a text, in code order.
std::vector<integration::Variants> Distributions(const std::string& text) {
  std::vector<integration::Variants> out;
  for (const char c : text) out.push_back({OcrVariant{Code(c), 1.0f, 0.0f}});
  return out;
}

TEST(RoverIntegrator, AlignmentCostIsEdlibsEditDistanceOnCertainStrings) {
  std::mt19937 random(65);
  std::uniform_int_distribution<int> letter(0, 3);
  std::uniform_int_distribution<int> length(0, 40);
  const integration::Variants gap = {OcrVariant{Code('~'), 1.0f, 0.0f}};
  std::vector<std::uint8_t> steps;
  for (int trial = 0; trial < 200; ++trial) {
    std::string a(static_cast<std::size_t>(length(random)), 'A');
    std::string b(static_cast<std::size_t>(length(random)), 'A');
    for (char& c : a) c = static_cast<char>('A' + letter(random));
    for (char& c : b) c = static_cast<char>('A' + letter(random));
    const float cost = integration::AlignToNetwork(Distributions(a), Distributions(b), gap, steps);
    const EdlibAlignResult reference =
        edlibAlign(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                   edlibNewAlignConfig(-1, EDLIB_MODE_NW, EDLIB_TASK_PATH, nullptr, 0));
    ASSERT_EQ(reference.status, EDLIB_STATUS_OK);
    EXPECT_EQ(cost, static_cast<float>(reference.editDistance)) << a << " / " << b;
    edlibFreeAlignResult(reference);
  }
}

TEST(RoverIntegrator, LongStringsOverManyFramesStayBounded) {
  std::mt19937 random(2000);
  std::uniform_int_distribution<int> letter(0, 25);
  std::uniform_int_distribution<int> position(0, 1999);
  std::string base(2000, 'A');
  for (char& c : base) c = static_cast<char>('A' + letter(random));
  const auto rover = Session("rover", Rover());
  const auto token = Session("token", "{}");
  for (int frame = 0; frame < 50; ++frame) {
    std::string text = base;
    for (int k = 0; k < 5; ++k)
      text[static_cast<std::size_t>(position(random))] = static_cast<char>('A' + letter(random));
    if (frame % 3 == 1) text.erase(static_cast<std::size_t>(position(random)), 1);
    if (frame % 3 == 2) text.insert(static_cast<std::size_t>(position(random)), 1, 'Q');
    rover->AddString(Str(text), {}, 1.0f);
    token->AddString(Str(text), {}, 1.0f);
  }
  EXPECT_EQ(Best(rover->GetResult().value), base);
  // Token merges the first ten frames of the most common length (its
  // cutoff); a code that only the first of them read keeps its share.
  EXPECT_EQ(token->GetResult().value.cells.size(), base.size());
  EXPECT_EQ(token->GetResult().frame_count, 10);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident size after 2000 cells x 50 frames: %ld MiB\n", usage.ru_maxrss / 1024);
  EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "KiB";
}

}  // namespace
