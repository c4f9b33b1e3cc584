#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "recognizer/session/utils/common_session_settings.h"

namespace {

using qz::css::CommonSessionSettings;

TEST(CommonSessionSettings, ForensicsAreOnOnlyForTheExactWordTrue) {
  const struct {
    const char* value;
    bool on;
  } cases[] = {{"true", true}, {"TRUE", false}, {"True", false}, {" true", false}, {"true ", false},
               {"1", false},   {"", false},     {"yes", false}};
  for (const auto& c : cases) {
    CommonSessionSettings settings;
    settings.SetOption("enableForensics", c.value);
    EXPECT_EQ(qz::utils::IsForensicsEnabled(settings), c.on) << '"' << c.value << '"';
  }
  EXPECT_FALSE(qz::utils::IsForensicsEnabled(CommonSessionSettings()));
}

TEST(CommonSessionSettings, ForensicZonesAreOnOnlyForTheExactWordTrue) {
  const struct {
    const char* value;
    bool on;
  } cases[] = {{"true", true}, {"True", false}, {"false", false}, {"", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(qz::utils::IsForensicZonesEnabled({{"enableForensicZones", c.value}}), c.on) << c.value;
    // The forensics switch is a different option.
    EXPECT_FALSE(qz::utils::IsForensicZonesEnabled({{"enableForensics", c.value}}));
  }
  EXPECT_FALSE(qz::utils::IsForensicZonesEnabled({}));
}

TEST(CommonSessionSettings, SettersReplaceAndOrderByName) {
  CommonSessionSettings settings;
  settings.SetOption("zeta", "1");
  settings.SetOption("alpha", "2");
  settings.SetOption("Beta", "3");
  settings.SetOption("alpha", "4");
  const std::vector<std::pair<std::string, std::string>> listed(settings.GetOptions().begin(),
                                                                 settings.GetOptions().end());
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{"Beta", "3"}, {"alpha", "4"}, {"zeta", "1"}}));

  settings.SetOptions({{"enableForensics", "true"}});
  EXPECT_EQ(settings.GetOptions().size(), 1u);
  EXPECT_TRUE(qz::utils::IsForensicsEnabled(settings));
  settings.SetOptions(settings.GetOptions());
  EXPECT_EQ(settings.GetOptions().size(), 1u);
  settings.SetOptions({});
  EXPECT_FALSE(qz::utils::IsForensicsEnabled(settings));

  settings.SetDocumentTypes({"rus.passport.national", "mrz.mrp"});
  CommonSessionSettings copy;
  copy.SetOption("x", "y");
  copy = settings;
  EXPECT_TRUE(copy.GetOptions().empty());
  EXPECT_EQ(copy.GetDocumentTypes(), (std::vector<std::string>{"rus.passport.national", "mrz.mrp"}));
}

}  // namespace
