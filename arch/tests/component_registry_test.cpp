#include "arch/component_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "arch/file_loader.h"
#include "arch/tests/test_components.h"
#include "arch/tests/test_util.h"

namespace qz::arch {
namespace {

using namespace testing;

class ComponentRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTestComponents(); }

  template <typename Interface>
  std::unique_ptr<Interface> FromText(const std::string& json) const {
    const yajl::Document document(json, "cfg.json");
    return CreateFromConfig<Interface>(yajl::Node(document), base_);
  }
  template <typename Interface>
  std::string ErrorFromText(const std::string& json) const {
    return ThrownText<std::exception>([&] { FromText<Interface>(json); });
  }

  const FilePath base_ = FilePath(std::shared_ptr<const AbstractFileLoader>(), "docs/pp", {}, true, true);
};

TEST_F(ComponentRegistryTest, TheFirstRegistrationOfAKeyWins) {
  EXPECT_EQ((RegisterImpl<Shape, Square<Shape>>("circle")), 0);
  const yajl::Document settings(R"({"name": "c1"})", "s");
  const auto made = CreateRegistered<Shape>("circle", yajl::Node(settings), base_);
  EXPECT_EQ(made->kind, "circle");
  EXPECT_EQ(made->setting, "c1");
  EXPECT_EQ(made->base, "docs/pp");
  // Keys are per interface.
  EXPECT_FALSE(GetRegistry<Postprocessor>().Contains("circle"));
  EXPECT_TRUE(GetRegistry<Postprocessor>().Contains("iban"));
}

TEST_F(ComponentRegistryTest, CreationFromAConfigurationNode) {
  const auto shape = FromText<Shape>(R"({"mclass": "Shape", "type": "square", "settings": {"name": "s"}})");
  EXPECT_EQ(shape->kind, "square");
  EXPECT_EQ(shape->setting, "s");
  EXPECT_EQ(shape->base, "docs/pp");
  // Without "settings" the implementation gets an empty node.
  EXPECT_EQ(FromText<Postprocessor>(R"({"mclass": "Postprocessor", "type": "iban"})")->setting, "<none>");
}

TEST_F(ComponentRegistryTest, ConfigurationErrorsAreReportedExactly) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"type": "iban", "settings": {}})", "Trying to configure Postprocessor iban without specified \"mclass\""},
      {R"({"mclass": "Rejector", "type": "iban"})", "Trying to configure Postprocessor with a config of mclass Rejector"},
      {R"({"mclass": "postprocessor", "type": "iban"})",
       "Trying to configure Postprocessor with a config of mclass postprocessor"},
      {R"({"mclass": "Postprocessor", "type": "Iban"})", "Postprocessor Iban is not registered"},
      {R"({"settings": {}})", "[cfg.json][type]: node not a string"},
      {R"({"mclass": "Postprocessor", "type": 5})", "[cfg.json][type]: node not a string"},
      {R"({"mclass": 7, "type": "iban"})", "[cfg.json][mclass]: node not a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorFromText<Postprocessor>(c.json), c.error) << c.json;
}

TEST_F(ComponentRegistryTest, WrappedConfigurationsOfAnInterfaceThatAllowsThem) {
  const auto wrapped = FromText<Features>(
      R"({"features": {"mclass": "Features", "type": "cardreader", "content": {"name": "w"}}})");
  EXPECT_EQ(wrapped->setting, "w");
  const auto plain = FromText<Features>(R"({"mclass": "Features", "type": "cardreader", "content": {"name": "p"}})");
  EXPECT_EQ(plain->setting, "p");
  EXPECT_EQ(ErrorFromText<Features>(R"({"features": {"type": "cardreader"}})"),
            "Trying to configure Features cardreader without specified \"mclass\"");
  // No "features" and no "type": the absent wrapper has no members.
  EXPECT_EQ(ErrorFromText<Features>(R"({"mclass": "Features"})"),
            "[cfg.json][features]: calling MaybeChild(type) from non-existing node");
}

TEST_F(ComponentRegistryTest, CreationFromAFileResolvesAgainstItsDirectoryOrTheFileItself) {
  const TempDir dir;
  dir.Write("docs/pp/a.json", R"({"mclass": "Postprocessor", "type": "iban"})");
  dir.Write("docs/pp/r.json", R"({"mclass": "Rejector", "type": "barcodes"})");
  dir.Write("docs/pp/bad.json", R"({"mclass": "Postprocessor", "type": )");
  const FilePath root(new RootedFileLoader(dir.path().string()), "", {}, true, true);
  EXPECT_EQ(CreateFromConfigFile<Postprocessor>(root / "docs/pp/a.json")->base, "docs/pp");
  EXPECT_EQ(CreateFromConfigFile<Rejector>(root / "docs/pp/r.json")->base, "docs/pp/r.json");
  EXPECT_EQ(ThrownText<std::exception>([&] { CreateFromConfigFile<Postprocessor>(root / "docs/pp/none.json"); }),
            "Failed to load " + dir.path().string() + "/docs/pp/none.json");
  EXPECT_EQ(ThrownText<std::exception>([&] { CreateFromConfigFile<Postprocessor>(root / "docs/pp/bad.json"); }), "Document is not valid");
}

TEST_F(ComponentRegistryTest, DirectFileCreationsThatNameThemselvesAreCycles) {
  const TempDir dir;
  dir.Write("a.json", R"({"mclass": "Shape", "type": "composite", "settings": {"direct_parts": ["b.json"]}})");
  dir.Write("b.json", R"({"mclass": "Shape", "type": "composite", "settings": {"direct_parts": ["a.json"]}})");
  const FilePath root(new RootedFileLoader(dir.path().string()), "", {}, true, true);
  EXPECT_EQ(ThrownText<std::exception>([&] { CreateFromConfigFile<Shape>(root / "a.json"); }),
            "Configuration cycle: \"a.json\" is loaded again while it is being loaded (a.json -> b.json -> a.json)");
  EXPECT_EQ(LoadGuard::Depth(), 0u);
}

}  // namespace
}  // namespace qz::arch
