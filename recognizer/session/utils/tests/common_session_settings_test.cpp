#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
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

TEST(DocumentTypeFieldSet, TheEntryElseTheFallbackElseTheQuerysError) {
  const std::map<std::string, std::set<std::string>> sets = {{"a.x", {"name"}}};
  const std::set<std::string> empty;
  int asked = 0;
  const auto fallback = [&]() -> const std::set<std::string>* {
    ++asked;
    return &empty;
  };
  EXPECT_EQ(qz::utils::GetDocumentTypeFieldSet(sets, "a.x", "GetDisabledFields", fallback),
            std::set<std::string>{"name"});
  EXPECT_EQ(asked, 0);  // an entry needs no fallback
  EXPECT_EQ(&qz::utils::GetDocumentTypeFieldSet(sets, "b.y", "GetDisabledFields", fallback), &empty);
  EXPECT_EQ(asked, 1);
  const struct {
    const char* query;
    std::function<const std::set<std::string>*()> fallback;
  } failures[] = {{"GetDisabledFields", nullptr}, {"GetDisabledForensicFields", [] { return nullptr; }}};
  for (const auto& c : failures) {
    try {
      qz::utils::GetDocumentTypeFieldSet(sets, "A.x", c.query, c.fallback);
      ADD_FAILURE() << c.query;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), std::string(c.query) + ": no such document type: A.x");
    }
  }
}

}  // namespace
