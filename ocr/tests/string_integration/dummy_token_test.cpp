// The dummy and token integrators: the worked cases, the grouping and the
// three cell rules, trails, clones, and odd frames (NaN confidences, empty
// trails, cells without variants, repeated codes, zero weights).

#include <gtest/gtest.h>

#include <cmath>

#include "si_test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

OcrField Trailed(const OcrString& value, float cumulative, const char* type = "x") {
  return FieldOf(value, {ConfidenceEntry("ocr", type, cumulative, cumulative)});
}

TEST(DummyIntegrator, ReportsTheLastFrame) {
  const auto session = Session("dummy", "{}");
  session->AddField(Trailed(Str("AB"), 0.5f), {}, 1.0f);
  session->AddField(Trailed(Str("XYZ"), 0.7f, "y"), {}, 3.0f);
  OcrStringIntegrationResult result = session->GetResult();
  EXPECT_EQ(Best(result.value), "XYZ");
  EXPECT_EQ(Trail(result.confidence), Texts{"ocr/y/0.7/0.7"});
  EXPECT_EQ(result.frame_count, 1);
  EXPECT_EQ(result.mean_weight, 3.0f);
  EXPECT_EQ(session->GetCount(), 2u);

  session->SetTerminal(true);
  session->AddField(FieldOf(OcrString(), {}), {}, 1.0f);
  result = session->GetResult();
  EXPECT_TRUE(result.is_terminal) << "no stopper clears it";
  EXPECT_TRUE(result.value.cells.empty());
  EXPECT_TRUE(result.confidence.entries.empty()) << "an empty trail stays empty";
  EXPECT_EQ(session->GetCount(), 3u);

  const auto clone = session->Clone();
  EXPECT_EQ(clone->GetCount(), 0u);
  EXPECT_FALSE(clone->GetResult().is_terminal);
  EXPECT_EQ(session->GetCount(), 3u);
  session->Reset();
  EXPECT_FALSE(session->GetResult().is_terminal);
  EXPECT_EQ(session->GetCount(), 0u);
}

TEST(TokenIntegrator, OneFrameIsItsCellsInCodeOrderAsShares) {
  const OcrString value =
      Str({Cell({{'B', 0.6f}, {'A', 0.2f}}), Cell({{'C', 2.0f}}), Cell({{'E', 0.0f}, {'D', 0.0f}})});
  const auto on = Session("token", "{}");
  on->AddField(FieldOf(value, {ConfidenceEntry("a", "1", 0.5f, 9.0f), ConfidenceEntry("b", "2", 0.5f, 9.0f)}), {},
               2.5f);
  OcrStringIntegrationResult result = on->GetResult();
  EXPECT_EQ(Cells(result.value), (Texts{"A:0.25 B:0.75", "C:1", "D:0 E:0"}));
  EXPECT_EQ(result.mean_weight, 2.5f);
  EXPECT_EQ(result.frame_count, 1);
  EXPECT_EQ(Trail(result.confidence), (Texts{"a/1/0.5/0.5", "b/2/0.5/0.25"}));

  const auto off = Session("token", R"({"integrate_confidence_info": false})");
  off->AddField(Trailed(value, 0.3f), {}, 1.0f);
  EXPECT_EQ(Trail(off->GetResult().confidence), Texts{"OcrStringIntegrator/token/0.3/0.3"});
}

// The cell counts of the merged group after frames of the given lengths.
std::pair<std::size_t, int> Group(const std::vector<int>& lengths, const std::string& settings = "{}") {
  const auto session = Session("token", settings);
  for (const int length : lengths)
    session->AddString(Str(std::string(static_cast<std::size_t>(length), 'A')), {}, 1.0f);
  const OcrStringIntegrationResult result = session->GetResult();
  EXPECT_EQ(session->GetCount(), lengths.size());
  return {result.value.cells.size(), result.frame_count};
}

TEST(TokenIntegrator, GroupsByLengthTheFirstToTheCutoffElseTheLargest) {
  using G = std::pair<std::size_t, int>;
  EXPECT_EQ(Group({5, 5, 4, 4, 4}), G(4, 3));
  EXPECT_EQ(Group({5, 5, 4, 4}), G(4, 2)) << "a tie goes to the shorter";
  EXPECT_EQ(Group({3, 4, 3, 4, 4}, R"({"tokens_cutoff": 2})"), G(3, 2));
  EXPECT_EQ(Group({3, 4, 4, 4}, R"({"tokens_cutoff": 1})"), G(4, 3)) << "1 never cuts";
  EXPECT_EQ(Group({0, 0}), G(0, 0));
  EXPECT_EQ(Group({0, 0, 2}, R"({"integrate_empty_fields": true})"), G(0, 2));

  const auto empty = Session("token", R"({"integrate_confidence_info": false})");
  empty->AddString(OcrString(), {}, 1.0f);
  EXPECT_EQ(Trail(empty->GetResult().confidence), Texts{"OcrStringIntegrator/token/1/1"});
  EXPECT_EQ(empty->GetResult().mean_weight, 0.0f);
}

TEST(TokenIntegrator, ConfidenceSumruleMergesByCodeFromTheMostConfidentFrame) {
  const auto session = Session("token", "{}");
  // The less confident frame comes first; ranking puts the other in front.
  session->AddField(Trailed(Str({Cell({{'A', 0.5f}, {'C', 0.5f}})}), 0.5f), {}, 1.0f);
  session->AddField(Trailed(Str({Cell({{'A', 0.6f}, {'B', 0.4f}})}), 0.9f), {}, 1.0f);
  const OcrStringIntegrationResult result = session->GetResult();
  EXPECT_EQ(Cells(result.value), Texts{"A:0.55 B:0.4 C:0.25"});
  EXPECT_EQ(Trail(result.confidence), Texts{"ocr/x/0.7/0.7"});
  EXPECT_EQ(result.mean_weight, 1.0f);

  // Trails of another shape give the integrator's own entry, c weighted.
  const auto mixed = Session("token", "{}");
  mixed->AddField(Trailed(Str("A"), 0.8f, "p"), {}, 3.0f);
  mixed->AddField(Trailed(Str("A"), 0.4f, "q"), {}, 1.0f);
  EXPECT_EQ(Trail(mixed->GetResult().confidence), Texts{"OcrStringIntegrator/token/0.7/0.7"});
  EXPECT_EQ(mixed->GetResult().mean_weight, 2.0f);
}

TEST(TokenIntegrator, PresoftmaxRulesWorkOnScores) {
  const OcrString first = Str({Cell({{'A', 0.0f, 1.0f}, {'B', 0.0f, 3.0f}})});
  const OcrString second = Str({Cell({{'A', 0.0f, 2.0f}, {'B', 0.0f, 0.0f}})});
  const struct {
    const char* method;
    float a, b;
  } cases[] = {{"presoftmax_maxrule", 2.0f, 3.0f}, {"presoftmax_sumrule", 1.5f, 1.5f}};
  for (const auto& c : cases) {
    const auto session = Session("token", std::string(R"({"cell_integration_method": ")") + c.method + "\"}");
    session->AddField(Trailed(first, 0.9f), {}, 1.0f);
    session->AddField(Trailed(second, 0.5f), {}, 1.0f);
    const OcrStringIntegrationResult result = session->GetResult();
    const OcrCell& cell = result.value.cells[0];
    EXPECT_EQ(cell.variants[0].score, c.a) << c.method;
    EXPECT_EQ(cell.variants[1].score, c.b) << c.method;
    const float ea = std::exp(c.a - std::max(c.a, c.b));
    const float eb = std::exp(c.b - std::max(c.a, c.b));
    EXPECT_FLOAT_EQ(cell.variants[0].confidence, ea / (ea + eb)) << c.method;
  }
}

TEST(TokenIntegrator, TerminalFlagAndClones) {
  const auto session = Session("token", "{}");
  session->AddString(Str("AB"), {}, 1.0f);
  session->SetTerminal(true);
  session->AddString(Str("AB"), {}, 1.0f);
  EXPECT_FALSE(session->GetResult().is_terminal) << "every frame rebuilds the result";

  const auto stopped = Session("token", R"({"stopper": {"mclass": "Stopper", "type": "counting",
                                            "settings": {"stop_at": 3}}})");
  for (int i = 0; i < 2; ++i) stopped->AddString(Str("AB"), {}, 1.0f);
  const auto clone = stopped->Clone();
  for (OcrStringIntegratorSession* s : {stopped.get(), clone.get()}) {
    s->AddString(Str({Cell({{'A', 0.5f}, {'X', 0.5f}}), Cell({{'B', 1.0f}})}), {}, 2.0f);
  }
  const OcrStringIntegrationResult a = stopped->GetResult();
  const OcrStringIntegrationResult b = clone->GetResult();
  EXPECT_EQ(Cells(a.value), Cells(b.value));
  EXPECT_EQ(a.mean_weight, b.mean_weight);
  EXPECT_TRUE(a.is_terminal && b.is_terminal) << "the clone carries its stopper's count";
  clone->AddString(Str("QQ"), {}, 1.0f);
  EXPECT_EQ(stopped->GetCount(), 3u);
  EXPECT_EQ(Cells(stopped->GetResult().value), Cells(a.value));
}

TEST(TokenIntegrator, OddFramesGiveDefinedFiniteResults) {
  for (const char* method : {"confidence_sumrule", "presoftmax_sumrule", "presoftmax_maxrule"}) {
    SCOPED_TRACE(method);
    const auto session =
        Session("token", std::string(R"({"integrate_score": true, "cell_integration_method": ")") + method + "\"}");
    // Repeated codes, NaN and infinite numbers, empty trails, empty cells,
    // weights of 0, below 0 and NaN.
    session->AddField(FieldOf(Str({Cell({{'A', 0.5f}, {'A', 0.2f}, {'B', 0.3f}}), Cell({{'C', NAN, NAN}})}), {}), {},
                      0.0f);
    session->AddField(FieldOf(Str({Cell({{'A', 1.0f, INFINITY}, {'B', 0.0f}}), OcrCell()}), {}), {}, -1.0f);
    session->AddField(FieldOf(Str({Cell({{'B', 0.7f}, {'A', 0.3f}, {'B', 0.1f}}), Cell({{'C', 1.0f}})})), {}, NAN);
    const OcrStringIntegrationResult result = session->GetResult();
    EXPECT_FALSE(HasNonFinite(result));
    EXPECT_EQ(result.frame_count, 3);
    EXPECT_EQ(result.mean_weight, 0.0f);
    // Later frames still integrate.
    session->AddString(Str("AC"), {}, 1.0f);
    EXPECT_EQ(session->GetResult().frame_count, 4);
    EXPECT_FALSE(HasNonFinite(session->GetResult()));
  }
  // Zero weights average the frames alike.
  const auto zero = Session("token", "{}");
  zero->AddField(Trailed(Str({Cell({{'A', 1.0f}})}), 0.9f), {}, 0.0f);
  zero->AddField(Trailed(Str({Cell({{'B', 1.0f}})}), 0.5f), {}, 0.0f);
  zero->AddField(Trailed(Str({Cell({{'B', 1.0f}})}), 0.4f), {}, 0.0f);
  EXPECT_EQ(Cells(zero->GetResult().value), Texts{"A:1 B:0.666667"}) << "B: (0 x 1 + 1) / 2, then (0.5 x 2 + 1) / 3";
  EXPECT_EQ(Trail(zero->GetResult().confidence), Texts{"ocr/x/0.6/0.6"});
}

}  // namespace
