// The bundle description, the forensic-check configuration and the internal
// engines built from them, read from small bundles written per test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "arch/file_loader.h"
#include "common/exceptions.h"
#include "id/engine/bundle_configuration.h"
#include "id/engine/bundle_forensics_configuration.h"
#include "id/engine/concrete_internal_engine.h"
#include "id/engine/internal_engine.h"
#include "id/testing/fake_recognizer.h"
#include "testing/temp_dir.h"

namespace qz::id {
namespace {

class BundleFolder : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) const { temp_.Write(name, text); }
  arch::FilePath File(const std::string& name) const {
    return arch::FilePath(std::make_shared<arch::RootedFileLoader>(dir_.string()), name, {}, true, false);
  }
  std::string Parse(const std::string& description) const {
    Write("bundle.json", description);
    arch::FilePath file = File("bundle.json");
    return testing::ThrownText<std::exception>([&] { BundleConfiguration(file, true, true); });
  }

  qz_testing::TempDir temp_;
  const std::filesystem::path dir_ = temp_.path();
};

TEST_F(BundleFolder, EnginesAreReadInKeyOrderIntoTheirModes) {
  Write("bundle.json", R"({
    "common_options": {"lang": "a", "enableCheckX": "true", "tz": "utc"},
    "engines": {
      "b": {"type": "tolvex_engine", "path": "x/b.json", "doctypes": ["t1", "t1", "t2"], "options": {"lang": "b"},
            "disabled_fields": {"t2": ["f1", "f2"], "t9": []}},
      "aa": {"type": "tolvex_engine", "path": "aa.json", "doctypes": ["t3"], "options": {}},
      "zz": {"type": "other", "whatever": 1},
      "f": {"type": "tolvex_engine", "mode": "fast", "path": "f.json", "doctypes": ["t1"], "options": {}}
    }})");
  arch::FilePath file = File("bundle.json");
  const BundleConfiguration configuration(file, false, true);
  EXPECT_FALSE(file.IsLazy());
  ASSERT_EQ(configuration.modes.size(), 2u);
  const auto& defaults = configuration.modes.at("default");
  ASSERT_EQ(defaults.size(), 2u);
  EXPECT_EQ(defaults[0].name, "b");
  EXPECT_EQ(defaults[1].name, "aa");
  EXPECT_EQ(defaults[0].path.GetPath(), "x/b.json");
  EXPECT_EQ(defaults[0].doctypes, (std::vector<std::string>{"t1", "t1", "t2"}));
  EXPECT_EQ(defaults[0].disabled_fields,
            (std::map<std::string, std::vector<std::string>>{{"t1", {}}, {"t2", {"f1", "f2"}}, {"t9", {}}}));
  EXPECT_EQ(defaults[0].options.at("b.lang"), "b");
  EXPECT_EQ(defaults[0].options.at("common.lang"), "a");
  EXPECT_EQ(configuration.modes.at("fast")[0].name, "f");
  // Without a forensics section forensics are off and locked, whatever the
  // common options said; other options stay.
  EXPECT_EQ(configuration.common_options.at("common.enableForensics"), "false");
  EXPECT_EQ(configuration.common_options.at("common.lockForensics"), "true");
  EXPECT_EQ(configuration.common_options.at("common.enableCheckX"), "true");
  EXPECT_EQ(configuration.forensics, nullptr);

  EXPECT_EQ(ExtractEngineOptions(defaults[0], defaults[0].options),
            (OptionMap{{"enableCheckX", "true"}, {"enableForensics", "false"}, {"lang", "b"}, {"lockForensics", "true"},
                       {"tz", "utc"}}));
  EXPECT_EQ(ExtractEngineOptions(defaults[1], defaults[0].options).at("lang"), "a");
}

TEST_F(BundleFolder, TheLazyPreferenceComesFromTheDescriptionWhenItHasOne) {
  Write("bundle.json", R"({"prefers_lazy_component_loading": true})");
  arch::FilePath file = File("bundle.json");
  BundleConfiguration(file, false, true);
  EXPECT_TRUE(file.IsLazy());
  EXPECT_EQ(Parse(R"({})"), "<no exception>");
  EXPECT_EQ(Parse(R"({"engines": {}})"),
            "Failed to parse bundle config: For multiple-mode bundle there must be a default mode");
  EXPECT_EQ(Parse(R"({"engines": []})"),
            "Failed to parse bundle config: [bundle.json][engines]: non-object nodes has no key-childs");
  EXPECT_EQ(Parse(R"({"engines": {"e": {"type": "tolvex_engine", "doctypes": [], "options": {}}}})"),
            "Failed to parse bundle config: [bundle.json][engines][e]: no such child: path");
  EXPECT_EQ(Parse(R"({"engines": {"e": {"type": "tolvex_engine", "path": "p", "doctypes": [1], "options": {}}}})"),
            "Failed to parse bundle config: [bundle.json][engines][e][doctypes]: trash in array");
  EXPECT_EQ(Parse(R"({"common_options": {"a": 1}})"),
            "Failed to parse bundle config: [bundle.json][common_options][a]: node not a string");
}

TEST_F(BundleFolder, AnUnusableFileAnalysisFileIsReportedAndSkipped) {
  Write("bundle.json", R"({"file_analysis_settings": "fa/none.json"})");
  arch::FilePath file = File("bundle.json");
  ::testing::internal::CaptureStderr();
  const BundleConfiguration configuration(file, true, true);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "Failed to load " + dir_.string() + "/fa/none.json\n");
  ASSERT_NE(configuration.file_analysis_settings, nullptr);
  EXPECT_EQ(configuration.file_analysis_settings->path.GetPath(), "fa/none.json");
  EXPECT_FALSE(configuration.file_analysis_settings->root.Exists());

  Write("fa/ok.json", R"({"options": {"x": "1"}})");
  Write("bundle.json", R"({"file_analysis_settings": "fa/ok.json"})");
  const BundleConfiguration good(file, true, true);
  EXPECT_TRUE(good.file_analysis_settings->root.HasChild("options"));
}

// ---- forensics ----------------------------------------------------------------------------------

class ForensicsTest : public BundleFolder {
 protected:
  BundleForensicsConfiguration Make(bool enabled, bool locked, const std::string& checks, OptionMap& options) const {
    // Check field -> attribute -> allowed values.
    Write("attributes.json", R"({"check_1000000006001": {"reason": ["photo", "uv"]}, "check_1000000009001": {}})");
    Write("checks.json", checks);
    Write("bundle.json", std::string(R"({"forensics": {"enabled": )") + (enabled ? "true" : "false") +
                             R"(, "locked": )" + (locked ? "true" : "false") +
                             R"(, "attributes": "attributes.json", "checks": "checks.json"}})");
    const yajl::Document document = yajl::LoadDocument(File("bundle.json"));
    return BundleForensicsConfiguration(yajl::Node(document).Child("forensics"), File("bundle.json"), options);
  }
  std::set<std::string> Enabled(const BundleForensicsConfiguration& forensics, const std::string& type) const {
    std::set<std::string> enabled{"stale"};
    forensics.GetEnabledChecks(enabled, type, available_);
    return enabled;
  }

  const std::set<std::string> available_{"check_1000000006001", "check_1000000010001", "check_2000000000001"};
};

TEST_F(ForensicsTest, OptionsAttributesAndEnabledChecks) {
  OptionMap options{{"common.enableForensics", "stale"}};
  const auto forensics = Make(true, false,
                              R"({"rus.passport.*": ["check_1000000006001"], "abc.def": ["check_1*", "1*"],
                                  "deu.id": ["check_2000000000001", "check_2000000000001"]})",
                              options);
  EXPECT_EQ(options, (OptionMap{{"common.enableForensics", "true"},
                                {"common.lockForensics", "false"},
                                {"common.enableCheck1*@abc.def", "true"},
                                {"common.enableCheck1000000006001@rus.passport.*", "true"},
                                {"common.enableCheck2000000000001@deu.id", "true"}}));
  EXPECT_EQ(forensics.GetAttributes().at("check_1000000006001").at("reason"),
            (std::vector<std::string>{"photo", "uv"}));
  EXPECT_TRUE(forensics.GetAttributes().at("check_1000000009001").empty());
  EXPECT_TRUE(forensics.GetChecks().at("__common__").empty());

  const struct {
    const char* type;
    std::set<std::string> enabled;
    const char* what;
  } cases[] = {
      {"rus.passport.national", {"check_1000000006001"}, "prefix key"},
      {"rus.passport", {}, "the dot of the prefix is required"},
      {"abc.def", {"check_1000000006001", "check_1000000010001"}, "check_1* enables, 1* alone matches nothing"},
      {"deu.id", {"check_2000000000001"}, "exact key"},
      {"ab", {}, "no key"},
  };
  for (const auto& c : cases) EXPECT_EQ(Enabled(forensics, c.type), c.enabled) << c.what;
}

TEST_F(ForensicsTest, CatchAllAndSwitchedOff) {
  OptionMap options;
  const auto all = Make(false, false, R"({"__common__": ["check_*"]})", options);
  EXPECT_EQ(options.at("common.enableCheck*"), "true");
  EXPECT_EQ(Enabled(all, "anything"), available_);
  const auto locked_off = Make(false, true, R"({"__common__": ["check_*"]})", options);
  EXPECT_TRUE(Enabled(locked_off, "anything").empty());
}

TEST_F(ForensicsTest, MalformedKeysAndIdentifiers) {
  const std::string non_prefix =
      "Failed to configure BF configuration: non-prefix wildcards for doctype identifier are not supported";
  const std::string catch_all = "Failed to configure BF configuration: only catch-all wildcards are supported";
  const struct {
    const char* checks;
    std::string error;
  } cases[] = {
      {R"({"a*c": ["*"]})", non_prefix},
      {R"({"*a": ["*"]})", non_prefix},
      {R"({"abc.*": ["*"], "x": ["check_*"]})", "<no exception>"},
      {R"({"x": ["check_100000000600"]})", catch_all},     // 12 characters
      {R"({"x": ["check_10000000060011"]})", catch_all},   // 14 characters
      {R"({"x": ["ab*"]})", catch_all},                    // three characters ending in "*"
      {R"({"a": ["ab*"], "b*c": ["*"]})", non_prefix},     // keys are checked before identifiers
      {R"({"x": [5]})", "[checks.json][x]: trash in array"},
  };
  for (const auto& c : cases) {
    OptionMap options;
    EXPECT_EQ(testing::ThrownText<std::exception>([&] { Make(true, true, c.checks, options); }), c.error) << c.checks;
  }
}

// ---- internal engines -------------------------------------------------------------------------

class InternalEngineTest : public BundleFolder {
 protected:
  void SetUp() override { testing::RegisterFakeRecognizer(); }

  BundleEngineConfiguration Configuration(const std::string& description, const std::string& type = "tolvex_engine") {
    Write("engine.json", description);
    BundleEngineConfiguration configuration = testing::EngineConfiguration("passport", {"a", "a", "b"});
    configuration.type = type;
    configuration.path = File("engine.json");
    return configuration;
  }
};

TEST_F(InternalEngineTest, InitializeFillsOneEntryPerDocumentType) {
  OptionMap options;
  Write("attributes.json", "{}");
  Write("checks.json", R"({"a": ["check_1000000006001"]})");
  Write("bundle.json", R"({"forensics": {"enabled": true, "locked": true, "attributes": "attributes.json",
                            "checks": "checks.json"}})");
  const yajl::Document document = yajl::LoadDocument(File("bundle.json"));
  const auto forensics =
      std::make_shared<BundleForensicsConfiguration>(yajl::Node(document).Child("forensics"), File("bundle.json"), options);

  const auto engine = IdInternalEngine::Create(Configuration(R"({"fields": ["f"]})"), forensics, false);
  EXPECT_TRUE(engine->IsInitialized());
  EXPECT_EQ(engine->GetSupportedDocumentTypes(), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(engine->GetSupportedFields("a"), std::set<std::string>{"f"});
  EXPECT_EQ(engine->GetSupportedForensicFields("a"), std::set<std::string>{"check_1000000006001"});
  EXPECT_TRUE(engine->GetSupportedForensicFields("b").empty());
  EXPECT_STREQ(engine->GetDocInfo("b").GetDocumentName(), "b");

  const auto without = IdInternalEngine::Create(Configuration("{}"), nullptr, false);
  EXPECT_TRUE(without->GetSupportedForensicFields("a").empty());
}

TEST_F(InternalEngineTest, QueriesAndSpawnsFailUntilInitialized) {
  const auto engine = IdInternalEngine::Create(Configuration("{}"), nullptr, true);
  const auto message = [](auto call) {
    try {
      call();
    } catch (const common::BaseException& error) {
      return std::string(error.ExceptionClassName()) + ": " + error.what();
    }
    return std::string("<no exception>");
  };
  EXPECT_EQ(message([&] { engine->GetDocInfo("a"); }),
            "UninitializedObjectException: GetDocInfo(): internal engine passportis not yet initialized");
  EXPECT_EQ(message([&] { engine->SpawnSession(nullptr, nullptr, nullptr, nullptr); }),
            "UninitializedObjectException: SpawnSession(): engine passport is not initialized");
  engine->Initialize();
  EXPECT_EQ(message([&] { engine->GetSupportedFields("deu.id"); }),
            "InvalidKeyException: GetSupportedFields(): internal engine passport does not have doctype deu.id");
  EXPECT_EQ(message([] { IdInternalEngine::Create(BundleEngineConfiguration(), nullptr, true); }),
            "InvalidStateException: IdInternalEngine::Create: unknown type of internal engine: ");
}

TEST_F(InternalEngineTest, AFailedLoadLeavesTheEngineUninitializedAndRetryable) {
  const auto engine = IdInternalEngine::Create(Configuration(R"({"fail": "no templates"})"), nullptr, true);
  const std::string expected =
      "Initialize() of enginepassport: exception caught after initialization: no templates";
  try {
    engine->Initialize();
    FAIL();
  } catch (const common::InternalException& error) {
    EXPECT_EQ(error.what(), expected);
  }
  EXPECT_FALSE(engine->IsInitialized());
  Write("engine.json", "{}");
  engine->Initialize();
  EXPECT_TRUE(engine->IsInitialized());
  try {
    IdInternalEngine::Create(Configuration(R"({"fail": "no templates"})"), nullptr, false);
    FAIL();
  } catch (const common::InternalException& error) {
    EXPECT_EQ(error.what(), expected);
  }
}

}  // namespace
}  // namespace qz::id
