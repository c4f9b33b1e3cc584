#include <gtest/gtest.h>

#include <string>

#include "tplfinder/tests/test_support.h"

namespace qz::tplfinder {
namespace {

using namespace testing;

TplFinderResult RunOnce(const std::string& type, const std::string& settings, TplFinderResult result) {
  const auto finder = MakeFinder(type, settings);
  auto session = Spawn(*finder);
  Frame none;  // neither finder looks at the frame
  session->ProcessStreamFrame(none, result);
  return result;
}

Template Square(const std::string& name) {
  Template found = MakeTemplate(name, 0.5, 0.6);
  found.quad.quad = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  found.attributes["DPI"] = "300";
  return found;
}

TEST(PaddingFinder, ScalesEveryQuadAboutItsCentre) {
  TplFinderResult given;
  given.variants = {{Square("a"), Square("b")}, {Square("c")}};
  const TplFinderResult padded = RunOnce("padding", R"({"multiplier": 1.2})", given);
  const double m = static_cast<float>(1.2);
  for (const auto& variant : padded.variants) {
    for (const Template& found : variant) {
      EXPECT_DOUBLE_EQ(found.quad.quad.a.x, 5 - 5 * m);
      EXPECT_DOUBLE_EQ(found.quad.quad.a.y, 5 - 5 * m);
      EXPECT_DOUBLE_EQ(found.quad.quad.c.x, 5 + 5 * m);
      EXPECT_NEAR(found.quad.quad.b.x, 11, 1e-6);
      EXPECT_NEAR(found.quad.quad.b.y, -1, 1e-6);
      EXPECT_EQ(found.Score(), 0.3);
      EXPECT_EQ(found.attributes.at("DPI"), "300");
    }
  }
  const TplFinderResult mirrored = RunOnce("padding", R"({"multiplier": -1})", given);
  EXPECT_EQ(mirrored.variants[1][0].quad.quad.a.x, 10.0);
  EXPECT_EQ(mirrored.variants[1][0].quad.quad.c.y, 0.0);
  EXPECT_EQ(RunOnce("padding", "{}", given).variants[0][0].quad.quad.c.x, 10.0);
  EXPECT_TRUE(RunOnce("padding", "{}", {}).variants.empty());
  EXPECT_EQ(ErrorOf([] { MakeFinder("padding", R"({"multiplier": "big"})"); }),
            "[config][settings][multiplier]: node not a double");
}

TEST(CloningFinder, SingleTemplateVariantsGetClones) {
  TplFinderResult given;
  given.variants = {{Square("a")}, {Square("b"), Square("c")}, {}, {Square("d")}};
  struct Case {
    const char* settings;
    const char* names;
  } cases[] = {
      {R"({"cloned_tpl_names": ["x", "y"], "remove_original": false})", "a,x,y|b,c||d,x,y"},
      {R"({"cloned_tpl_names": ["x", "y"], "remove_original": true})", "x,y|b,c||x,y"},
      {R"({"cloned_tpl_names": [], "remove_original": true})", "|b,c||"},
      {R"({"cloned_tpl_names": [], "remove_original": false})", "a|b,c||d"},
  };
  for (const Case& c : cases) {
    const TplFinderResult cloned = RunOnce("cloning", c.settings, given);
    EXPECT_EQ(Names(cloned), c.names) << c.settings;
    for (const auto& variant : cloned.variants) {
      for (const Template& found : variant) EXPECT_EQ(found.Score(), 0.3);
    }
  }
}

TEST(CloningFinder, SettingsErrors) {
  struct Case {
    const char* settings;
    const char* error;
  } cases[] = {
      {R"({"remove_original": true})", "[config][settings][cloned_tpl_names]: non-array nodes cannot fill vectors"},
      {R"({"cloned_tpl_names": ["x", 1], "remove_original": true})",
       "[config][settings][cloned_tpl_names][1]: node not a string"},
      {R"({"cloned_tpl_names": []})", "[config][settings][remove_original]: node not a boolean"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { MakeFinder("cloning", c.settings); }), c.error) << c.settings;
}

}  // namespace
}  // namespace qz::tplfinder
