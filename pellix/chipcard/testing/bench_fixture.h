#pragma once
// Tests on the chip bench (pcscd, the virtual reader and virtual cards in
// private namespaces). Where the namespaces cannot be made (not root), they
// skip with the reason; on CI they must run, so there they fail instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "pellix/chipcard/testing/chip_bench.h"
#include "pellix/chipcard/testing/chip_test_util.h"

namespace pellix_testing {

class ChipBenchTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    bench_ = ChipBench::Get(why);
    if (bench_ == nullptr) {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true") FAIL() << "the chip bench must run on CI: " << why;
      GTEST_SKIP() << "chip bench unavailable: " << why;
    }
    std::string error;
    ASSERT_TRUE(bench_->StartPcscd(error)) << error;
  }

  void TearDown() override {
    if (bench_ != nullptr) bench_->RemoveCard();
  }

  void Insert(const PassportCard& card) {
    std::string error;
    ASSERT_TRUE(bench_->InsertPassport(card, error)) << error;
  }

  void Insert(const StorageCard& card) {
    std::string error;
    ASSERT_TRUE(bench_->InsertStorageCard(card, error)) << error;
  }

  static std::string Photo(const char* name) { return ChipBench::ScriptDir() + "/photos/" + name; }

  static Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  ChipBench* bench_ = nullptr;
};

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace pellix_testing
