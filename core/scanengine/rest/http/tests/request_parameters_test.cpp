#include "core/scanengine/rest/http/request_parameters.h"

#include <gtest/gtest.h>

#include "core/scanengine/rest/http/http_message.h"

namespace qz::http {
namespace {

TEST(RequestParametersTest, DecodesQueryAndFormFields) {
  const struct {
    const char* shows;
    const char* query;
    const char* content_type;
    const char* body;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {"plain query", "a=1&b=two", "", "", {{"a", "1"}, {"b", "two"}}},
      {"percent and plus", "v=vis%7Cir&m=a+b%2Bc", "", "", {{"v", "vis|ir"}, {"m", "a b+c"}}},
      {"a name twice keeps the last", "a=1&a=2", "", "", {{"a", "2"}}},
      {"no value and empty fields", "a&&b=&=x&", "", "", {{"a", ""}, {"b", ""}}},
      {"malformed escapes stay", "a=%zz%4&b=%", "", "", {{"a", "%zz%4"}, {"b", "%"}}},
      {"form body wins over query", "a=1&b=2", "application/x-www-form-urlencoded", "a=3&c=4",
       {{"a", "3"}, {"b", "2"}, {"c", "4"}}},
      {"media type without case, with parameters", "", " Application/X-WWW-Form-Urlencoded ; charset=utf-8", "a=1",
       {{"a", "1"}}},
      {"other bodies are not read", "", "application/json", "a=1", {}},
      {"encoded names", "vud%5Fmode=uv", "", "", {{"vud_mode", "uv"}}},
      {"bytes of every kind", "a=%00%FF%0D%0A", "", "", {{"a", std::string("\0\xFF\r\n", 4)}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseRequestParameters(c.query, c.content_type, c.body), c.expected) << c.shows;
  }
}

TEST(RequestParametersTest, PathDecodingKeepsPlus) {
  EXPECT_EQ(UrlDecode("/a+b%20c/%2e%2E", false), "/a+b c/..");
  EXPECT_EQ(UrlDecode("%", false), "%");
  EXPECT_EQ(UrlDecode("%4", false), "%4");
  EXPECT_EQ(UrlDecode("%41%4a", false), "AJ");
}

TEST(RequestParametersTest, MissingParameterReadsEmpty) {
  Request request;
  request.parameters = {{"mode", "default"}};
  EXPECT_EQ(request.GetParameter("mode"), "default");
  EXPECT_EQ(request.GetParameter("doc_type"), "");
}

}  // namespace
}  // namespace qz::http
