// Scanner options: validators, the meta information of a configuration and
// the value sets behind Params.

#include <gtest/gtest.h>

#include <set>

#include "common/exceptions.h"
#include "core/scanengine/params.h"
#include "core/scanengine/params_impl.h"
#include "core/scanengine/tests/test_util.h"

namespace scan_test {
namespace {

using qz::common::InternalException;
using qz::common::InvalidArgumentException;
using qz::common::InvalidKeyException;
using qz::scan::ParamsImpl;
using qz::scan::ParamsMetaInfo;

TEST(ValidatorTest, EntriesAcceptWhatTheirTypeAllows) {
  struct Case {
    const char* entry;
    std::vector<std::string> accepted;
    std::vector<std::string> rejected;
  };
  const Case cases[] = {
      {R"({})", {"", "abc"}, {}},
      {R"({"default_val": "x"})", {"", "y"}, {}},
      {R"({"type": "default"})", {"", "anything"}, {}},
      {R"({"type": "enum", "pos_val": ["true", "false"]})", {"true", "false"}, {"True", "1", "true ", ""}},
      {R"({"type": "enum", "pos_val": ["true", "true"]})", {"true"}, {"false"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const auto validator = qz::scan::CreateValidator(Json(c.entry));
    for (const std::string& value : c.accepted) EXPECT_TRUE(validator->validate(value)) << value;
    for (const std::string& value : c.rejected) EXPECT_FALSE(validator->validate(value)) << value;
  }
  const auto duplicated = qz::scan::CreateValidator(Json(R"({"type": "enum", "pos_val": ["true", "true"]})"));
  EXPECT_EQ(dynamic_cast<const qz::scan::ValidatorEnum&>(*duplicated).allowed().size(), 1u);
}

TEST(ValidatorTest, MalformedEntriesAreRefused) {
  struct Case {
    const char* entry;
    std::string engine_error;    // InvalidArgumentException text
    std::string node_error_end;  // or the end of the node's std::invalid_argument
  };
  const Case cases[] = {
      {R"({"type": "Enum"})", "Unexpected tag name: Enum", ""},
      {R"({"type": "enum", "pos_val": []})", "Set of values cannot be empty", ""},
      {R"({"type": "enum"})", "", "non-array nodes cannot fill vectors"},
      {R"({"type": "enum", "pos_val": "true"})", "", "non-array nodes cannot fill vectors"},
      {R"({"type": "enum", "pos_val": [1]})", "", "trash in array"},
      {R"({"type": 5})", "", "node not a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const auto create = [&] { qz::scan::CreateValidator(Json(c.entry)); };
    if (!c.engine_error.empty()) {
      EXPECT_EQ(ThrownText<InvalidArgumentException>(create), c.engine_error);
    } else {
      const std::string text = ThrownText<std::invalid_argument>(create);
      ASSERT_GE(text.size(), c.node_error_end.size()) << text;
      EXPECT_EQ(text.substr(text.size() - c.node_error_end.size()), c.node_error_end) << text;
    }
  }
}

TEST(ParamsMetaTest, TheBundleConfigurationGivesEverySectionOfEveryModel) {
  const qz::scan::ParamsMetaMap registry = OstrekRegistry();
  std::set<std::string> names;
  for (const auto& [name, meta] : registry) names.insert(name);
  std::set<std::string> expected;
  for (const char* model : {"M-ALPHA", "M-ALPHA-02", "M-GAMMA", "default"}) {
    for (const char* section : {"info", "options", "params"}) {
      expected.insert(std::string("ostrek::") + model + "::" + section);
    }
  }
  EXPECT_EQ(names, expected);
  const ParamsImpl options(&registry.at("ostrek::default::options"));
  EXPECT_EQ(options.values(), (std::map<std::string, std::string>{
                                  {"enable_ir", "true"}, {"enable_uv", "true"}, {"enable_vis", "true"}}));
  EXPECT_EQ(ParamsImpl(&registry.at("ostrek::M-GAMMA::info")).values().at("rfid_supported"), "false");
  EXPECT_TRUE(registry.at("ostrek::M-GAMMA::params").entries().empty());
}

TEST(ParamsMetaTest, DepthZeroStoresTheWholeNodeUnderThePrefix) {
  qz::scan::ParamsMetaMap registry;
  qz::scan::LoadParamsMetaInfo(registry, Json(R"({"a": {"default_val": "1"}, "b": "abc"})"), "only", 0);
  ASSERT_EQ(registry.size(), 1u);
  const ParamsImpl values(&registry.at("only"));
  // A member that is no object is an empty entry.
  EXPECT_EQ(values.values(), (std::map<std::string, std::string>{{"a", "1"}, {"b", ""}}));
  EXPECT_TRUE(registry.at("only").Validate("b", "whatever"));
}

TEST(ParamsTest, SettingKeepsTheSetValidAndUnchangedOnRefusal) {
  const qz::scan::ParamsMetaMap registry = OstrekRegistry();
  qz::scan::Params options(ParamsImpl(&registry.at("ostrek::default::options")));
  options.Set("enable_uv", "false");
  EXPECT_STREQ(options.Get("enable_uv"), "false");
  options.Set("enable_uv", "true");
  EXPECT_STREQ(options.Get("enable_uv"), "true");
  options.Set("enable_uv", "false");
  EXPECT_EQ(ThrownText<InvalidArgumentException>([&] { options.Set("enable_uv", "maybe"); }),
            "Ivalid value for option enable_uv");
  EXPECT_STREQ(options.Get("enable_uv"), "false");
  EXPECT_FALSE(options.Validate("enable_vis", "TRUE"));
  EXPECT_EQ(ThrownText<InvalidKeyException>([&] { options.Validate("enable_xx", "true"); }),
            "Invalid key \"enable_xx\"");
  EXPECT_EQ(ThrownText<InvalidKeyException>([&] { options.Get("enable_xx"); }), "");

  // Copies change independently.
  qz::scan::Params copy = options;
  copy.Set("enable_uv", "true");
  EXPECT_STREQ(options.Get("enable_uv"), "false");

  std::vector<std::string> keys;
  for (auto it = options.begin(); it != options.end(); ++it) keys.push_back(it.GetKey());
  EXPECT_EQ(keys, (std::vector<std::string>{"enable_ir", "enable_uv", "enable_vis"}));
}

TEST(ParamsTest, ChipParametersOfEachModel) {
  const qz::scan::ParamsMetaMap registry = OstrekRegistry();
  qz::scan::Params with_key(ParamsImpl(&registry.at("ostrek::default::params")));
  EXPECT_TRUE(with_key.Has("rfid_key"));
  EXPECT_STREQ(with_key.Get("rfid_key"), "");
  EXPECT_TRUE(with_key.Validate("rfid_key", ""));
  with_key.Set("rfid_key", "P<UTOERIKSSON<<ANNA<MARIA");
  EXPECT_STREQ(with_key.Get("rfid_key"), "P<UTOERIKSSON<<ANNA<MARIA");

  qz::scan::Params without(ParamsImpl(&registry.at("ostrek::M-GAMMA::params")));
  EXPECT_FALSE(without.Has("rfid_key"));
  EXPECT_EQ(ThrownText<InvalidKeyException>([&] { without.Set("rfid_key", "x"); }), "Invalid key \"rfid_key\"");
}

TEST(ParamsTest, ASetWithoutMetaInformationRefusesEveryValue) {
  ParamsImpl empty;
  EXPECT_FALSE(empty.Has("a"));
  EXPECT_EQ(ThrownText<InternalException>([&] { empty.Set("a", "b"); }),
            "Meta information for storage is not initialized");
  EXPECT_EQ(ThrownText<InternalException>([&] { empty.Validate("a", "b"); }),
            "Meta information for storage is not initialized");
  EXPECT_EQ(ThrownText<InvalidArgumentException>([&] { empty.Has(nullptr); }), "Params: key is null");
}

TEST(ParamsTest, BooleanOptionsAreExactlyTrueOrFalse) {
  EXPECT_TRUE(qz::scan::ParseBoolOption("true"));
  EXPECT_FALSE(qz::scan::ParseBoolOption("false"));
  for (const char* text : {"TRUE", "1", "", "true "}) {
    EXPECT_EQ(ThrownText<InvalidArgumentException>([&] { qz::scan::ParseBoolOption(text); }),
              "Invalid value for bool option")
        << text;
  }
}

}  // namespace
}  // namespace scan_test
