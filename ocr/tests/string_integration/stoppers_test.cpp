// The stoppers, each driven through a dummy integrator (which reports the
// last frame) or directly on a result record.

#include <gtest/gtest.h>

#include "si_test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

// The terminal flags after each frame of a dummy integrator with the stopper.
std::vector<int> Flags(const std::string& stopper, const std::vector<OcrString>& frames,
                       bool reset_after_first = false) {
  const auto session = Session("dummy", R"({"stopper": )" + stopper + "}");
  std::vector<int> flags;
  for (const OcrString& frame : frames) {
    session->AddString(frame, {}, 1.0f);
    const OcrStringIntegrationResult result = session->GetResult();
    EXPECT_EQ(result.terminal_confidence, result.is_terminal ? 1.0f : 0.0f);
    flags.push_back(result.is_terminal ? 1 : 0);
    if (reset_after_first && flags.size() == 1) session->Reset();
  }
  return flags;
}

std::string Node(const std::string& type, const std::string& settings) {
  return R"({"mclass": "Stopper", "type": ")" + type + R"(", "settings": )" + settings + "}";
}

std::vector<OcrString> Repeat(const OcrString& value, int times) { return std::vector<OcrString>(times, value); }

TEST(Stoppers, DummyAndCounting) {
  EXPECT_EQ(Flags(Node("dummy", "{}"), Repeat(Str("A"), 2)), (std::vector<int>{1, 1}));
  EXPECT_EQ(Flags(R"({"mclass": "Stopper", "type": "dummy"})", Repeat(Str("A"), 1)), (std::vector<int>{1}));
  EXPECT_EQ(Flags(Node("dummy", R"({"stop": false})"), Repeat(Str("A"), 2)), (std::vector<int>{0, 0}));
  EXPECT_EQ(Flags(Node("counting", R"({"stop_at": 3})"), Repeat(Str("A"), 4)), (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(Flags(Node("counting", R"({"stop_at": 3})"), Repeat(Str("A"), 4), true), (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(Flags(Node("counting", R"({"stop_at": 0})"), Repeat(Str("A"), 1)), (std::vector<int>{1}));
  EXPECT_EQ(Flags(Node("counting", R"({"stop_at": -1})"), Repeat(Str("A"), 3)), (std::vector<int>{0, 0, 0}));
}

TEST(Stoppers, ValueCountsMatchesOfTheIntegratedText) {
  const std::string two = Node("value", R"({"stop_at": 2, "value": "ÄB"})");
  EXPECT_EQ(Flags(two, {Str("ÄB"), Str("AB"), Str("ÄB"), Str("X")}), (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(Flags(Node("value", R"({"stop_at": 1, "value": ""})"), {OcrString()}), (std::vector<int>{1}));
  // The best variant decides; a cell without variants reads as no match.
  EXPECT_EQ(Flags(Node("value", R"({"stop_at": 1, "value": "B"})"), {Str({Cell({{'A', 0.4f}, {'B', 0.6f}})})}),
            (std::vector<int>{1}));
  EXPECT_EQ(Flags(Node("value", R"({"stop_at": 1, "value": "A"})"), {Str({Cell({{'A', 1.0f}}), OcrCell()})}),
            (std::vector<int>{0}));
}

const std::string kSimple = R"({"max_count_of_pushed_ocrStrings": 10, "min_cluster_size": 2,
                                "cluster_confidence_treshold": 0.5, "ocrstring_confidence_treshold": 0.5})";

TEST(Stoppers, SimpleStopsWhenAClusterAgreesWithinItsWindow) {
  const std::string simple = Node("simple", kSimple);
  EXPECT_EQ(Flags(simple, Repeat(Str("AB"), 4)), (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(Flags(simple, {Str("AB"), Str("AC"), Str("AB"), Str("AC"), Str("AB")}), (std::vector<int>{0, 0, 0, 0, 1}));
  // Unsure readings are not clustered but move the window.
  const OcrString unsure = Str({Cell({{'A', 0.4f}, {'B', 0.6f}}), Cell({{'C', 0.9f}, {'D', 0.1f}})});
  const std::string window3 = Node("simple", R"({"max_count_of_pushed_ocrStrings": 3, "min_cluster_size": 2,
      "cluster_confidence_treshold": 0.5, "ocrstring_confidence_treshold": 0.7})");
  EXPECT_EQ(Flags(window3, {Str("AB"), unsure, Str("AB"), Str("AB"), Str("AB"), Str("AB")}),
            (std::vector<int>{0, 0, 0, 0, 0, 1}))
      << "the fourth frame opens a new window";
  EXPECT_EQ(Flags(Node("simple", R"({"max_count_of_pushed_ocrStrings": 0, "min_cluster_size": 0,
      "cluster_confidence_treshold": 0, "ocrstring_confidence_treshold": 0})"),
                  Repeat(Str("AB"), 3)),
            (std::vector<int>{0, 0, 0}));
  // Cells without variants are not clustered; empty strings are skipped.
  EXPECT_EQ(Flags(simple, {Str({OcrCell()}), OcrString(), Str("A"), Str("A"), Str("A")}),
            (std::vector<int>{0, 0, 0, 0, 1}));
}

TEST(Stoppers, SimpleClonesWithoutClustersAndStaysStopped) {
  const auto stopper = Make<Stopper>("simple", kSimple);
  const auto session = stopper->CreateSession();
  OcrStringIntegrationResult result;
  for (int i = 0; i < 2; ++i) session->Update(result, Str("AB"), 1.0f);
  const auto copy = session->Clone();
  OcrStringIntegrationResult copied;
  copy->Update(copied, Str("AB"), 1.0f);
  EXPECT_FALSE(copied.is_terminal) << "the clone rebuilds its clusters";
  session->Update(result, Str("AB"), 1.0f);
  EXPECT_TRUE(result.is_terminal);
  result.is_terminal = false;
  result.terminal_confidence = 0.5f;
  session->Update(result, Str("XY"), 1.0f);
  EXPECT_TRUE(result.is_terminal);
  EXPECT_EQ(result.terminal_confidence, 0.5f) << "once stopped only the flag is written";
  session->Reset();
  OcrStringIntegrationResult fresh;
  session->Update(fresh, Str("AB"), 1.0f);
  EXPECT_FALSE(fresh.is_terminal);
}

}  // namespace
