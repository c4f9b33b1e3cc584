#include "tplfinder/template_configuration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tplfinder/tests/test_support.h"

namespace qz::tplfinder {
namespace {

using namespace testing;

TEST(TemplateConfiguration, SizesRoundToATenthOfAMillimetre) {
  struct Case {
    double given;
    double rounded;
  } cases[] = {
      {85.6, 85.6},
      {53.98, 54.0},
      {88.04, 88.0},
      {0.05, 0.1},
      {-0.05, -0.1},
      {0.0, 0.0},
      {-0.04, 0.0},
      // Far beyond any 32-bit integer of tenths: rounded, not wrapped.
      {3.0e9, 3.0e9},
      {-1.0e12, -1.0e12},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundSizeMm(c.given), c.rounded) << c.given;
  EXPECT_FALSE(std::signbit(RoundSizeMm(0.0)));
  EXPECT_TRUE(std::isnan(RoundSizeMm(std::numeric_limits<double>::quiet_NaN())));
}

TEST(TemplateConfiguration, DescriptionFileWithEveryMember) {
  RegisterAll();
  const Bundle bundle = Bundle::Folder();
  const TemplateConfiguration passport(bundle.Path("bundle/templates/passport.json"));
  EXPECT_EQ(passport.GetName(), "passport");
  EXPECT_EQ(passport.GetSizeMm().width, 125.0);
  EXPECT_EQ(passport.GetSizeMm().height, 88.0);
  EXPECT_EQ(passport.GetSizePx().width, 1250);
  EXPECT_EQ(passport.GetSizePx().height, 880);
  EXPECT_EQ(passport.GetConstFieldHeight(), 40);
  EXPECT_TRUE(passport.GetRefine());
  EXPECT_EQ(passport.GetLinkedTemplates(), (std::map<std::string, std::string>{{"passport_back", "bot"}}));
  ASSERT_EQ(passport.GetAttributes().size(), 1u);
  EXPECT_EQ(passport.GetAttributes()[0].rect.y, 20);
  EXPECT_EQ(passport.GetAttributes()[0].rect.width, 300);
  EXPECT_TRUE(passport.HasMrzAttribute());
  EXPECT_EQ(passport.GetFeatures()->GetName(), "dummy");

  // The back names the same forensic file (after resolution): one object.
  const TemplateConfiguration back(bundle.Path("bundle/templates/passport_back.json"));
  EXPECT_EQ(back.GetSizeMm().height, 54.0);
  ASSERT_NE(passport.GetForensicFeatures(), nullptr);
  EXPECT_EQ(passport.GetForensicFeatures(), back.GetForensicFeatures());
  EXPECT_EQ(back.GetFeatures()->GetName(), "combination");
  // A file whose root is the features node itself.
  EXPECT_EQ(TemplateConfiguration(bundle.Path("bundle/templates/root_features.json")).GetFeatures()->GetName(),
            "dummy");
}

TEST(TemplateConfiguration, DefaultsOfAbsentMembers) {
  const Json json(R"({"name": "card", "size_mm": [0, 0], "size_px": [10, 20], "options": {}})");
  const TemplateConfiguration card(json.root, qz::arch::FilePath(), qz::arch::FilePath());
  EXPECT_EQ(card.GetConstFieldHeight(), 0);
  EXPECT_TRUE(card.GetLinkedTemplates().empty());
  EXPECT_TRUE(card.GetAttributes().empty());
  EXPECT_FALSE(card.HasMrzAttribute());
  EXPECT_FALSE(card.GetRefine());
  EXPECT_EQ(card.GetForensicFeatures(), nullptr);
  EXPECT_EQ(card.GetSizeMm().width, 0.0);
}

TEST(TemplateConfiguration, InitErrors) {
  struct Case {
    const char* members;
    const char* error;
  } cases[] = {
      {R"("linked_templates": ["back"])", "TemplateConfiguration::Init: card linked_templates should be a dict"},
      {R"("linked_templates": {"back": "bottom"})",
       "TemplateConfiguration::Init: card location is not set properly, the value should be \"top/bot/left/right\""},
      // The self-link is refused even with a valid side; a wrong side is
      // reported first.
      {R"("linked_templates": {"card": "left"})", "TemplateConfiguration::Init: card is self-linked"},
      {R"("linked_templates": {"card": "up"})",
       "TemplateConfiguration::Init: card location is not set properly, the value should be \"top/bot/left/right\""},
      {R"("options": {"refine": "yes"})", "[config][options][refine]: node not a boolean"},
  };
  for (const Case& c : cases) {
    const Json json(std::string(R"({"name": "card", "size_mm": [1, 1], "size_px": [1, 1], )") + c.members + "}");
    EXPECT_EQ(ErrorOf([&] { TemplateConfiguration(json.root, qz::arch::FilePath(), qz::arch::FilePath()); }), c.error)
        << c.members;
  }
  const Json empty(R"({"name": "card", "size_mm": [1, 1], "size_px": [1, 1], "linked_templates": {}})");
  EXPECT_TRUE(
      TemplateConfiguration(empty.root, qz::arch::FilePath(), qz::arch::FilePath()).GetLinkedTemplates().empty());
  const Json short_size(R"({"name": "card", "size_mm": [1], "size_px": [1, 1]})");
  EXPECT_EQ(ErrorOf([&] { TemplateConfiguration(short_size.root, qz::arch::FilePath(), qz::arch::FilePath()); }),
            "[config][size_mm]: incorrect index: 1");
}

TEST(TemplateConfiguration, EagerLoadingFailsAtLoadLazyLoadingAtFirstUse) {
  RegisterAll();
  const std::string failure = "Failed to load component from path \"bundle/templates/no_features.json\" : ";
  const Bundle eager = Bundle::Folder(false);
  const std::string error = ErrorOf([&] { TemplateConfiguration(eager.Path("bundle/templates/no_features.json")); });
  EXPECT_EQ(error.rfind(failure, 0), 0u) << error;

  const Bundle lazy = Bundle::Folder(true);
  const TemplateConfiguration record(lazy.Path("bundle/templates/no_features.json"));
  for (int call = 0; call < 2; ++call) EXPECT_EQ(ErrorOf([&] { record.GetFeatures(); }), error) << "call " << call;

  // Lazy components load on first use, from the zipped bundle too.
  const Bundle zipped = Bundle::Zip(true);
  const TemplateConfiguration passport(zipped.Path("bundle/templates/passport.json"));
  EXPECT_EQ(zipped.storage->Size(), 0u);
  EXPECT_EQ(passport.GetForensicFeatures()->GetName(), "passport_forensic");
  EXPECT_EQ(passport.GetFeatures()->GetName(), "dummy");
  EXPECT_EQ(zipped.storage->Size(), 2u);
}

}  // namespace
}  // namespace qz::tplfinder
