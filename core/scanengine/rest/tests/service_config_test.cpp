#include "core/scanengine/rest/service_config.h"

#include <gtest/gtest.h>

#include "core/scanengine/rest/scan_service.h"
#include "common/json_document.h"
#include "core/scanengine/rest/tests/test_support.h"

namespace qz::rest {
namespace {

std::string ErrorOf(const std::string& text) {
  try {
    ParseServiceConfig(text, "cfg.json");
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(ServiceConfigTest, ReadsTheFrameworksFormatWithComments) {
  const ServiceConfig config = ParseServiceConfig(R"({
    // listeners
    "listeners": [{"address": "127.0.0.1", "port": 8081}, {"port": 9000}],
    "app": {"threads_num": 3, "client_max_body_size": "2K", "idle_connection_timeout": 7, "drain_timeout": 2.5,
            "log": {"log_path": "/tmp", "logfile_base_name": "svc", "log_size_limit": 1000, "log_level": "warn"},
            "document_root": "/ignored", "use_gzip": true},
    "plugins": [], /* unused keys are left alone */
    "custom_config": {"recogengine_conf_path": "a", "recogengine_conf_path": "b"}
  })", "cfg.json");
  ASSERT_EQ(config.listeners.size(), 2u);
  EXPECT_EQ(config.listeners[0].address, "127.0.0.1");
  EXPECT_EQ(config.listeners[0].port, 8081);
  EXPECT_EQ(config.listeners[1].address, "0.0.0.0");
  EXPECT_EQ(config.threads, 3);
  EXPECT_EQ(config.client_max_body_size, 2048u);
  EXPECT_EQ(config.idle_connection_timeout.count(), 7);
  EXPECT_EQ(config.drain_timeout.count(), 2500);
  EXPECT_EQ(config.log.path, "/tmp");
  EXPECT_EQ(config.log.base_name, "svc");
  EXPECT_EQ(config.log.size_limit, 1000u);
  EXPECT_EQ(config.log.level, spdlog::level::warn);
  EXPECT_EQ(Member(config.custom_config, "recogengine_conf_path").AsString(), "b");
}

TEST(ServiceConfigTest, DefaultsAreTheFrameworks) {
  const ServiceConfig config = ParseServiceConfig(R"({"listeners": [{"port": 1}]})", "cfg.json");
  EXPECT_EQ(config.threads, 1);
  EXPECT_EQ(config.client_max_body_size, 1024u * 1024u);
  EXPECT_EQ(config.idle_connection_timeout.count(), 60);
  EXPECT_EQ(config.drain_timeout.count(), 5000);
  EXPECT_TRUE(config.log.path.empty());
  EXPECT_EQ(config.log.size_limit, 100000000u);
  EXPECT_EQ(config.log.level, spdlog::level::debug);
  EXPECT_FALSE(config.custom_config.Exists());
  EXPECT_GE(ParseServiceConfig(R"({"listeners": [{"port": 1}], "app": {"number_of_threads": 0}})", "c").threads, 1);
}

TEST(ServiceConfigTest, RefusesUnusableFilesWithTheirReason) {
  const struct {
    const char* text;
    const char* error_start;
  } cases[] = {
      {"{", "Configuration file format error! in cfg.json:"},
      {"[]", "Configuration file format error! in cfg.json: not an object"},
      {"{}", "Configuration file format error! in cfg.json: no listener is configured"},
      {R"({"listeners": {}})", "Configuration file format error! in cfg.json: \"listeners\""},
      {R"({"listeners": [{"port": 70000}]})", "Configuration file format error! in cfg.json: \"port\""},
      {R"({"listeners": [{"port": "80"}]})", "Configuration file format error! in cfg.json: \"port\""},
      {R"({"listeners": [{"port": 1, "https": true}]})", "HTTPS listeners are not supported"},
      {R"({"listeners": [{"port": 1}], "app": {"client_max_body_size": "1X"}})", "Configuration file format error! in cfg.json: \"client_max_body_size\""},
      {R"({"listeners": [{"port": 1}], "app": {"drain_timeout": -1}})", "Configuration file format error! in cfg.json: \"drain_timeout\""},
      {R"({"listeners": [{"port": 1}], "app": {"drain_timeout": "5"}})", "Configuration file format error! in cfg.json: \"drain_timeout\""},
      {R"({"listeners": [{"port": 1}], "app": {"log": {"log_level": "LOUD"}}})", "Configuration file format error! in cfg.json: \"log_level\""},
      {R"({"listeners": [{"port": 1}], "app": {"log": {"logfile_base_name": "../x"}}})", "Configuration file format error! in cfg.json: \"logfile_base_name\""},
      {R"({"listeners": [{"port": 1}], "custom_config": []})", "Configuration file format error! in cfg.json: \"custom_config\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text).rfind(c.error_start, 0), 0u) << c.text << " -> " << ErrorOf(c.text);
}

TEST(ServiceConfigTest, MissingAndUnreadableFiles) {
  rest_testing::TempDir dir;
  const std::string missing = (dir.path() / "none.json").string();
  try {
    LoadServiceConfig(missing);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Config file " + missing + " not found!");
  }
}

TEST(ServiceConfigTest, SizesTakeTheFrameworksSuffixes) {
  const struct {
    const char* value;  // as JSON
    bool ok;
    std::uint64_t bytes;
  } cases[] = {
      {"10", true, 10},   {"\"10\"", true, 10},   {"\"3k\"", true, 3072},
      {"\"1M\"", true, 1048576}, {"\"2G\"", true, 2147483648ull}, {"\"1T\"", true, 1ull << 40},
      {"\"M\"", false, 0},  {"\"1MB\"", false, 0},  {"-1", false, 0},
      {"\"99999999999999999999\"", false, 0}, {"\"16777216T\"", false, 0}, {"1.5", false, 0},
      {"4294967296", true, 4294967296ull},
  };
  for (const auto& c : cases) {
    const qz::yajl::Document document(std::string("[") + c.value + "]", "sizes");
    std::uint64_t bytes = 0;
    EXPECT_EQ(ParseSizeText(qz::yajl::Node(document).At(0), bytes), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes);
    }
  }
}

TEST(ConfiguredHeadersTest, HeadersAreCheckedAtStart) {
  auto read = [](const std::string& custom) {
    const qz::yajl::Document document(custom, "custom_config");
    return ReadConfiguredHeaders(qz::yajl::Node(document));
  };
  const ConfiguredHeaders headers = read(R"({"headers": [{"Access-Control-Allow-Origin": "*"}, {"X-A": 1, "X-B": true}]})");
  EXPECT_TRUE(headers.advices);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Access-Control-Allow-Origin", "*"}, {"X-A", "1"}, {"X-B", "true"}};
  EXPECT_EQ(headers.headers, expected);
  EXPECT_TRUE(read(R"({"headers": "yes"})").advices);
  EXPECT_TRUE(read(R"({"headers": "yes"})").headers.empty());
  EXPECT_FALSE(read(R"({"other": 1})").advices);
  for (const char* bad : {R"({"headers": [{"X": "a\r\nSet-Cookie: b"}]})", R"({"headers": [{"X": "a\nb"}]})",
                          R"({"headers": [{"X": "a\u0000"}]})", R"({"headers": [{"X Y": "a"}]})",
                          R"({"headers": [{"X:": "a"}]})", R"({"headers": [{"": "a"}]})", R"({"headers": ["X"]})",
                          R"({"headers": [{"X": {"a": 1}}]})"}) {
    EXPECT_THROW(read(bad), std::runtime_error) << bad;
  }
}

}  // namespace
}  // namespace qz::rest
