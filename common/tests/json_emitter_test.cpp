#include "common/json_emitter.h"

#include <gtest/gtest.h>
#include <yajl/yajl_gen.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json/json_parser.h"
#include "common/testing/jsoncpp_rewrite.h"

namespace {

using qz::common::testing::JsoncppRewrite;
using qz::yajl::Emitter;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What the emitter writes for the calls, with beautify off.
std::string Emit(const std::function<void(Emitter&)>& calls, bool beautify = false) {
  std::ostringstream out;
  {
    Emitter e(&out, beautify, false);
    calls(e);
  }
  return out.str();
}

// The same calls straight on yajl's generator: the reference for valid input.
std::string Generate(const std::function<void(yajl_gen)>& calls, bool beautify = false) {
  yajl_gen g = yajl_gen_alloc(nullptr);
  yajl_gen_config(g, yajl_gen_beautify, beautify ? 1 : 0);
  yajl_gen_config(g, yajl_gen_validate_utf8, 1);
  calls(g);
  const unsigned char* buf;
  size_t len;
  yajl_gen_get_buf(g, &buf, &len);
  std::string text(reinterpret_cast<const char*>(buf), len);
  yajl_gen_free(g);
  return text;
}

yajl_gen_status GenString(yajl_gen g, const std::string& s) {
  return yajl_gen_string(g, reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

bool IsValidJson(const std::string& text) { return qz::yajl::ParseText(text).IsValid(); }

TEST(JsonEmitter, WritesCompactObjects) {
  EXPECT_EQ(Emit([](Emitter& e) {
              e.OpenObject();
              e.Field("a", 1);
              e.Field("b", 0.5);
              e.CloseObject();
            }),
            R"({"a":1,"b":0.5})");
}

struct NumberCase {
  const char* shows;
  std::function<void(Emitter&)> call;
  const char* text;
};

class JsonEmitterNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(JsonEmitterNumber, Formats) {
  EXPECT_EQ(Emit([&](Emitter& e) {
              e.OpenArray();
              GetParam().call(e);
              e.CloseArray();
            }),
            std::string("[") + GetParam().text + "]");
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonEmitterNumber,
    testing::Values(
        NumberCase{"integral double gets a decimal", [](Emitter& e) { e.Double(2.0); }, "2.0"},
        NumberCase{"negative integral double", [](Emitter& e) { e.Double(-3.0); }, "-3.0"},
        NumberCase{"1e19 in 20 digits", [](Emitter& e) { e.Double(1e19); }, "10000000000000000000.0"},
        NumberCase{"1e20 as exponent", [](Emitter& e) { e.Double(1e20); }, "1e+20"},
        NumberCase{"0.1 in 20 digits", [](Emitter& e) { e.Double(0.1); }, "0.10000000000000000555"},
        NumberCase{"1e-5 in 20 digits", [](Emitter& e) { e.Double(1e-5); }, "1.0000000000000000818e-05"},
        NumberCase{"float 2", [](Emitter& e) { e.Float(2.0f); }, "2.0"},
        NumberCase{"tiny float", [](Emitter& e) { e.Float(1e-7f); }, "0.0"},
        NumberCase{"negative zero float", [](Emitter& e) { e.Float(-0.0f); }, "-0.0"},
        NumberCase{"large float", [](Emitter& e) { e.Float(123456789.0f); }, "123456792.0"},
        NumberCase{"float trimmed", [](Emitter& e) { e.Float(1.5f); }, "1.5"},
        NumberCase{"float 0.1", [](Emitter& e) { e.Float(0.1f); }, "0.1"},
        NumberCase{"largest float", [](Emitter& e) { e.Float(std::numeric_limits<float>::max()); },
                   "340282346638528859811704183484516925440.0"},
        NumberCase{"int", [](Emitter& e) { e.Int(-2147483647 - 1); }, "-2147483648"},
        NumberCase{"hex double 3", [](Emitter& e) { e.HexDouble(3.0); }, "\"0x1.8p+1\""},
        NumberCase{"hex double 1", [](Emitter& e) { e.HexDouble(1.0); }, "\"0x1p+0\""}),
    [](const testing::TestParamInfo<NumberCase>& info) {
      std::string name = info.param.shows;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// The hexadecimal text is C's "%a" of the value, for every kind of double.
TEST(JsonEmitter, HexDoubleIsPrintfsHexForm) {
  std::vector<double> values = {0.0, -0.0, 1.0, -2.5, 0.1, std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min() * 12345, kInf, -kInf};
  std::uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 20000; ++i) {
    bits ^= bits << 13;
    bits ^= bits >> 7;
    bits ^= bits << 17;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isnan(value)) values.push_back(value);
    values.push_back(static_cast<double>(static_cast<float>(value)));
  }
  for (const double value : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "\"%a\"", value);
    ASSERT_EQ(Emit([&](Emitter& e) { e.HexDouble(value); }), expected);
  }
}

TEST(JsonEmitter, ExponentFieldsAndBooleans) {
  EXPECT_EQ(Emit([](Emitter& e) {
              e.OpenObject();
              e.FieldExp("x", 1.5f);
              e.FieldExp("z", 0.0f);
              e.Field("t", true);
              e.Field("f", false);
              e.Field("s", "text");
              e.CloseObject();
            }),
            R"({"x":1.500000e+00,"z":0.000000e+00,"t":true,"f":false,"s":"text"})");
}

TEST(JsonEmitter, ValidInputIsByteIdenticalToTheGenerator) {
  const std::string text = "caf\xC3\xA9 \xF0\x9F\x98\x80 \"q\" \\ / \n\t\x01\x7F";
  for (bool beautify : {false, true}) {
    const std::string ours = Emit(
        [&](Emitter& e) {
          Emitter::ScopedObject root(e);
          e.Field("name", text);
          e.Key("list");
          {
            Emitter::ScopedArray list(e);
            e.Int(7);
            e.Double(0.1);
            e.Double(1e300);
            e.Double(-2.5e-300);
            e.String("");
          }
          e.Key("empty");
          { Emitter::ScopedObject empty(e); }
          e.Field("n", -12);
        },
        beautify);
    const std::string reference = Generate(
        [&](yajl_gen g) {
          yajl_gen_map_open(g);
          GenString(g, "name");
          GenString(g, text);
          GenString(g, "list");
          yajl_gen_array_open(g);
          yajl_gen_integer(g, 7);
          yajl_gen_double(g, 0.1);
          yajl_gen_double(g, 1e300);
          yajl_gen_double(g, -2.5e-300);
          GenString(g, "");
          yajl_gen_array_close(g);
          GenString(g, "empty");
          yajl_gen_map_open(g);
          yajl_gen_map_close(g);
          GenString(g, "n");
          yajl_gen_integer(g, -12);
          yajl_gen_map_close(g);
        },
        beautify);
    EXPECT_EQ(ours, reference) << "beautify " << beautify;
    EXPECT_TRUE(IsValidJson(ours));
  }
}

TEST(JsonEmitter, InvalidUtf8IsWrittenWithReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::string written;
  } cases[] = {
      {"\xC3\x28", "\xEF\xBF\xBD("},
      {"ok\xFF", "ok\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD"},             // overlong
      {"\xED\xA0\x80x", "\xEF\xBF\xBDx"},       // encoded surrogate
      {"\xE2\x82", "\xEF\xBF\xBD"},             // cut at the end
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD"},     // above U+10FFFF
  };
  for (const Case& c : cases) {
    const std::string out = Emit([&](Emitter& e) {
      e.OpenObject();
      e.Field("value", c.bytes);
      e.Field("next", 1);
      e.CloseObject();
    });
    EXPECT_EQ(out, "{\"value\":\"" + c.written + "\",\"next\":1}");
    EXPECT_TRUE(IsValidJson(out));
  }
  // Keys are repaired the same way.
  EXPECT_EQ(Emit([](Emitter& e) {
              e.OpenObject();
              e.Field("k\xC3", 1);
              e.CloseObject();
            }),
            "{\"k\xEF\xBF\xBD\":1}");
}

TEST(JsonEmitter, NonFiniteNumbersAreRefusedWithoutTrace) {
  for (double bad : {kNaN, kInf, -kInf}) {
    std::ostringstream out;
    {
      Emitter e(&out);
      e.OpenObject();
      e.Field("a", 1);
      EXPECT_THROW(
          {
            try {
              e.Field("bad", bad);
            } catch (const std::runtime_error& error) {
              EXPECT_STREQ(error.what(), "Cannot serialize JSON with NaNs");
              throw;
            }
          },
          std::runtime_error);
      EXPECT_THROW(e.Field("bad", static_cast<float>(bad)), std::runtime_error);
      EXPECT_THROW(e.FieldExp("bad", static_cast<float>(bad)), std::runtime_error);
      // Unkeyed values after a key: the key waits for a value that never comes.
      e.Key("bad");
      EXPECT_THROW(e.Double(bad), std::runtime_error);
      EXPECT_THROW(e.Float(static_cast<float>(bad)), std::runtime_error);
      e.Field("b", 2);
      e.Key("dangling");
      EXPECT_THROW(e.Double(bad), std::runtime_error);
      e.CloseObject();
    }
    EXPECT_EQ(out.str(), R"({"a":1,"b":2})");
  }
}

TEST(JsonEmitter, RefusedFieldInsideGuardsStillClosesEverything) {
  std::ostringstream out;
  {
    Emitter e(&out);
    try {
      Emitter::ScopedObject root(e);
      e.Key("items");
      Emitter::ScopedArray items(e);
      Emitter::ScopedObject item(e);
      e.Field("score", 0.5f);
      e.Field("bad", kNaN);
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_EQ(out.str(), R"({"items":[{"score":0.5}]})");
  EXPECT_TRUE(IsValidJson(out.str()));
}

TEST(JsonEmitter, AKeyWithoutValueNeverShiftsTheNextKey) {
  EXPECT_EQ(Emit([](Emitter& e) {
              e.OpenObject();
              e.Key("value");
              e.Key("next");
              e.Int(1);
              e.Key("last");
              e.CloseObject();
            }),
            R"({"next":1})");
}

TEST(JsonEmitter, CallsThatDoNotFitTheStructureAreRefused) {
  std::ostringstream out;
  {
    Emitter e(&out);
    EXPECT_THROW(e.Key("top"), std::logic_error);
    EXPECT_THROW(e.CloseObject(), std::logic_error);
    e.OpenObject();
    EXPECT_THROW(e.Int(1), std::logic_error);       // no key
    EXPECT_THROW(e.String("x"), std::logic_error);  // no key
    EXPECT_THROW(e.OpenArray(), std::logic_error);  // no key
    EXPECT_THROW(e.CloseArray(), std::logic_error);
    e.Key("list");
    e.OpenArray();
    EXPECT_THROW(e.Key("k"), std::logic_error);
    EXPECT_THROW(e.CloseObject(), std::logic_error);
    e.Int(1);
    e.CloseArray();
    e.CloseObject();
    EXPECT_THROW(e.Int(2), std::logic_error);  // the value is complete
    EXPECT_THROW(e.OpenObject(), std::logic_error);
  }
  EXPECT_EQ(out.str(), R"({"list":[1]})");
  EXPECT_THROW(Emitter(nullptr), std::invalid_argument);
}

TEST(JsonEmitter, NestingStopsBeforeTheGeneratorsLimit) {
  std::ostringstream out;
  {
    Emitter e(&out);
    int opened = 0;
    try {
      for (; opened < 200; ++opened) e.OpenArray();
    } catch (const std::logic_error&) {
    }
    EXPECT_EQ(opened, YAJL_MAX_DEPTH - 1);
    e.Int(1);
    for (int i = 0; i < opened; ++i) e.CloseArray();
  }
  EXPECT_EQ(out.str(), std::string(YAJL_MAX_DEPTH - 1, '[') + "1" + std::string(YAJL_MAX_DEPTH - 1, ']'));
}

TEST(JsonEmitter, ExcludedKeysDropTheirWholeValue) {
  const auto calls = [](Emitter& e) {
    e.ExcludeKey("debug");
    e.OpenObject();
    e.Key("debug");
    e.OpenObject();
    e.Field("a", 1);
    e.Key("deeper");
    e.OpenArray();
    e.Int(2);
    e.CloseArray();
    e.CloseObject();
    e.Field("b", 2);
    e.Field("debug", 5);
    e.Field("c", 3);
    e.Field("debug", "text");
    e.Key("debug");
    e.CloseObject();
  };
  EXPECT_EQ(Emit(calls), R"({"b":2,"c":3})");
  // The keyed refusal of NaN comes first, also under an excluded key.
  EXPECT_THROW(Emit([](Emitter& e) {
                 e.ExcludeKey("debug");
                 e.OpenObject();
                 e.Field("debug", kNaN);
               }),
               std::runtime_error);
  // An excluded key whose value was refused does not swallow the next member.
  EXPECT_EQ(Emit([](Emitter& e) {
              e.ExcludeKey("debug");
              e.OpenObject();
              e.Key("debug");
              EXPECT_THROW(e.Double(kNaN), std::runtime_error);
              e.Field("kept", 1);
              e.CloseObject();
            }),
            R"({"kept":1})");
}

TEST(JsonEmitter, PassesTextToTheStreamAfterEveryCall) {
  std::ostringstream out;
  Emitter e(&out);
  e.OpenObject();
  EXPECT_EQ(out.str(), "{");
  e.Field("a", 1);
  EXPECT_EQ(out.str(), R"({"a":1)");
  // A lone key is written with its value.
  e.Key("b");
  EXPECT_EQ(out.str(), R"({"a":1)");
  e.String("x");
  EXPECT_EQ(out.str(), R"({"a":1,"b":"x")");
  e.CloseObject();
  EXPECT_EQ(out.str(), R"({"a":1,"b":"x"})");
}

// A call whose text outgrows the emitter's own buffer still reaches the
// stream whole, in order, by the end of the call.
TEST(JsonEmitter, LongTextsPassWhole) {
  std::string text;
  for (int i = 0; i < 700; ++i) text += "ab\"\n\\\x01\xC3\xA9" + std::to_string(i);
  const std::string key(1500, 'k');
  std::ostringstream out;
  Emitter e(&out);
  e.OpenObject();
  e.Field("short", 1);
  e.Field(key, text);
  const std::string expected = Generate([&](yajl_gen g) {
    yajl_gen_map_open(g);
    GenString(g, "short");
    yajl_gen_integer(g, 1);
    GenString(g, key);
    GenString(g, text);
  });
  EXPECT_EQ(out.str(), expected);
}

// Counts flushes of the stream.
class CountingBuf : public std::stringbuf {
 public:
  int syncs = 0;

 protected:
  int sync() override {
    ++syncs;
    return std::stringbuf::sync();
  }
};

TEST(JsonEmitter, FlushesAfterEachCallOnlyWhenAsked) {
  for (bool flush_each : {false, true}) {
    CountingBuf buf;
    std::ostream out(&buf);
    {
      Emitter e(&out, false, flush_each);
      e.OpenObject();
      e.Field("a", 1);
      e.Field("b", 2.5);
      e.CloseObject();
      EXPECT_EQ(buf.syncs, flush_each ? 4 : 0);
    }
    EXPECT_EQ(buf.syncs, flush_each ? 5 : 1);  // and once at destruction
    EXPECT_EQ(buf.str(), R"({"a":1,"b":2.5})");
  }
}

TEST(JsonEmitter, BeautifyIndentsByFourSpaces) {
  EXPECT_EQ(Emit(
                [](Emitter& e) {
                  e.OpenObject();
                  e.Field("a", 1);
                  e.Key("b");
                  e.OpenArray();
                  e.Int(2);
                  e.CloseArray();
                  e.CloseObject();
                },
                true),
            "{\n    \"a\": 1,\n    \"b\": [\n        2\n    ]\n}\n");
}


// ---- the canonical form ------------------------------------------------------------


std::string EmitCanonical(const std::function<void(Emitter&)>& calls) {
  std::string out;
  {
    Emitter e(&out, qz::yajl::Form::kCanonical);
    calls(e);
  }
  return out;
}

// Random documents of every call the emitter has: nested objects with
// repeated and escaped names, numbers of every size and format, strings with
// every byte class, texts handed over, excluded keys.
class RandomCalls {
 public:
  explicit RandomCalls(unsigned seed) : random_(seed) {}

  void Document(Emitter& e) {
    e.ExcludeKey("skip");
    Emitter::ScopedObject root(e);
    e.Key("d");
    Value(e, 0);
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  std::string Text() {
    static const char* pieces[] = {"a", "b", "Z", "_", "\"", "\\", "/", "\n", "\x01", "\x7f", "\xC3\xA9", "\xE4\xB8\xAD",
                                   "\xF0\x9F\x98\x80", " ", "0", "\xC3", "\xED\xA0\x80", "skip"};
    std::string out;
    const int n = Pick(6);
    for (int i = 0; i < n; ++i) out += pieces[Pick(18)];
    return out;
  }

  void Value(Emitter& e, int depth) {
    switch (depth > 4 ? 2 + Pick(7) : Pick(9)) {
      case 0: {
        Emitter::ScopedObject object(e);
        const int n = Pick(6);
        for (int i = 0; i < n; ++i) {
          const int kind = Pick(6);
          e.Key(kind == 0 ? std::string("dup") : kind == 1 ? std::string("skip") : Text());
          if (Pick(8) == 0) continue;  // a key without value
          Value(e, depth + 1);
        }
        break;
      }
      case 1: {
        Emitter::ScopedArray array(e);
        const int n = Pick(5);
        for (int i = 0; i < n; ++i) Value(e, depth + 1);
        break;
      }
      case 2: e.String(Text()); break;
      case 3: e.Int(static_cast<int>(random_())); break;
      case 4: {
        const double values[] = {0.0, -0.0, 1.0 / 3.0, 1e300, -1e-300, 123456789.125, 0.1, 1e21, 5e-324, 1e15, 100.0};
        e.Double(values[Pick(11)] * (Pick(2) ? 1 : -1));
        break;
      }
      case 5: e.Float(static_cast<float>(Pick(100000)) / 7.0f); break;
      case 6: e.RawString(Pick(2) ? std::string(70 + Pick(40), 'Q') + "+/=" : Text()); break;
      case 7: e.HexDouble(1.0 / (1 + Pick(9))); break;
      default: {
        // Boolean and exponent fields need an object.
        Emitter::ScopedObject object(e);
        e.Field("t", Pick(2) == 0);
        e.FieldExp("x", static_cast<float>(Pick(1000)) * 1.25e-3f);
        e.Key("n");
        e.Null();
        e.Key("b");
        e.Bool(Pick(2) == 0);
        break;
      }
    }
  }

  std::mt19937 random_;
};

TEST(JsonEmitterCanonical, IsTheRewriteOfTheCompactText) {
  for (unsigned seed = 1; seed <= 3000; ++seed) {
    const std::string compact = Emit([&](Emitter& e) { RandomCalls(seed).Document(e); });
    const std::string canonical = EmitCanonical([&](Emitter& e) { RandomCalls(seed).Document(e); });
    ASSERT_EQ(canonical, JsoncppRewrite(compact)) << "seed " << seed << ": " << compact;
  }
}

TEST(JsonEmitterCanonical, OrderNumbersAndEscapes) {
  const struct {
    const char* shows;
    std::function<void(Emitter&)> calls;
    std::string expected;
  } cases[] = {
      {"members in byte order, a repeated name's last value",
       [](Emitter& e) {
         Emitter::ScopedObject root(e);
         e.Field("status", "ok");
         e.Field("b", 1);
         e.Key("response");
         {
           Emitter::ScopedObject response(e);
           e.Field("\xC3\xA9", 1);
           e.Field("Z", 2);
           e.Field("a", 3);
           e.Field("Z", 4);
         }
         e.Field("b", 5);
       },
       "{\"b\":5,\"response\":{\"Z\":4,\"a\":3,\"\xC3\xA9\":1},\"status\":\"ok\"}"},
      {"numbers",
       [](Emitter& e) {
         Emitter::ScopedArray root(e);
         e.Int(0);
         e.Int(-7);
         e.Double(0.1);
         e.Double(-0.0);
         e.Double(100.0);
         e.Double(1e21);
         e.Float(0.875f);
         e.Float(0.1f);
       },
       "[0,-7,0.10000000000000001,-0.0,100.0,1e+21,0.875,0.10000000000000001]"},
      {"escapes",
       [](Emitter& e) {
         Emitter::ScopedArray root(e);
         e.String(std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f\0", 15));
         e.String("\xC3\xA9\xF0\x9F\x98\x80");
       },
       "[\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\\u0000\",\"\xC3\xA9\xF0\x9F\x98\x80\"]"},
      {"a top-level string", [](Emitter& e) { e.String("x"); }, "\"x\""},
  };
  for (const auto& c : cases) EXPECT_EQ(EmitCanonical(c.calls), c.expected) << c.shows;
}

TEST(JsonEmitterCanonical, TheTextGoesOutWhenTheDocumentIsComplete) {
  std::string out;
  Emitter e(&out, qz::yajl::Form::kCanonical);
  e.OpenObject();
  e.Key("image");
  e.RawString(std::string(100000, 'A'));
  e.Field("a", 1);
  EXPECT_EQ(out, "");
  e.CloseObject();
  EXPECT_EQ(out, "{\"a\":1,\"image\":\"" + std::string(100000, 'A') + "\"}");
  // A text handed over that needs escapes is escaped.
  EXPECT_EQ(EmitCanonical([](Emitter& e) {
              Emitter::ScopedArray root(e);
              e.RawString("a\"b\xC3");
            }),
            "[\"a\\\"b\xEF\xBF\xBD\"]");
}

// Texts long enough to pass by the generator are written as the generator
// writes them, in both layouts.
TEST(JsonEmitter, LongPlainTextsAreTheGeneratorsText) {
  const std::string text(5000, 'x');
  for (bool beautify : {false, true}) {
    const std::string ours = Emit(
        [&](Emitter& e) {
          Emitter::ScopedObject root(e);
          e.Field("a", text);
          e.Key("b");
          Emitter::ScopedArray list(e);
          e.RawString(text);
          e.String(text);
        },
        beautify);
    const std::string reference = Generate(
        [&](yajl_gen g) {
          yajl_gen_map_open(g);
          GenString(g, "a");
          GenString(g, text);
          GenString(g, "b");
          yajl_gen_array_open(g);
          GenString(g, text);
          GenString(g, text);
          yajl_gen_array_close(g);
          yajl_gen_map_close(g);
        },
        beautify);
    EXPECT_EQ(ours, reference) << "beautify " << beautify;
  }
}

}  // namespace
