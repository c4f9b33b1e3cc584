// One postprocessor instance serves several threads at once, each with its
// own collection (run this binary under ThreadSanitizer to check for races).

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

OcrFieldCollection Input(int seed) {
  OcrFieldCollection fields;
  for (int i = 0; i < 12; ++i) {
    OcrField field = Field("7" + std::to_string(9001234567 + seed * 31 + i), 0.1f * static_cast<float>(i % 7));
    field.value.cells[2].variants.push_back(OcrVariant{'5', 0.4f + 0.01f * static_cast<float>(i), 0.0f});
    fields["f" + std::to_string(i)] = field;
  }
  return fields;
}

TEST(SharedInstance, ConcurrentCallsOnOwnCollectionsAgreeWithSerialOnes) {
  const auto chain = Make("multisequence", R"({"calc_mean_conf": true, "postprocessors": [
      {"mclass": "Postprocessor", "type": "clone", "settings": {"cloning_map": {"f1": "g1", "f2": "g2"}}},
      {"mclass": "Postprocessor", "type": "renaming", "settings": {"renaming": {"g1": "f2", "f2": "g1"}}},
      {"mclass": "Postprocessor", "type": "selector",
       "settings": {"output_field_name": "best", "selection_method": "by_mean_confidence"}},
      {"mclass": "Postprocessor", "type": "dummy", "settings": {"insert_fields": {"d": "x"}}},
      {"mclass": "Postprocessor", "type": "phone_number_selector",
       "settings": {"output_field_name": "phone", "selection_method": "by_nonempty_times_confidence"}}]})");
  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  std::vector<std::string> expected(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    OcrFieldCollection fields = Input(t);
    chain->Postprocess(fields, {});
    expected[t] = Json(fields);
  }
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        OcrFieldCollection fields = Input(t);
        chain->Postprocess(fields, {});
        if (Json(fields) != expected[t]) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
  EXPECT_NE(expected[0], expected[1]);
}

}  // namespace
