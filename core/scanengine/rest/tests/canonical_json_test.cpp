// The answers' JSON against jsoncpp's own parse-and-write (the writer the
// clients' answers always came from), on a table of documents and on random
// ones.
#include "core/scanengine/rest/tests/canonical_json.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "common/json_emitter.h"
#include "common/testing/jsoncpp_rewrite.h"

namespace qz::rest {
namespace {

using qz::common::testing::JsoncppRewrite;


std::string Canonical(const std::string& text) {
  std::string out;
  return AppendCanonicalJson(text, out) ? out : "<invalid>";
}

TEST(CanonicalJsonTest, MatchesJsoncppOnEveryKindOfValue) {
  const struct {
    const char* shows;
    const char* text;
  } cases[] = {
      {"members in byte order", R"({"status":"ok","response":1,"Zeta":2,"_x":3,"a":4})"},
      {"last of a repeated name", R"({"a":1,"b":2,"a":{"c":3}})"},
      {"nested objects sort too", R"({"b":{"y":1,"x":[{"q":1,"p":2}]},"a":[]})"},
      {"empty containers", R"({"o":{},"a":[],"n":null,"t":true,"f":false})"},
      {"integers stay", R"([0,-0,1,-1,9223372036854775807,-9223372036854775808,18446744073709551615])"},
      {"beyond 64 bits a double", R"([18446744073709551616,-9223372036854775809,123456789012345678901234567890])"},
      {"doubles with 17 digits", R"([0.1,1.5,-2.25,1e3,1E-7,3.0000000000000004,1.0,-0.0,2.5e+300,5e-324])"},
      {"emitter doubles", R"([0.10000000000000000555,12345.678900000000795,100.0])"},
      {"escapes", R"(["a\"b\\c\/d\b\f\n\r\t","\u0001\u001f\u007f","\u00e9\u4e2d\ud83d\ude00"])"},
      {"utf-8 kept", "[\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\", \"\x7F\"]"},
      {"escaped keys sort by their bytes", R"({"\u00e9":1,"e":2,"\u0041":3})"},
      {"nul inside a string", R"(["a\u0000b"])"},
      {"scalars at the top", R"("text")"},
      {"white space around", " \r\n\t{ \"a\" : [ 1 , 2 ] } \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Canonical(c.text), JsoncppRewrite(c.text)) << c.shows;
}

TEST(CanonicalJsonTest, RefusesWhatIsNotOneJsonValue) {
  const char* cases[] = {
      "",       " ",        "{",        "{\"a\"}",   "{\"a\":}",    "[1,]",        "{\"a\":1,}", "01",
      "1.",     ".5",       "-",        "1e",        "+1",          "nul",         "[1] [2]",    "\"abc",
      "\"\\x\"", "\"\\u12\"", "\"\x01\"", "\"\xC3\"", "\"\xED\xA0\x80\"", "\"\\ud800\"", "{\"a\":1}}", "NaN",
  };
  for (const char* text : cases) EXPECT_EQ(Canonical(text), "<invalid>") << text;
}

TEST(CanonicalJsonTest, DepthIsBounded) {
  EXPECT_NE(Canonical(std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']')), "<invalid>");
  EXPECT_EQ(Canonical(std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']')), "<invalid>");
  EXPECT_EQ(Canonical(std::string(100000, '[')), "<invalid>");
}

TEST(CanonicalJsonTest, StringsAreEscapedAsJsoncppDoesAndStayValidUtf8) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {std::string("c\x01\x1f\b\f\n\r\t", 8), "\"c\\u0001\\u001f\\b\\f\\n\\r\\t\""},
      {std::string("n\0n", 3), "\"n\\u0000n\""},
      {"\xC3\xA9", "\"\xC3\xA9\""},
      {"bad\xC3", "\"bad\xEF\xBF\xBD\""},
      {"\xFF\xFEx", "\"\xEF\xBF\xBD\xEF\xBF\xBDx\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendJsonString(c.text, out);
    EXPECT_EQ(out, c.expected);
  }
}

// Random documents as the emitter writes them: nested objects with repeated
// and escaped names, numbers of every size, strings with every byte class.
class RandomDocument {
 public:
  explicit RandomDocument(unsigned seed) : random_(seed) {}

  std::string Make() {
    std::ostringstream text;
    {
      yajl::Emitter emitter(&text);
      Value(emitter, 0);
    }
    return text.str();
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  std::string Text() {
    static const char* pieces[] = {"a", "b", "Z", "_", "\"", "\\", "/", "\n", "\x01", "\x7f", "\xC3\xA9", "\xE4\xB8\xAD",
                                   "\xF0\x9F\x98\x80", " ", "0"};
    std::string out;
    const int n = Pick(6);
    for (int i = 0; i < n; ++i) out += pieces[Pick(15)];
    return out;
  }

  void Value(yajl::Emitter& emitter, int depth) {
    switch (depth > 4 ? 2 + Pick(4) : Pick(6)) {
      case 0: {
        yajl::Emitter::ScopedObject object(emitter);
        const int n = Pick(5);
        for (int i = 0; i < n; ++i) {
          emitter.Key(Pick(3) == 0 ? std::string("dup") : Text());
          Value(emitter, depth + 1);
        }
        break;
      }
      case 1: {
        yajl::Emitter::ScopedArray array(emitter);
        const int n = Pick(5);
        for (int i = 0; i < n; ++i) Value(emitter, depth + 1);
        break;
      }
      case 2:
        emitter.String(Text());
        break;
      case 3:
        emitter.Int(static_cast<int>(random_()));
        break;
      case 4: {
        const double values[] = {0.0, -0.0, 1.0 / 3.0, 1e300, -1e-300, 123456789.125, 0.1, 1e21, 5e-324};
        emitter.Double(values[Pick(9)] * (Pick(2) ? 1 : -1));
        break;
      }
      default:
        emitter.Float(static_cast<float>(Pick(100000)) / 7.0f);
        break;
    }
  }

  std::mt19937 random_;
};

TEST(CanonicalJsonTest, MatchesJsoncppOnRandomEmitterDocuments) {
  for (unsigned seed = 1; seed <= 3000; ++seed) {
    const std::string document = RandomDocument(seed).Make();
    const std::string text = "{\"d\":" + document + "}";
    ASSERT_EQ(Canonical(text), JsoncppRewrite(text)) << "seed " << seed << ": " << text;
  }
}

}  // namespace
}  // namespace qz::rest
