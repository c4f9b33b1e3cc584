#include "core/scanengine/rest/http/router.h"

#include <gtest/gtest.h>

namespace qz::http {
namespace {

class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* pattern : {"/api/VudRest/scanner/{1}/info", "/api/VudRest/scanner/{1}/info/"}) {
      router_.Add(Method::kGet, pattern, "info", nullptr, Lane::kQuick);
    }
    router_.Add(Method::kPost, "/api/VudRest/session/{1}/stop", "stop", nullptr, Lane::kSlow);
    router_.Add(Method::kGet, "/version", "version", nullptr, Lane::kIo);
    router_.Add(Method::kPost, "/VERSION", "set version", nullptr, Lane::kIo);
  }

  std::string Find(Method method, const std::string& path, std::string* parameter = nullptr) {
    const Route* route = nullptr;
    std::string found_parameter;
    switch (router_.Find(method, path, route, found_parameter)) {
      case Router::Lookup::kFound:
        if (parameter != nullptr) *parameter = found_parameter;
        return route->name;
      case Router::Lookup::kWrongMethod: return "405";
      case Router::Lookup::kNotFound: return "404";
    }
    return "?";
  }

  Router router_;
};

TEST_F(RouterTest, MatchesLiteralsWithoutCaseAndKeepsTheParameter) {
  std::string parameter;
  EXPECT_EQ(Find(Method::kGet, "/API/vudrest/SCANNER/AbC/Info", &parameter), "info");
  EXPECT_EQ(parameter, "AbC");
  EXPECT_EQ(Find(Method::kGet, "/api/VudRest/scanner/x/info/", &parameter), "info");
  EXPECT_EQ(parameter, "x");
  EXPECT_EQ(Find(Method::kGet, "/api/VudRest/scanner//info", &parameter), "info");
  EXPECT_EQ(parameter, "");
  EXPECT_EQ(Find(Method::kHead, "/version"), "version");
}

TEST_F(RouterTest, TellsAnUnknownPathFromAWrongMethod) {
  const struct {
    Method method;
    const char* path;
    const char* expected;
  } cases[] = {
      {Method::kPut, "/version", "405"},
      {Method::kGet, "/api/VudRest/session/1/stop", "405"},
      {Method::kOptions, "/version", "405"},
      {Method::kGet, "/version/", "404"},
      {Method::kGet, "/api/VudRest/scanner/a/b/info", "404"},
      {Method::kGet, "/scanner/x/info", "404"},
      {Method::kGet, "", "404"},
      {Method::kGet, "*", "404"},
      {Method::kPost, "/api/VudRest/session/A1/stop", "stop"},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(c.method, c.path), c.expected) << c.path;
}

TEST_F(RouterTest, NamesTheMethodsOfAPath) {
  EXPECT_EQ(router_.AllowedMethods("/Version"), "GET, HEAD, POST, OPTIONS");
  EXPECT_EQ(router_.AllowedMethods("/api/VudRest/scanner/7/info/"), "GET, HEAD, OPTIONS");
  EXPECT_EQ(router_.AllowedMethods("/api/VudRest/session/7/stop"), "POST, OPTIONS");
  EXPECT_EQ(router_.AllowedMethods("/api/VudRest/session/7"), "");
}

TEST_F(RouterTest, RefusesMalformedPatterns) {
  EXPECT_THROW(router_.Add(Method::kGet, "version", "v", nullptr, Lane::kIo), std::invalid_argument);
  EXPECT_THROW(router_.Add(Method::kGet, "/{1}/{1}", "v", nullptr, Lane::kIo), std::invalid_argument);
}

}  // namespace
}  // namespace qz::http
