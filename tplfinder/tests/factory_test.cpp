#include <gtest/gtest.h>

#include <string>

#include "arch/component_registry.h"
#include "tplfinder/simple/dummy_tplfinder.h"
#include "tplfinder/template_features.h"
#include "tplfinder/tests/test_support.h"
#include "tplfinder/tplfinder_components.h"

namespace qz::tplfinder {
namespace {

using namespace testing;

TEST(FinderFactory, CreatesRegisteredFindersByKey) {
  RegisterAll();
  for (const std::string& key : GetRegisteredFinderKeys()) {
    EXPECT_TRUE(qz::arch::GetRegistry<TplFinderEngineInteface>().Contains(key)) << key;
  }
  const auto finder = MakeFinder("dummy", R"({"set_type": true, "doc_type": "passport", "set_quad": false})");
  EXPECT_EQ(finder->GetName(), "dummy");
  EXPECT_NE(dynamic_cast<DummyTplFinderEngine*>(finder.get()), nullptr);
  // Create makes a new engine of the same class from settings.
  const Json settings(R"({"set_type": false, "set_quad": false})");
  EXPECT_EQ(finder->Create(settings.root, qz::arch::FilePath())->GetName(), "dummy");
}

TEST(FinderFactory, ConfigurationErrorsHaveTheFactoryTexts) {
  struct Case {
    const char* config;
    const char* error;
  } cases[] = {
      {R"({"type": "dummy", "settings": {}})",
       "Trying to configure TplFinderEngineInteface dummy without specified \"mclass\""},
      {R"({"mclass": "TemplateFeatures", "type": "dummy"})",
       "Trying to configure TplFinderEngineInteface with a config of mclass TemplateFeatures"},
      {R"({"mclass": "TplFinderEngineInteface", "type": "Dummy"})", "TplFinderEngineInteface Dummy is not registered"},
      // The type is read first: a node without "type" and "mclass" fails on
      // the type.
      {R"({"settings": {}})", "[config][type]: node not a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { MakeFinder(c.config); }), c.error) << c.config;
}

// Another class that a later registration tries to put under "dummy".
class NotTheDummy : public DummyTplFinderEngine {
 public:
  using DummyTplFinderEngine::DummyTplFinderEngine;
  std::string GetName() const override { return "not_the_dummy"; }
};

TEST(FinderFactory, FirstRegistrationOfAKeyWins) {
  RegisterAll();
  qz::arch::RegisterImpl<TplFinderEngineInteface, NotTheDummy>("dummy");
  EXPECT_EQ(MakeFinder("dummy", R"({"set_type": false, "set_quad": false})")->GetName(), "dummy");
}

TEST(FeatureFactory, ConfigurationErrorsHaveTheFactoryTexts) {
  RegisterAll();
  struct Case {
    const char* config;
    const char* error;
  } cases[] = {
      {R"({"type": "dummy"})", "Trying to configure TemplateFeatures dummy without specified \"mclass\""},
      {R"({"mclass": "TplFinderEngineInteface", "type": "dummy"})",
       "Trying to configure TemplateFeatures with a config of mclass TplFinderEngineInteface"},
      {R"({"mclass": "TemplateFeatures", "type": "foo"})", "TemplateFeatures foo is not registered"},
      {R"({"features": {"mclass": "TemplateFeatures", "type": "combination", "content": {}}})",
       "[config][features][content]: no such child: features_map"},
  };
  for (const Case& c : cases) {
    const Json json(c.config);
    EXPECT_EQ(ErrorOf([&] { qz::arch::CreateFromConfig<TemplateFeatures>(json.root, qz::arch::FilePath()); }), c.error)
        << c.config;
  }
}

TEST(FeatureFactory, DummyAndCombinationKinds) {
  RegisterAll();
  const Json dummy(R"({"features": {"mclass": "TemplateFeatures", "type": "dummy"}})");
  EXPECT_EQ(qz::arch::CreateFromConfig<TemplateFeatures>(dummy.root, qz::arch::FilePath())->GetName(), "dummy");

  const Json combination(R"({"mclass": "TemplateFeatures", "type": "combination", "content": {"features_map": {
      "b": {"mclass": "TemplateFeatures", "type": "dummy"},
      "a": {"features": {"mclass": "TemplateFeatures", "type": "dummy"}},
      "a": {"mclass": "TemplateFeatures", "type": "combination", "content": {"features_map": {}}}}}})");
  const auto made = qz::arch::CreateFromConfig<TemplateFeatures>(combination.root, qz::arch::FilePath());
  ASSERT_EQ(made->GetName(), "combination");
  const auto& map = dynamic_cast<const CombinationTemplateFeatures&>(*made).features_map;
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("a")->GetName(), "dummy") << "a repeated entry keeps its first set";
  EXPECT_EQ(map.at("b")->GetName(), "dummy");

  const Json empty(R"({"mclass": "TemplateFeatures", "type": "combination", "content": {"features_map": {}}})");
  const auto none = qz::arch::CreateFromConfig<TemplateFeatures>(empty.root, qz::arch::FilePath());
  EXPECT_TRUE(dynamic_cast<const CombinationTemplateFeatures&>(*none).features_map.empty());
}

class BundleTree : public ::testing::TestWithParam<bool> {
 protected:
  Bundle MakeBundle() const { return GetParam() ? Bundle::Zip() : Bundle::Folder(); }
};

TEST_P(BundleTree, TreeOfFilesRunsOnAFrame) {
  RegisterAll();
  const Bundle bundle = MakeBundle();
  // Through the component cache: one engine per path.
  const auto finder = bundle.Path("bundle/finder.json").GetComponent<TplFinderEngineInteface>();
  EXPECT_EQ(finder, bundle.Path("bundle/finder.json").GetComponent<TplFinderEngineInteface>());
  EXPECT_EQ(finder->GetName(), "multi_sequence");

  auto session = Spawn(*finder);
  Frame frame = LoadFrame("page_1000x700.png");
  TplFinderResult result;
  session->ProcessStreamFrame(frame, result);
  // children/a.json found its own child b.json beside it: the passport at
  // the middle half of the page, then padded by 1.5 about its centre.
  ASSERT_EQ(Names(result), "passport");
  const MinQuad2d& q = result.variants[0][0].quad.quad;
  EXPECT_DOUBLE_EQ(q.a.x, 125.0);
  EXPECT_DOUBLE_EQ(q.a.y, 87.5);
  EXPECT_DOUBLE_EQ(q.c.x, 875.0);
  EXPECT_DOUBLE_EQ(q.c.y, 612.5);
}

TEST_P(BundleTree, ChildThatFailsToLoadIsWrappedWithItsPath) {
  RegisterAll();
  const Bundle bundle = MakeBundle();
  const std::string loader_error = ErrorOf([&] { bundle.Path("bundle/children/missing.json").GetTextFileContent(); });
  EXPECT_EQ(
      ErrorOf([&] { qz::arch::CreateFromConfigFile<TplFinderEngineInteface>(bundle.Path("bundle/broken.json")); }),
      "Failed to create tplfinder: \n\t" + loader_error +
          "\n [finder configuration path: bundle/children/missing.json]");
  EXPECT_EQ(ErrorOf([&] {
              qz::arch::CreateFromConfigFile<TplFinderEngineInteface>(bundle.Path("bundle/broken_inline.json"));
            }),
            "Failed to create tplfinder: \n\tTplFinderEngineInteface Dummy is not registered");
}

TEST_P(BundleTree, TreeNamingItsOwnFileFailsThroughTheCycleGuard) {
  RegisterAll();
  const Bundle bundle = MakeBundle();
  const std::string error = ErrorOf([&] { bundle.Path("bundle/cycle.json").GetComponent<TplFinderEngineInteface>(); });
  EXPECT_NE(error.find("Configuration cycle: \"bundle/cycle.json\" is loaded again while it is being loaded"),
            std::string::npos)
      << error;
}

INSTANTIATE_TEST_SUITE_P(FolderAndZip, BundleTree, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "zip" : "folder"; });

}  // namespace
}  // namespace qz::tplfinder
