#include "common/json_node.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json_document.h"
#include "common/tests/disk_text_file.h"
#include "testing/temp_dir.h"

namespace {

using qz::yajl::Document;
using qz::yajl::Node;

// The text of the std::invalid_argument that f throws ("" when none).
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

class JsonNodeTest : public testing::Test {
 protected:
  Node Parse(const std::string& text, const std::string& name = "cfg") {
    doc_.Parse(text, name);
    return Node(doc_);
  }
  Document doc_;
};

TEST_F(JsonNodeTest, TypeTests) {
  const Node root = Parse(R"({"i": 1, "d": 1.5, "s": "x", "b": true, "f": false, "n": null, "a": [], "o": {}})");
  struct Row {
    const char* key;
    bool null, boolean, integer, number, string, array, object;
  };
  const Row rows[] = {
      {"i", false, false, true, true, false, false, false}, {"d", false, false, false, true, false, false, false},
      {"s", false, false, false, false, true, false, false}, {"b", false, true, false, false, false, false, false},
      {"f", false, true, false, false, false, false, false}, {"n", true, false, false, false, false, false, false},
      {"a", false, false, false, false, false, true, false}, {"o", false, false, false, false, false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    const Node n = root.Child(r.key);
    EXPECT_TRUE(n.Exists());
    EXPECT_EQ(n.IsNull(), r.null);
    EXPECT_EQ(n.IsBool(), r.boolean);
    EXPECT_EQ(n.IsInt(), r.integer);
    EXPECT_EQ(n.IsNumber(), r.number);
    EXPECT_EQ(n.IsString(), r.string);
    EXPECT_EQ(n.IsArray(), r.array);
    EXPECT_EQ(n.IsObject(), r.object);
  }
  const Node missing = root.MaybeChild("absent");
  EXPECT_FALSE(missing.Exists());
  EXPECT_TRUE(missing.IsNull());
  EXPECT_FALSE(missing.IsBool() || missing.IsInt() || missing.IsNumber() || missing.IsString() ||
               missing.IsArray() || missing.IsObject());
  const Node unset;
  EXPECT_FALSE(unset.Exists());
  EXPECT_EQ(unset.GetPath(), "[]");
}

TEST_F(JsonNodeTest, NullMemberWithAndWithoutDefaults) {
  const Node root = Parse(R"({"a": null})");
  EXPECT_EQ(root.MaybeChild("a").AsInt(7), 7);
  EXPECT_EQ(ErrorOf([&] { root.Child("a").AsInt(7); }), "[cfg][a]: node not an int");
  EXPECT_TRUE(root.HasChild("a"));
  EXPECT_FALSE(root.MaybeChild("a").Exists());
  EXPECT_TRUE(root.MaybeChild("a").IsNull());
  EXPECT_TRUE(root.Child("a").Exists());
}

TEST_F(JsonNodeTest, MaybeChildOfScalarsAndMissingNodes) {
  const Node root = Parse(R"({"arr": [1], "str": "s"})");
  EXPECT_FALSE(root.Child("arr").MaybeChild("x").Exists());
  EXPECT_FALSE(root.Child("str").MaybeChild("x").Exists());
  EXPECT_EQ(root.Child("str").MaybeChild("x").GetPath(), "[cfg][str][x]");
  EXPECT_EQ(ErrorOf([&] { root.MaybeChild("nope").MaybeChild("x"); }),
            "[cfg][nope]: calling MaybeChild(x) from non-existing node");
  EXPECT_EQ(ErrorOf([&] { root.Child("nope"); }), "[cfg]: no such child: nope");
  EXPECT_EQ(ErrorOf([&] { root.MaybeChild("nope").Child("x"); }), "[cfg][nope]: no such child: x");
}

TEST_F(JsonNodeTest, TypedReads) {
  const Node root = Parse(R"({"f": 5.0, "e": 1e2, "big": 3000000000, "min": -2147483648, "odd": 16777217,
                              "huge": 1e300, "tiny": -1e300,
                              "s": "text", "t": true, "n": null, "z": "a\u0000b"})");
  EXPECT_EQ(ErrorOf([&] { root.Child("f").AsInt(); }), "[cfg][f]: node not an int");
  EXPECT_EQ(ErrorOf([&] { root.Child("e").AsInt(); }), "[cfg][e]: node not an int");
  EXPECT_EQ(ErrorOf([&] { root.Child("big").AsInt(1); }), "[cfg][big]: node not an int");
  EXPECT_EQ(root.Child("big").AsDouble(), 3000000000.0);
  EXPECT_EQ(root.Child("min").AsInt(), -2147483648);
  EXPECT_EQ(root.Child("odd").AsFloat(), 16777216.0f);
  EXPECT_EQ(root.Child("odd").AsDouble(), 16777217.0);
  EXPECT_EQ(root.Child("f").AsFloat(), 5.0f);
  // Beyond float's range: the infinity of the sign, never an undefined conversion.
  EXPECT_EQ(root.Child("huge").AsFloat(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(root.Child("tiny").AsFloat(), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(root.Child("s").AsString(), "text");
  EXPECT_EQ(root.Child("z").AsString(), std::string("a\0b", 3));
  EXPECT_TRUE(root.Child("t").AsBool());
  // No conversions between kinds, and null reads as nothing.
  EXPECT_EQ(ErrorOf([&] { root.Child("f").AsString(); }), "[cfg][f]: node not a string");
  EXPECT_EQ(ErrorOf([&] { root.Child("f").AsBool(); }), "[cfg][f]: node not a boolean");
  EXPECT_EQ(ErrorOf([&] { root.Child("s").AsDouble(); }), "[cfg][s]: node not a double");
  EXPECT_EQ(ErrorOf([&] { root.Child("t").AsFloat(); }), "[cfg][t]: node not a float");
  EXPECT_EQ(ErrorOf([&] { root.Child("n").AsString("d"); }), "[cfg][n]: node not a string");
  EXPECT_EQ(ErrorOf([&] { root.Child("n").AsDouble(); }), "[cfg][n]: node not a double");
  // Defaults only where the node does not exist.
  const Node absent = root.MaybeChild("absent");
  EXPECT_EQ(absent.AsInt(3), 3);
  EXPECT_EQ(absent.AsDouble(2.5), 2.5);
  EXPECT_EQ(absent.AsFloat(1.5f), 1.5f);
  EXPECT_EQ(absent.AsBool(true), true);
  EXPECT_EQ(absent.AsString("def"), "def");
  EXPECT_EQ(ErrorOf([&] { absent.AsInt(); }), "[cfg][absent]: node not an int");
  EXPECT_EQ(ErrorOf([&] { absent.AsString(); }), "[cfg][absent]: node not a string");
  EXPECT_EQ(root.MaybeChild("s").AsString("def"), "text");
}

TEST_F(JsonNodeTest, Vectors) {
  const Node root = Parse(R"({"mixed": [1, 2.0, 3], "strings": ["a", "b"], "s": "x"})");
  std::vector<int> ints = {9, 9, 9, 9, 9};
  EXPECT_EQ(ErrorOf([&] { root.Child("mixed").ToVector(ints); }), "[cfg][mixed]: trash in array");
  ASSERT_EQ(ints.size(), 3u);
  EXPECT_EQ(ints[0], 1);
  std::vector<double> doubles;
  root.Child("mixed").ToVector(doubles);
  EXPECT_EQ(doubles, (std::vector<double>{1.0, 2.0, 3.0}));
  std::vector<std::string> strings{"old"};
  root.Child("strings").ToVector(strings);
  EXPECT_EQ(strings, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ErrorOf([&] { root.Child("mixed").ToVector(strings); }), "[cfg][mixed]: trash in array");
  EXPECT_EQ(ErrorOf([&] { root.Child("s").ToVector(strings); }), "[cfg][s]: non-array nodes cannot fill vectors");
  EXPECT_EQ(ErrorOf([&] { root.ToVector(ints); }), "[cfg]: non-array nodes cannot fill vectors");
}

TEST_F(JsonNodeTest, KeysAndMemberOrder) {
  const Node small = Parse(R"({"b": 1, "aa": 2, "c": 3})");
  std::vector<std::string> keys{"stale", "stale", "stale", "stale"};
  small.GetKeys(keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "aa", "c"}));
  EXPECT_EQ(ErrorOf([&] { small.Child("b").GetKeys(keys); }), "[cfg][b]: non-object nodes has no key-childs");

  std::string text = "{";
  for (int i = 0; i <= 100; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  const Node large = Parse(text + "}");
  large.GetKeys(keys);
  std::vector<std::string> expected;
  for (int i = 0; i <= 100; ++i) expected.push_back("k" + std::to_string(i));
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(large.At(0).GetName(), "k0");
  EXPECT_EQ(large.At(100).GetName(), "k100");
  EXPECT_EQ(large.At(100).AsInt(), 100);
  // Lookups by bisection find every key and nothing else.
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(large.Child("k" + std::to_string(i)).AsInt(), i);
  EXPECT_FALSE(large.HasChild("k101"));
  EXPECT_FALSE(large.HasChild("k"));
  EXPECT_FALSE(large.HasChild(""));
}

TEST_F(JsonNodeTest, DuplicateKeysAreKept) {
  const Node root = Parse(R"({"a": 1, "a": 2})");
  EXPECT_EQ(root.Child("a").AsInt(), 1);
  EXPECT_EQ(root.Length(), 2u);
  std::vector<std::string> keys;
  root.GetKeys(keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "a"}));
}

TEST_F(JsonNodeTest, HasChildMatchesWholeKeysOnly) {
  const Node root = Parse(R"({"": 1, "ab": 2, "a\u0000": 3})");
  EXPECT_TRUE(root.HasChild(""));
  EXPECT_TRUE(root.HasChild("ab"));
  EXPECT_FALSE(root.HasChild("a"));
  EXPECT_TRUE(root.HasChild(std::string("a\0", 2)));
  EXPECT_FALSE(root.Child("ab").HasChild("x"));
  EXPECT_FALSE(root.MaybeChild("zz").HasChild("x"));
}

TEST_F(JsonNodeTest, LengthAndAt) {
  const Node root = Parse(R"({"arr": [10, 20], "num": 5, "o": {"x": null}})");
  const Node arr = root.Child("arr");
  EXPECT_EQ(arr.Length(), 2u);
  EXPECT_EQ(arr.At(1).AsInt(), 20);
  EXPECT_EQ(arr.At(1).GetName(), "1");
  EXPECT_EQ(ErrorOf([&] { arr.At(2); }), "[cfg][arr]: incorrect index: 2");
  EXPECT_EQ(ErrorOf([&] { root.Child("num").At(0); }), "[cfg][num]: Node::Length(): scalar nodes have no length");
  EXPECT_EQ(ErrorOf([&] { root.MaybeChild("none").Length(); }),
            "[cfg][none]: Node::Length(): internal node pointer is null");
  const Node member = root.Child("o").At(0);
  EXPECT_EQ(member.GetName(), "x");
  EXPECT_TRUE(member.Exists());
  EXPECT_TRUE(member.IsNull());
}

TEST_F(JsonNodeTest, PathsNameEveryLevel) {
  const Node root = Parse(R"({"zones": [0, 1, 2, {"threshold": "high"}]})");
  const Node zone = root.Child("zones").At(3);
  EXPECT_EQ(zone.GetPath(), "[cfg][zones][3]");
  EXPECT_EQ(zone.MaybeChild("t").GetPath(), "[cfg][zones][3][t]");
  EXPECT_EQ(ErrorOf([&] { zone.Child("threshold").AsDouble(); }), "[cfg][zones][3][threshold]: node not a double");
  EXPECT_EQ(root.GetName(), "cfg");
  EXPECT_EQ(zone.MaybeChild("t").GetName(), "t");
}

std::string Nested(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "{\"l" + std::to_string(i + 1) + "\":";
  text += "0";
  return text + std::string(levels, '}');
}

Node Descend(Node node, int levels) {
  for (int i = 0; i < levels; ++i) node = node.Child("l" + std::to_string(i + 1));
  return node;
}

TEST_F(JsonNodeTest, LongPathsKeepTheTwentyNearestNames) {
  const Node root = Parse(Nested(24), "r");
  // 24 levels below the root: 25 names, the marker and the 20 nearest.
  std::string expected = "[...path is too long...]";
  for (int i = 5; i <= 24; ++i) expected += "[l" + std::to_string(i) + "]";
  EXPECT_EQ(Descend(root, 24).GetPath(), expected);
  // 19 levels: exactly 20 names, all of them after the marker.
  expected = "[...path is too long...][r]";
  for (int i = 1; i <= 19; ++i) expected += "[l" + std::to_string(i) + "]";
  EXPECT_EQ(Descend(root, 19).GetPath(), expected);
  // 18 levels: no marker.
  expected = "[r]";
  for (int i = 1; i <= 18; ++i) expected += "[l" + std::to_string(i) + "]";
  EXPECT_EQ(Descend(root, 18).GetPath(), expected);
}

TEST(JsonDocument, DeepChainsOfNodesAreReleasedWithoutRecursion) {
  constexpr int kDepth = 300000;
  const Document doc(std::string(kDepth, '[') + std::string(kDepth, ']'), "deep");
  Node node(doc);
  for (int i = 1; i < kDepth; ++i) node = node.At(0);
  EXPECT_EQ(node.Length(), 0u);
  EXPECT_EQ(node.GetName(), "0");
  node = Node();  // drops the whole chain of 300000 values
  EXPECT_FALSE(node.Exists());
}

TEST(JsonDocument, NamesAndInvalidTexts) {
  Document doc("[1]", "");
  EXPECT_EQ(doc.Name(), "[1]");
  EXPECT_EQ(Node(doc).GetPath(), "[[1]]");
  const std::string hundred = "[" + std::string(98, ' ') + "]";
  doc.Parse(hundred, "");
  EXPECT_EQ(doc.Name(), hundred.substr(0, 35));
  for (const std::string text : {"", "5", "[1,]", "\xEF\xBB\xBF[]"}) {
    Document bad;
    EXPECT_EQ(ErrorOf([&] { bad.Parse(text, "x"); }), "Document is not valid") << text;
    ASSERT_NE(bad.Parsed(), nullptr);
    EXPECT_NE(bad.Parsed()->ErrorCode(), 0);
    EXPECT_EQ(bad.Root(), nullptr);
  }
}

TEST(JsonDocument, NodesKeepTheirTextAcrossMovesAndReparses) {
  Document doc(R"({"a": "first"})", "one");
  const Node a = Node(doc).Child("a");
  Document other = std::move(doc);
  EXPECT_EQ(doc.Root(), nullptr);
  EXPECT_EQ(doc.Name(), "");
  EXPECT_EQ(Node(other).Child("a").AsString(), "first");
  other.Parse(R"({"a": "second"})", "two");
  EXPECT_EQ(Node(other).Child("a").AsString(), "second");
  // A node reached before the reparse still reads the text it was made from.
  EXPECT_EQ(a.AsString(), "first");
  EXPECT_EQ(a.GetPath(), "[one][a]");
}

class LoadDocumentTest : public testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir_ / "cfg"); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  qz_testing::TempDir temp_;
  const std::filesystem::path dir_ = temp_.path();
};

TEST_F(LoadDocumentTest, ReadsABundleFileAndReportsWrongSettingsWithTheirPath) {
  Write("cfg/zones.json", "{\r\n  \"zones\": [\r\n    {\"threshold\": 0.5},\r\n    {\"threshold\": 1},\r\n"
                          "    {\"threshold\": 0.25, \"name\": \"mrz\"},\r\n    {\"threshold\": \"high\"}\r\n  ]\r\n}\r\n");
  const qz::common::testing::DiskTextFile path(dir_.string(), "cfg/zones.json");
  const Document doc = qz::yajl::LoadDocument(path);
  EXPECT_EQ(doc.Name(), "cfg/zones.json");
  const Node zones = Node(doc).Child("zones");
  EXPECT_EQ(zones.At(0).Child("threshold").AsDouble(), 0.5);
  EXPECT_EQ(zones.At(1).Child("threshold").AsDouble(), 1.0);
  EXPECT_EQ(zones.At(2).Child("name").AsString(), "mrz");
  EXPECT_EQ(ErrorOf([&] { zones.At(3).Child("threshold").AsDouble(); }),
            "[cfg/zones.json][zones][3][threshold]: node not a double");
}

TEST_F(LoadDocumentTest, FailuresOfTheReadPassThrough) {
  const qz::common::testing::DiskTextFile missing(dir_.string(), "cfg/none.json");
  try {
    qz::yajl::LoadDocument(missing);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to load " + dir_.string() + "/cfg/none.json");
  }
  Write("cfg/bad.json", "{\"a\": }");
  const qz::common::testing::DiskTextFile bad(dir_.string(), "cfg/bad.json");
  EXPECT_EQ(ErrorOf([&] { qz::yajl::LoadDocument(bad); }), "Document is not valid");
}

}  // namespace
