#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "id/engine/file_analysis_session_settings_impl.h"
#include "common/testing/thrown.h"

namespace qz::id {
namespace {

using common::testing::ThrownError;

IdFileAnalysisSessionSettingsImpl Configured() {
  return IdFileAnalysisSessionSettingsImpl({{"enableFileAnalysis", "false"}, {"level", "2"}},
                                           {"check_ela", "check_exif"}, {"check_exif"});
}

TEST(FileAnalysisSettingsTest, OptionsCanChangeButNotAppear) {
  IdFileAnalysisSessionSettingsImpl s = Configured();
  s.SetOption("enableFileAnalysis", "true");
  EXPECT_STREQ(s.GetOption("enableFileAnalysis"), "true");
  EXPECT_EQ(ThrownError([&] { s.SetOption("fresh", "1"); }),
            "InvalidKeyException: ImageqaSessionSettings::SetOption: no option with name fresh");
  EXPECT_EQ(s.GetOptionsCount(), 2);
  EXPECT_EQ(ThrownError([&] { s.GetOption("fresh"); }),
            "InvalidKeyException: ImageqaSessionSettings::GetOption: no option with name fresh");
  EXPECT_THROW(s.RemoveOption("fresh"), common::InvalidKeyException);
  s.RemoveOption("level");
  EXPECT_FALSE(s.HasOption("level"));
}

TEST(FileAnalysisSettingsTest, OnlySupportedFieldsCanBeEnabled) {
  IdFileAnalysisSessionSettingsImpl s = Configured();
  s.EnableField("check_ela");
  s.EnableField("check_ela");
  std::vector<std::string> enabled;
  for (auto it = s.EnabledFieldsBegin(); it != s.EnabledFieldsEnd(); ++it) {
    enabled.emplace_back(it.GetValue());
  }
  EXPECT_EQ(enabled, (std::vector<std::string>{"check_ela", "check_exif"}));
  EXPECT_EQ(ThrownError([&] { s.EnableField("check_dpi"); }),
            "InvalidArgumentException: Field check_dpiis not supported");
  EXPECT_EQ(ThrownError([&] { s.DisableField("check_dpi"); }),
            "InvalidArgumentException: Field check_dpiis not supported");
  s.DisableField("check_exif");
  s.DisableField("check_exif");
  EXPECT_EQ(s.GetEnabledFieldsCount(), 1);
  std::unique_ptr<IdFileAnalysisSessionSettingsImpl> clone(s.Clone());
  clone->DisableField("check_ela");
  EXPECT_TRUE(s.HasEnabledField("check_ela"));
}

}  // namespace
}  // namespace qz::id
