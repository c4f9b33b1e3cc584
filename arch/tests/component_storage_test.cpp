#include "arch/component_storage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "arch/file_loader.h"
#include "arch/lazy_object.h"
#include "arch/tests/test_components.h"
#include "arch/tests/test_util.h"

namespace qz::arch {
namespace {

using namespace testing;

// A bundle folder with a cache, as an engine holds them.
class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTestComponents(); }

  FilePath Root(bool lazy = true) const {
    return FilePath(std::make_shared<RootedFileLoader>(dir_.path().string()), "", storage_, lazy, true);
  }
  void Shape(const std::string& name, const std::string& type, const std::string& settings = "{}") const {
    dir_.Write(name, R"({"mclass": "Shape", "type": ")" + type + R"(", "settings": )" + settings + "}");
  }

  TempDir dir_;
  std::shared_ptr<ComponentStorage> storage_ = std::make_shared<ComponentStorage>();
};

TEST_F(BundleTest, AComponentIsCreatedOncePerPathAndShared) {
  Shape("docs/c.json", "circle", R"({"name": "one"})");
  const auto first = (Root() / "docs/c.json").GetComponent<testing::Shape>();
  const auto again = (Root() / "docs" / "c.json").GetComponent<testing::Shape>();
  EXPECT_EQ(first, again);
  EXPECT_EQ(first->setting, "one");
  EXPECT_EQ(first->base, "docs");
  EXPECT_EQ(storage_->Size(), 1u);
}

TEST_F(BundleTest, ConcurrentFirstRequestsCreateOneComponent) {
  Shape("slow.json", "slow");
  Slow::constructed = 0;
  std::vector<std::shared_ptr<testing::Shape>> got(6);
  std::vector<std::thread> threads;
  const FilePath path = Root() / "slow.json";
  for (std::size_t t = 0; t < got.size(); ++t) {
    threads.emplace_back([&, t] { got[t] = path.GetComponent<testing::Shape>(); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(Slow::constructed.load(), 1);
  for (const auto& shape : got) EXPECT_EQ(shape, got[0]);
}

TEST_F(BundleTest, NestedComponentsComeFromTheSameCache) {
  Shape("a.json", "composite", R"({"parts": ["parts/b.json", ":/parts/b.json"]})");
  Shape("parts/b.json", "square");
  const auto a = (Root() / "a.json").GetComponent<testing::Shape>();
  ASSERT_EQ(a->parts.size(), 2u);
  EXPECT_EQ(a->parts[0], a->parts[1]);
  EXPECT_EQ(a->parts[0]->kind, "square");
  EXPECT_EQ(storage_->Size(), 2u);
}

TEST_F(BundleTest, AConfigurationThatNamesItselfIsRefused) {
  Shape("self.json", "composite", R"({"parts": ["self.json"]})");
  Shape("a.json", "composite", R"({"parts": ["b.json"]})");
  Shape("b.json", "composite", R"({"parts": ["c.json"]})");
  Shape("c.json", "composite", R"({"direct_parts": ["a.json"]})");
  const std::string self = ThrownText<std::exception>([&] { (Root() / "self.json").GetComponent<testing::Shape>(); });
  EXPECT_NE(self.find("Configuration cycle: \"self.json\" is loaded again while it is being loaded "
                      "(self.json -> self.json)"),
            std::string::npos)
      << self;
  const std::string through = ThrownText<std::exception>([&] { (Root() / "a.json").GetComponent<testing::Shape>(); });
  EXPECT_NE(through.find("(a.json -> b.json -> c.json -> a.json)"), std::string::npos) << through;
  EXPECT_EQ(through.rfind("Failed to load component from path \"a.json\" : ", 0), 0u) << through;
  // Nothing half-made stays behind.
  EXPECT_EQ(storage_->Size(), 0u);
  EXPECT_EQ(LoadGuard::Depth(), 0u);
}

TEST_F(BundleTest, NestingIsBounded) {
  // A chain of distinct files deeper than the guard allows: each component
  // is two loads (cache and file).
  const int levels = static_cast<int>(kMaxLoadNesting / 2) + 1;
  for (int i = 0; i < levels; ++i) {
    Shape("n" + std::to_string(i) + ".json", "composite",
          i + 1 < levels ? R"({"parts": ["n)" + std::to_string(i + 1) + R"(.json"]})" : "{}");
  }
  const std::string error = ThrownText<std::exception>([&] { (Root() / "n0.json").GetComponent<testing::Shape>(); });
  EXPECT_NE(error.find("Configuration nesting deeper than 64 levels at \""), std::string::npos) << error;
  // One level less loads.
  storage_ = std::make_shared<ComponentStorage>();
  EXPECT_EQ((Root() / "n1.json").GetComponent<testing::Shape>()->kind, "composite");
}

TEST_F(BundleTest, FailuresAreWrappedWithThePathAndStoreNothing) {
  Shape("flaky.json", "flaky");
  Flaky::failures = 1;
  const FilePath path = Root() / "flaky.json";
  EXPECT_EQ(ThrownText<std::exception>([&] { path.GetComponent<testing::Shape>(); }),
            "Failed to load component from path \"flaky.json\" : flaky component refused");
  EXPECT_EQ(storage_->Size(), 0u);
  EXPECT_EQ(path.GetComponent<testing::Shape>()->kind, "flaky");

  EXPECT_EQ(ThrownText<std::exception>([&] { (Root() / "none.json").GetComponent<testing::Shape>(); }),
            "Failed to load component from path \"none.json\" : Failed to load " + dir_.path().string() + "/none.json");
  Shape("unknown.json", "hexagon");
  EXPECT_EQ(ThrownText<std::exception>([&] { (Root() / "unknown.json").GetComponent<testing::Shape>(); }),
            "Failed to load component from path \"unknown.json\" : Shape hexagon is not registered");
}

TEST_F(BundleTest, APathHoldsOneTypeOfComponent) {
  dir_.Write("pp.json", R"({"mclass": "Postprocessor", "type": "iban"})");
  const FilePath path = Root() / "pp.json";
  path.GetComponent<testing::Postprocessor>();
  EXPECT_EQ(ThrownText<std::exception>([&] { path.GetComponent<testing::Rejector>(); }),
            "Failed to load component from path \"pp.json\" : Can't cast stored object at path pp.json to type " +
                RuntimeTypeName(typeid(testing::Rejector)) + " (actual stored type is " +
                RuntimeTypeName(typeid(ComponentStorage::StoredComponent<testing::Postprocessor>)) + ")");
  EXPECT_EQ(RuntimeTypeName(typeid(ComponentStorage::StoredComponent<testing::Postprocessor>)),
            "N2qz4arch16ComponentStorage15StoredComponentINS0_7testing13PostprocessorEEE");
}

TEST_F(BundleTest, PathsWithoutALiveCacheCannotGetComponents) {
  const std::string expired =
      "FilePath::GetComponent<T>: ComponentStorage is expired or has never been created, make sure it was passed "
      "in FilePath constructor";
  const FilePath none(new RootedFileLoader(dir_.path().string()), "a.json", {}, true, true);
  EXPECT_EQ(ThrownText<std::exception>([&] { none.GetComponent<testing::Shape>(); }),
            "Failed to load component from path \"a.json\" : " + expired);
  const FilePath root = Root() / "a.json";
  storage_.reset();
  EXPECT_EQ(ThrownText<std::exception>([&] { root.GetComponent<testing::Shape>(); }),
            "Failed to load component from path \"a.json\" : " + expired);
}

TEST(LazyObjectTest, ProducesOnceAndRetriesAfterAFailure) {
  int calls = 0;
  LazyObject<std::shared_ptr<int>> lazy([&] {
    if (++calls == 1) throw std::runtime_error("first try fails");
    return std::make_shared<int>(calls);
  });
  EXPECT_EQ(ThrownText<std::exception>([&] { lazy.Get(); }), "first try fails");
  EXPECT_FALSE(lazy.IsReady());
  EXPECT_EQ(*lazy.Get(), 2);
  EXPECT_EQ(*lazy.Get(), 2);
  EXPECT_EQ(calls, 2);
}

TEST(LazyObjectTest, WithoutAnInitFunctionGetFails) {
  LazyObject<std::shared_ptr<int>> lazy;
  EXPECT_EQ(ThrownText<std::exception>([&] { lazy.Get(); }), "LazyObject<St10shared_ptrIiE>::Get(): init function is not set");
}

TEST(LazyObjectTest, ConcurrentFirstGetsProduceOnce) {
  std::atomic<int> calls{0};
  LazyObject<std::shared_ptr<int>> lazy([&] {
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::make_shared<int>(7);
  });
  std::vector<std::thread> threads;
  std::vector<int*> seen(6);
  for (std::size_t t = 0; t < seen.size(); ++t) threads.emplace_back([&, t] { seen[t] = lazy.Get().get(); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(calls.load(), 1);
  for (int* value : seen) EXPECT_EQ(value, seen[0]);
}

TEST_F(BundleTest, ALazyComponentLoadsOnFirstGetUnlessItsPathIsEager) {
  Shape("slow.json", "slow");
  Slow::constructed = 0;
  LazyComponent<testing::Shape> lazy;
  lazy.SetPath(Root(true) / "slow.json");
  EXPECT_EQ(Slow::constructed.load(), 0);
  EXPECT_FALSE(lazy.IsLoaded());
  EXPECT_EQ(lazy.Get()->kind, "slow");
  EXPECT_EQ(Slow::constructed.load(), 1);

  LazyComponent<testing::Shape> eager;
  Shape("c.json", "circle");
  eager.SetPath(Root(false) / "c.json");
  EXPECT_TRUE(eager.IsLoaded());
  // A new path forgets what was loaded.
  eager.SetPath(Root(true) / "slow.json");
  EXPECT_FALSE(eager.IsLoaded());
  EXPECT_EQ(eager.Get(), lazy.Get());

  LazyComponent<testing::Shape> unset;
  EXPECT_EQ(ThrownText<std::exception>([&] { unset.Get(); }).find("init function is not set") != std::string::npos, true);
}

}  // namespace
}  // namespace qz::arch
