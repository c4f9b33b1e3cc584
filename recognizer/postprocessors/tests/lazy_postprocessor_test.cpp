// Postprocessors held lazily by the path of their configuration file: built
// when the path is set or on first use as the bundle prefers, one instance
// per path shared by every holder, built again after a failed attempt, and
// built once when many threads ask at the same moment.

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "arch/component_registry.h"
#include "arch/lazy_object.h"
#include "ocr/postprocessor.h"
#include "test_util.h"

namespace {

using namespace tolvex_internal::testing;
using qz::arch::LazyComponent;
using qz::ocr::Postprocessor;

// Counts its constructions and keeps its base path; "delay_ms" makes its
// construction slow, so that threads meet inside it.
class Counting final : public Postprocessor {
 public:
  static inline std::atomic<int> constructed{0};

  Counting(const qz::yajl::Node& settings, const qz::arch::FilePath& path) : base_(path.GetPath()) {
    ++constructed;
    std::this_thread::sleep_for(std::chrono::milliseconds(settings.MaybeChild("delay_ms").AsInt(0)));
  }
  std::string GetName() const override { return "test_counting"; }
  void Postprocess(qz::ocr::OcrFieldCollection&, const Options&) const override {}
  std::unique_ptr<Postprocessor> Create(const qz::yajl::Node& settings,
                                        const qz::arch::FilePath& path) const override {
    return std::make_unique<Counting>(settings, path);
  }
  const std::string& Base() const { return base_; }

 private:
  std::string base_;
};

class LazyPostprocessor : public ::testing::Test {
 protected:
  void SetUp() override {
    qz::id::RegisterEngineComponents();
    qz::arch::RegisterImpl<Postprocessor, Counting>("test_counting");
    Counting::constructed = 0;
  }
  void WriteCounting(const std::string& name, int delay_ms = 0) const {
    bundle_.Write(name, R"({"mclass": "Postprocessor", "type": "test_counting", "settings": {"delay_ms": )" +
                            std::to_string(delay_ms) + "}}");
  }

  Bundle bundle_;
};

TEST_F(LazyPostprocessor, AnEagerPathBuildsAtOnce) {
  WriteCounting("docs/pp/counting.json");
  LazyComponent<Postprocessor> holder;
  holder.SetPath(bundle_.Root(false) / "docs/pp/counting.json");
  EXPECT_EQ(Counting::constructed.load(), 1);
  EXPECT_TRUE(holder.IsLoaded());
  const std::shared_ptr<Postprocessor> held = holder.Get();
  EXPECT_EQ(held->GetName(), "test_counting");
  // Built from its file, with the file's directory as its base.
  EXPECT_EQ(dynamic_cast<const Counting&>(*held).Base(), "docs/pp");
  EXPECT_EQ(holder.Get(), held);
  EXPECT_EQ(Counting::constructed.load(), 1);
}

TEST_F(LazyPostprocessor, ALazyPathBuildsOnFirstUse) {
  WriteCounting("counting.json");
  LazyComponent<Postprocessor> holder;
  holder.SetPath(bundle_.Root(true) / "counting.json");
  EXPECT_EQ(Counting::constructed.load(), 0);
  EXPECT_FALSE(holder.IsLoaded());
  const std::shared_ptr<Postprocessor> held = holder.Get();
  EXPECT_EQ(Counting::constructed.load(), 1);
  EXPECT_EQ(holder.Get(), held);
  EXPECT_EQ(Counting::constructed.load(), 1);
}

TEST_F(LazyPostprocessor, HoldersOfOnePathShareOneInstance) {
  WriteCounting("shared.json");
  LazyComponent<Postprocessor> eager;
  LazyComponent<Postprocessor> lazy;
  LazyComponent<Postprocessor> through_root;
  eager.SetPath(bundle_.Root(false) / "shared.json");
  lazy.SetPath(bundle_.Root(true) / "shared.json");
  through_root.SetPath(bundle_.Root(true) / "docs" / ":/shared.json");
  EXPECT_EQ(lazy.Get(), eager.Get());
  EXPECT_EQ(through_root.Get(), eager.Get());
  EXPECT_EQ(Counting::constructed.load(), 1);
  EXPECT_EQ(bundle_.Storage()->Size(), 1u);
}

TEST_F(LazyPostprocessor, AFailedLoadIsReportedAndTriedAgain) {
  LazyComponent<Postprocessor> eager;
  const std::string eager_error = ErrorOf([&] { eager.SetPath(bundle_.Root(false) / "missing.json"); });
  EXPECT_EQ(eager_error.rfind("Failed to load component from path \"missing.json\" : ", 0), 0u) << eager_error;

  LazyComponent<Postprocessor> lazy;
  lazy.SetPath(bundle_.Root(true) / "later.json");
  const std::string lazy_error = ErrorOf([&] { lazy.Get(); });
  EXPECT_EQ(lazy_error.rfind("Failed to load component from path \"later.json\" : ", 0), 0u) << lazy_error;
  EXPECT_FALSE(lazy.IsLoaded());
  // A configuration the factory refuses fails the same way.
  bundle_.Write("later.json", R"({"mclass": "Postprocessor", "type": "no_such"})");
  EXPECT_EQ(ErrorOf([&] { lazy.Get(); }),
            "Failed to load component from path \"later.json\" : Postprocessor no_such is not registered");
  WriteCounting("later.json");
  EXPECT_EQ(lazy.Get()->GetName(), "test_counting");
  EXPECT_EQ(Counting::constructed.load(), 1);
}

TEST_F(LazyPostprocessor, WithoutAPathThereIsNothingToBuild) {
  LazyComponent<Postprocessor> holder;
  const std::string error = ErrorOf([&] { holder.Get(); });
  EXPECT_EQ(error.rfind("LazyObject<", 0), 0u) << error;
  EXPECT_NE(error.find("Postprocessor"), std::string::npos) << error;
  EXPECT_TRUE(error.ends_with(">::Get(): init function is not set")) << error;
}

TEST_F(LazyPostprocessor, SixteenThreadsAskingTogetherBuildOnce) {
  WriteCounting("slow.json", 20);
  LazyComponent<Postprocessor> first;
  LazyComponent<Postprocessor> second;
  first.SetPath(bundle_.Root(true) / "slow.json");
  second.SetPath(bundle_.Root(true) / "slow.json");
  constexpr int kThreads = 16;
  std::vector<std::shared_ptr<Postprocessor>> got(kThreads);
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      got[t] = (t % 2 == 0 ? first : second).Get();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Counting::constructed.load(), 1);
  for (const auto& held : got) EXPECT_EQ(held, got[0]);
}

}  // namespace
