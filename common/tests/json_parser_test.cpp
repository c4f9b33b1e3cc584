#include "common/json/json_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qz::yajl::ParsedDocument;
using qz::yajl::ParseText;
using qz::yajl::RefRecord;
using qz::yajl::RefType;
using qz::yajl::ValueType;

std::filesystem::path CorpusDir() { return std::filesystem::path(QZ_MODULE_DIR) / "tests" / "data" / "json"; }

std::string Hex(const char* bytes, std::size_t size) {
  std::string out;
  char buf[3];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
    out += buf;
  }
  return out;
}

std::string Repr(double value) {
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", value);
  return buf;
}

// Writes a value in the canonical line form of data/json/make_expected.py,
// reading the parser's records directly.
void Dump(const char* text, ValueType type, const std::uint64_t* record, std::vector<std::string>& out) {
  switch (type) {
    case ValueType::Null: out.push_back("n"); return;
    case ValueType::True: out.push_back("t"); return;
    case ValueType::False: out.push_back("f"); return;
    case ValueType::Integer: {
      std::int32_t v;
      std::memcpy(&v, record, sizeof v);
      out.push_back("i" + std::to_string(v));
      return;
    }
    case ValueType::Double: {
      double v;
      std::memcpy(&v, record, sizeof v);
      out.push_back("d" + Repr(v));
      return;
    }
    case ValueType::String:
      // The decoded bytes end with a 0 byte.
      EXPECT_EQ(text[record[1]], '\0');
      out.push_back("s" + Hex(text + record[0], record[1] - record[0]));
      return;
    case ValueType::Array:
      out.push_back("a" + std::to_string(record[0]));
      for (std::uint64_t i = 0; i < record[0]; ++i) {
        const std::uint64_t ref = record[1 + i];
        Dump(text, RefType(ref), RefRecord(record, ref), out);
      }
      return;
    case ValueType::Object: {
      out.push_back("o" + std::to_string(record[0]));
      std::vector<const std::uint64_t*> members;
      for (std::uint64_t i = 0; i < record[0]; ++i) members.push_back(record + 1 + 3 * i);
      std::stable_sort(members.begin(), members.end(), [text](const std::uint64_t* a, const std::uint64_t* b) {
        return std::string_view(text + a[0], a[1] - a[0]) < std::string_view(text + b[0], b[1] - b[0]);
      });
      for (const std::uint64_t* m : members) {
        out.push_back("k" + Hex(text + m[0], m[1] - m[0]));
        Dump(text, RefType(m[2]), RefRecord(record, m[2]), out);
      }
      return;
    }
  }
}

std::vector<std::string> DumpDocument(const ParsedDocument& doc) {
  std::vector<std::string> out;
  Dump(doc.Text(), doc.RootType(), doc.Root(), out);
  return out;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Doubles are m x 10^k with a table of powers, as the format prescribes, not
// correctly rounded conversions: they may differ from Python's in the last bits.
bool SameToken(const std::string& ours, const std::string& expected) {
  if (ours == expected) return true;
  if (ours.empty() || expected.empty() || ours[0] != 'd' || expected[0] != 'd') return false;
  const double a = std::strtod(ours.c_str() + 1, nullptr);
  const double b = std::strtod(expected.c_str() + 1, nullptr);
  if (std::signbit(a) != std::signbit(b)) return false;
  return std::fabs(a - b) <= 1e-14 * std::fabs(b);
}

TEST(JsonParser, AgreesWithPythonOnTheCorpus) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(CorpusDir())) {
    if (entry.path().extension() != ".json") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const ParsedDocument doc = ParseText(ReadFile(entry.path()));
    ASSERT_TRUE(doc.IsValid()) << doc.ErrorMessage() << " at " << doc.ErrorLine() << ":" << doc.ErrorColumn();
    std::vector<std::string> expected;
    std::istringstream lines(ReadFile(std::filesystem::path(entry.path()).replace_extension(".expected")));
    for (std::string line; std::getline(lines, line);) expected.push_back(line);
    const std::vector<std::string> ours = DumpDocument(doc);
    ASSERT_EQ(ours.size(), expected.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_TRUE(SameToken(ours[i], expected[i])) << "token " << i << ": " << ours[i] << " vs " << expected[i];
    }
  }
  EXPECT_GE(files, 12);
}

struct ErrorCase {
  const char* shows;
  std::string text;
  int code;
  std::uint64_t line = 0;  // 0: not checked
  std::uint64_t column = 0;
};

class JsonParserError : public testing::TestWithParam<ErrorCase> {};

TEST_P(JsonParserError, ReportsCodeAndPosition) {
  const ErrorCase& c = GetParam();
  const ParsedDocument doc = ParseText(c.text);
  EXPECT_FALSE(doc.IsValid());
  EXPECT_EQ(doc.RootType(), ValueType::Null);
  EXPECT_EQ(doc.Root(), nullptr);
  EXPECT_EQ(doc.ErrorCode(), c.code);
  if (c.code != 16) {
    EXPECT_STREQ(doc.ErrorMessage(), qz::yajl::ParseErrorText(c.code));
  }
  if (c.line != 0) {
    EXPECT_EQ(doc.ErrorLine(), c.line);
    EXPECT_EQ(doc.ErrorColumn(), c.column);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonParserError,
    testing::Values(
        ErrorCase{"empty text", "", 3, 1, 1},
        ErrorCase{"only whitespace", " \t\r\n", 3, 2, 1},
        ErrorCase{"a string root", "\"\"", 4, 1, 1},
        ErrorCase{"a number root", "5", 4},
        ErrorCase{"a string root with text", "\"a\"", 4},
        ErrorCase{"a null root", "null", 4},
        ErrorCase{"a byte-order mark", "\xEF\xBB\xBF[]", 4, 1, 1},
        ErrorCase{"trailing comma in an array", "[1,]", 10, 1, 4},
        ErrorCase{"trailing comma in an object", "{\"a\":1,}", 6, 1, 8},
        ErrorCase{"no comma between elements", "[1 2]", 5, 1, 4},
        ErrorCase{"no colon", "{\"a\" 1}", 7, 1, 6},
        ErrorCase{"key without value", "{\"a\"}", 7},
        ErrorCase{"text ends after a key", "{\"a\"", 7, 1, 5},
        ErrorCase{"leading comma", "[,1]", 9, 1, 2},
        ErrorCase{"text after the root", "[1]]", 8, 1, 4},
        ErrorCase{"text after the root and whitespace", "{} x", 8, 1, 4},
        ErrorCase{"unclosed array", "[1", 2, 1, 3},
        ErrorCase{"unclosed empty array", "[", 2},
        ErrorCase{"unclosed object", "{\"a\":1", 2},
        ErrorCase{"object ends after colon", "{\"a\":", 2},
        ErrorCase{"object ends after comma", "{\"a\":1,", 2},
        ErrorCase{"array ends after comma", "[1,", 2},
        ErrorCase{"non-string key", "{1:2}", 6},
        ErrorCase{"cut literal", "[tru", 2},
        ErrorCase{"short literal true", "[tru]", 13, 1, 5},
        ErrorCase{"wrong literal true", "[trux]", 13, 1, 5},
        ErrorCase{"wrong literal null", "[nul]", 11},
        ErrorCase{"wrong literal false", "[fals]", 12},
        ErrorCase{"letters after null", "[nulls]", 5, 1, 6},
        ErrorCase{"letters after null, x", "[nullx]", 5},
        ErrorCase{"leading zero", "[01]", 5, 1, 3},
        ErrorCase{"minus alone", "[-]", 14, 1, 3},
        ErrorCase{"minus at the end", "[-", 2},
        ErrorCase{"plus sign", "[+1]", 10},
        ErrorCase{"leading point", "[.5]", 10},
        ErrorCase{"point without digits", "[1.]", 14, 1, 4},
        ErrorCase{"exponent without digits", "[1e]", 15, 1, 4},
        ErrorCase{"signed exponent without digits", "[1e+]", 15, 1, 5},
        ErrorCase{"number at the end of the text", "[12", 2},
        ErrorCase{"exponent at the end of the text", "[1e5", 2},
        ErrorCase{"lone lead surrogate", "[\"\\ud83d\"]", 18},
        ErrorCase{"lead surrogate without escape", "[\"\\ud83dxxxxxx\"]", 19},
        ErrorCase{"lead surrogate with a non-trail", "[\"\\ud83d\\u0041\"]", 20},
        ErrorCase{"bad hex digit", "[\"\\u00g0\"]", 17, 1, 7},
        ErrorCase{"cut unicode escape", "[\"\\u12", 2},
        ErrorCase{"unknown escape", "[\"\\q\"]", 21, 1, 4},
        ErrorCase{"backslash at the end", "[\"\\", 2},
        ErrorCase{"raw tab in a string", "[\"a\tb\"]", 16, 1, 4},
        ErrorCase{"raw line feed in a string", "[\"a\nb\"]", 16},
        ErrorCase{"unterminated string", "[\"abc", 2, 1, 6},
        ErrorCase{"bad continuation byte", "[\"\xC3\x28\"]", 22, 1, 4},
        ErrorCase{"lead byte F8", "[\"\xF8\x80\x80\x80\x80\"]", 22, 1, 3},
        ErrorCase{"stray continuation byte", "[\"a\x80\"]", 22, 1, 4},
        ErrorCase{"overlong two-byte form", "[\"\xC0\xAF\"]", 22, 1, 3},
        ErrorCase{"overlong three-byte form", "[\"\xE0\x80\xAF\"]", 22, 1, 4},
        ErrorCase{"encoded surrogate", "[\"\xED\xA0\x80\"]", 22, 1, 4},
        ErrorCase{"beyond U+10FFFF", "[\"\xF4\x90\x80\x80\"]", 22, 1, 4},
        ErrorCase{"lead byte F5", "[\"\xF5\x80\x80\x80\"]", 22, 1, 3},
        ErrorCase{"UTF-8 sequence cut by the end", "[\"\xE2\x82", 2},
        ErrorCase{"UTF-8 sequence cut by the quote", "[\"\xE2\x82\"]", 22},
        ErrorCase{"a 0 byte where a value starts", std::string("[\0]", 3), 2, 1, 2},
        ErrorCase{"a 0 byte after a value", std::string("[1\0]", 4), 5},
        ErrorCase{"CR LF counts one line", "[1,\r\n  x]", 10, 2, 3},
        ErrorCase{"lone CRs count lines", "[1,\r\r x]", 10, 3, 2},
        ErrorCase{"lone LFs count lines", "[1,\n\n\n  x]", 10, 4, 3},
        ErrorCase{"an escaped line feed is no line", "[\"\\n\\n\", x]", 10, 1, 10}),
    [](const testing::TestParamInfo<ErrorCase>& info) {
      std::string name = info.param.shows;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(JsonParser, UnprintableByteCarriesItsValue) {
  const ParsedDocument doc = ParseText("[\"a\tb\"]");
  EXPECT_EQ(doc.ErrorCode(), 16);
  EXPECT_EQ(doc.ErrorArgument(), 9);
  EXPECT_STREQ(doc.ErrorMessage(), "illegal unprintable codepoint in string: 9");
}

TEST(JsonParser, ErrorTexts) {
  EXPECT_STREQ(qz::yajl::ParseErrorText(0), "no error");
  EXPECT_STREQ(qz::yajl::ParseErrorText(1), "out of memory");
  EXPECT_STREQ(qz::yajl::ParseErrorText(19), "expected \\u");
  EXPECT_STREQ(qz::yajl::ParseErrorText(22), "invalid UTF-8");
  EXPECT_STREQ(qz::yajl::ParseErrorText(23), "uninitialized document");
  EXPECT_STREQ(qz::yajl::ParseErrorText(-1), "uninitialized document");
}

TEST(JsonParser, SuccessLeavesNoError) {
  const ParsedDocument doc = ParseText(" [] ");
  EXPECT_TRUE(doc.IsValid());
  EXPECT_EQ(doc.ErrorCode(), 0);
  EXPECT_EQ(doc.ErrorLine(), 0u);
  EXPECT_EQ(doc.ErrorColumn(), 0u);
  EXPECT_STREQ(doc.ErrorMessage(), "");
}

// The single element of a one-element array.
struct Element {
  ValueType type;
  const std::uint64_t* record;
  const char* text;
};

Element OnlyElement(const ParsedDocument& doc) {
  EXPECT_TRUE(doc.IsValid()) << doc.ErrorMessage();
  if (!doc.IsValid()) return {ValueType::Null, nullptr, nullptr};
  EXPECT_EQ(doc.RootType(), ValueType::Array);
  EXPECT_EQ(doc.Root()[0], 1u);
  const std::uint64_t ref = doc.Root()[1];
  return {RefType(ref), RefRecord(doc.Root(), ref), doc.Text()};
}

std::int32_t IntegerOf(const Element& e) {
  std::int32_t v;
  std::memcpy(&v, e.record, sizeof v);
  return v;
}

double DoubleOf(const Element& e) {
  double v;
  std::memcpy(&v, e.record, sizeof v);
  return v;
}

struct NumberCase {
  const char* text;
  bool integer;
  double value;
};

class JsonParserNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(JsonParserNumber, KeepsIntegersIn32BitsAndTheRestAsDoubles) {
  const NumberCase& c = GetParam();
  const ParsedDocument doc = ParseText(c.text);
  const Element e = OnlyElement(doc);
  if (c.integer) {
    ASSERT_EQ(e.type, ValueType::Integer);
    EXPECT_EQ(IntegerOf(e), static_cast<std::int32_t>(c.value));
  } else {
    ASSERT_EQ(e.type, ValueType::Double);
    const double v = DoubleOf(e);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(std::signbit(v), std::signbit(c.value));
  }
}

constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, JsonParserNumber,
    testing::Values(NumberCase{"[2147483647]", true, 2147483647.0}, NumberCase{"[2147483648]", false, 2147483648.0},
                    NumberCase{"[-2147483648]", true, -2147483648.0},
                    NumberCase{"[-2147483649]", false, -2147483649.0}, NumberCase{"[1.0]", false, 1.0},
                    NumberCase{"[1e2]", false, 100.0}, NumberCase{"[1E+2]", false, 100.0},
                    NumberCase{"[1e400]", false, kInf}, NumberCase{"[-1e400]", false, -kInf},
                    NumberCase{"[1e-400]", false, 0.0}, NumberCase{"[-0]", true, 0.0},
                    NumberCase{"[-0.0]", false, -0.0}, NumberCase{"[0.5e1]", false, 5.0},
                    NumberCase{"[0.1]", false, 0.1}, NumberCase{"[0e7]", false, 0.0},
                    NumberCase{"[-0e7]", false, -0.0},
                    // Exponents saturate at 2^31 - 1 and the scale is kept in 64 bits:
                    // no overflow, the value is simply 0 or infinite.
                    NumberCase{"[0.01e-2147483647]", false, 0.0},
                    NumberCase{"[1e-99999999999999999999]", false, 0.0},
                    NumberCase{"[1e99999999999999999999]", false, kInf},
                    NumberCase{"[1e2147483647]", false, kInf},
                    NumberCase{"[0.0e99999999999]", false, 0.0}));

TEST(JsonParser, ScalesBelowTheNormalPowersWithoutLosingPrecision) {
  // strtod rounds correctly: the oracle. Mantissas with many digits push the
  // decimal scale below 10^-308, where the table's powers are subnormal.
  const std::string many_digits = "1234567890123456789012345678901234567890";
  std::string long_mantissa;
  for (int i = 0; i < 10; ++i) long_mantissa += many_digits;  // 400 digits
  for (const std::string& number :
       {std::string("-5.966645063962135e-300"), std::string("2.596957817371617e-296"),
        std::string("1234567890123456789e-330"), std::string("4.9406564584124654e-324"),
        std::string("2.2250738585072014e-308"), long_mantissa + "e-500", "0." + long_mantissa,
        long_mantissa + "." + long_mantissa + "e-700"}) {
    SCOPED_TRACE(number.substr(0, 60));
    const ParsedDocument doc = ParseText("[" + number + "]");
    const Element e = OnlyElement(doc);
    ASSERT_EQ(e.type, ValueType::Double);
    const double ours = DoubleOf(e);
    const double exact = std::strtod(number.c_str(), nullptr);
    ASSERT_TRUE(std::isfinite(ours));
    if (std::fabs(exact) >= std::numeric_limits<double>::min()) {
      EXPECT_LE(std::fabs(ours - exact), 4e-16 * std::fabs(exact)) << ours << " vs " << exact;
    } else {
      EXPECT_LE(std::fabs(ours - exact), 2 * std::numeric_limits<double>::denorm_min()) << ours << " vs " << exact;
    }
  }
  // Far too many digits for any double: still a number, never NaN.
  const ParsedDocument huge = ParseText("[" + long_mantissa + "]");
  EXPECT_EQ(DoubleOf(OnlyElement(huge)), std::strtod(long_mantissa.c_str(), nullptr));
}

TEST(JsonParser, DoublesAreTheNearestDoubleToTheirText) {
  // The C library's strtod rounds correctly: it is the oracle.
  std::mt19937 rng(3);
  const auto digits = [&](int count, bool leading_zero_allowed) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>('0' + rng() % 10);
    if (!leading_zero_allowed && s[0] == '0') s[0] = '1';
    return s;
  };
  for (int trial = 0; trial < 20000; ++trial) {
    const bool negative = rng() % 2;
    const std::string integer = digits(1 + rng() % 25, false);
    const std::string fraction = rng() % 4 ? digits(1 + rng() % 22, true) : "";
    const long exponent = rng() % 3 ? static_cast<long>(rng() % 701) - 350 : 0;
    std::string text = (negative ? "-" : "") + integer;
    if (!fraction.empty()) text += "." + fraction;
    if (exponent != 0 || fraction.empty()) text += "e" + std::to_string(exponent);
    const ParsedDocument doc = ParseText("[" + text + "]");
    const Element e = OnlyElement(doc);
    ASSERT_EQ(e.type, ValueType::Double) << text;
    const double ours = DoubleOf(e);
    const double expected = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&ours, &expected, sizeof ours), 0) << text << ": " << ours << " vs " << expected;
  }
}

TEST(JsonParser, DecimalFractionsAreNotScaledProducts) {
  // 3 times the double nearest to 0.1 is 0.30000000000000004: a threshold of
  // 0.3 in a configuration must read as the double written 0.3.
  const struct {
    const char* text;
    double value;
  } cases[] = {{"0.3", 0.3}, {"0.7", 0.7}, {"1.1", 1.1}, {"123.456", 123.456}, {"1e23", 1e23},
               {"2.2250738585072014e-308", 2.2250738585072014e-308}, {"4.9e-324", 4.9e-324},
               {"1e-400", 0.0}, {"-1e-400", -0.0}, {"1e400", kInf}, {"-1e400", -kInf},
               {"0.000000000000000000000000000000001e340", 1e307}};
  for (const auto& c : cases) {
    const double ours = DoubleOf(OnlyElement(ParseText(std::string("[") + c.text + "]")));
    EXPECT_EQ(std::memcmp(&ours, &c.value, sizeof ours), 0) << c.text << ": " << ours;
  }
}

struct StringCase {
  const char* shows;
  std::string text;
  std::string bytes;
};

class JsonParserString : public testing::TestWithParam<StringCase> {};

TEST_P(JsonParserString, DecodesInPlace) {
  const StringCase& c = GetParam();
  const ParsedDocument doc = ParseText(c.text);
  const Element e = OnlyElement(doc);
  ASSERT_EQ(e.type, ValueType::String);
  EXPECT_EQ(std::string(e.text + e.record[0], e.record[1] - e.record[0]), c.bytes);
  EXPECT_EQ(e.text[e.record[1]], '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonParserString,
    testing::Values(StringCase{"two-byte escape", "[\"a\\u00e9\"]", "a\xC3\xA9"},
                    StringCase{"surrogate pair", "[\"\\ud83d\\ude00\"]", "\xF0\x9F\x98\x80"},
                    StringCase{"lone trail surrogate becomes U+FFFD", "[\"\\udc00\"]", "\xEF\xBF\xBD"},
                    StringCase{"four-byte character is copied", "[\"\xF4\x8F\xBF\xBF\"]", "\xF4\x8F\xBF\xBF"},
                    StringCase{"escaped NUL", "[\"a\\u0000b\"]", std::string("a\0b", 3)},
                    StringCase{"short escapes", "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", "\"\\/\b\f\n\r\t"},
                    StringCase{"escape after a long plain run",
                               "[\"0123456789abcdefghijklmnopqrstuvwxyz\\n0123456789abcdefghij\"]",
                               "0123456789abcdefghijklmnopqrstuvwxyz\n0123456789abcdefghij"},
                    StringCase{"DEL is plain", "[\"\x7F\"]", "\x7F"}),
    [](const testing::TestParamInfo<StringCase>& info) {
      std::string name = info.param.shows;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(JsonParser, ParsesACopyAndLeavesTheCallersTextAlone) {
  const std::string text = "[\"a\\nb\"]";
  const std::string before = text;
  const ParsedDocument doc = ParseText(text);
  EXPECT_TRUE(doc.IsValid());
  EXPECT_EQ(text, before);
  EXPECT_NE(doc.Text(), text.data());
}

TEST(JsonParser, ReferencesPointForwardFromTheContainer) {
  const ParsedDocument doc = ParseText("{\"x\":[7,\"s\",null,2.5,{}]}");
  ASSERT_TRUE(doc.IsValid());
  const std::uint64_t* object = doc.Root();
  ASSERT_EQ(object[0], 1u);
  EXPECT_EQ(std::string(doc.Text() + object[1], object[2] - object[1]), "x");
  ASSERT_EQ(RefType(object[3]), ValueType::Array);
  const std::uint64_t distance = object[3] & ~std::uint64_t{7};
  EXPECT_GT(distance, 0u);
  EXPECT_EQ(distance % 8, 0u);
  const std::uint64_t* array = RefRecord(object, object[3]);
  ASSERT_EQ(array[0], 5u);
  const ValueType types[] = {ValueType::Integer, ValueType::String, ValueType::Null, ValueType::Double,
                             ValueType::Object};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(RefType(array[1 + i]), types[i]) << i;
    if (types[i] != ValueType::Null) {
      EXPECT_GT(RefRecord(array, array[1 + i]), array);
    }
  }
  EXPECT_EQ(RefRecord(array, array[5])[0], 0u);
}

std::string ObjectOfKeys(int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) {
    if (i) text += ",";
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
  }
  return text + "}";
}

std::vector<std::string> StoredKeys(const ParsedDocument& doc) {
  std::vector<std::string> keys;
  const std::uint64_t* record = doc.Root();
  for (std::uint64_t i = 0; i < record[0]; ++i) {
    const std::uint64_t* m = record + 1 + 3 * i;
    keys.emplace_back(doc.Text() + m[0], m[1] - m[0]);
    // Every key keeps its own value.
    EXPECT_EQ(std::to_string(static_cast<std::int32_t>(*RefRecord(record, m[2]))), keys.back().substr(1));
  }
  return keys;
}

TEST(JsonParser, ObjectsOfUpTo100MembersKeepTextOrder) {
  const ParsedDocument doc = ParseText(ObjectOfKeys(100));
  const std::vector<std::string> keys = StoredKeys(doc);
  ASSERT_EQ(keys.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(keys[i], "k" + std::to_string(i));
}

TEST(JsonParser, ObjectsOfMoreThan100MembersAreSortedByLengthThenBytes) {
  const ParsedDocument doc = ParseText(ObjectOfKeys(101));
  const std::vector<std::string> keys = StoredKeys(doc);
  std::vector<std::string> expected;
  for (int i = 0; i <= 100; ++i) expected.push_back("k" + std::to_string(i));  // k0..k9, k10..k99, k100
  EXPECT_EQ(keys, expected);

  std::string text = ObjectOfKeys(101);
  text.pop_back();
  text += ",\"aa\":1,\"z\":2,\"\xC3\xA9\":3,\"b\":4}";
  const ParsedDocument mixed = ParseText(text);
  ASSERT_TRUE(mixed.IsValid());
  const std::uint64_t* record = mixed.Root();
  std::vector<std::string> stored;
  for (std::uint64_t i = 0; i < record[0]; ++i) {
    stored.emplace_back(mixed.Text() + record[1 + 3 * i], record[2 + 3 * i] - record[1 + 3 * i]);
  }
  EXPECT_TRUE(std::is_sorted(stored.begin(), stored.end(), [](const std::string& a, const std::string& b) {
    return qz::yajl::JsonKeyLess(a, b);
  }));
  // z before aa; "b" (0x62) before "z"; the two-byte key after every one-byte
  // key and, as 0xC3 compares unsigned, after "aa" and "k0" ... "k9".
  const auto at = [&](const std::string& k) { return std::find(stored.begin(), stored.end(), k) - stored.begin(); };
  EXPECT_LT(at("b"), at("z"));
  EXPECT_LT(at("z"), at("aa"));
  EXPECT_LT(at("k9"), at("\xC3\xA9"));
  EXPECT_LT(at("\xC3\xA9"), at("k10"));
}

TEST(JsonParser, DeepNestingNeedsNoRecursion) {
  constexpr int kDepth = 200000;
  const std::string text = std::string(kDepth, '[') + "1" + std::string(kDepth, ']');
  const ParsedDocument doc = ParseText(text);
  ASSERT_TRUE(doc.IsValid());
  const std::uint64_t* record = doc.Root();
  for (int i = 1; i < kDepth; ++i) {
    ASSERT_EQ(record[0], 1u);
    ASSERT_EQ(RefType(record[1]), ValueType::Array);
    record = RefRecord(record, record[1]);
  }
  EXPECT_EQ(RefType(record[1]), ValueType::Integer);
  EXPECT_EQ(*RefRecord(record, record[1]) & 0xFFFFFFFFu, 1u);
}

TEST(JsonParser, DenseTextsFitTheStructureBuffer) {
  // The texts with the most words per byte: short strings and numbers.
  for (const char* text : {"[\"\"]", "[\"\",\"\",\"\"]", "[[[\"\"]]]", "[0]", "[0,0,0,0]", "{\"\":\"\"}",
                           "{\"\":0,\"\":[]}", "[{},[],\"\",0]"}) {
    const ParsedDocument doc = ParseText(text);
    EXPECT_TRUE(doc.IsValid()) << text;
  }
  // And failing at the last byte of each.
  for (const char* text : {"[\"\"", "[0", "[[[\"\"]]", "{\"\":\"\"", "[\"\",\"\""}) {
    const ParsedDocument doc = ParseText(text);
    EXPECT_EQ(doc.ErrorCode(), 2) << text;
  }
}

}  // namespace
