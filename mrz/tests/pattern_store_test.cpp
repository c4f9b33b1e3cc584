// The pattern store and type files: loading through a bundle's "mrz_types",
// the order in which a repeated type replaces, and the files refused at load.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/json_document.h"
#include "mrz/mrz_pattern_store.h"
#include "mrz_test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;


MrzPatternStore Load(const TempBundle& bundle, const std::string& types) {
  const qz::yajl::Document document(types, "types");
  return MrzPatternStore(qz::yajl::Node(document), bundle.Path("cfg"));
}

TEST(MrzPatternStore, LoadsTheSampleBundlesTypes) {
  const qz::yajl::Document document = qz::yajl::LoadDocument(MrzEnginePath() / "mrz_types.json");
  const MrzPatternStore store(qz::yajl::Node(document).Child("mrz_types"), MrzEnginePath());
  ASSERT_EQ(store.patterns.size(), 5u);
  EXPECT_EQ(store.patterns.at("mrz.mrp").size(), 2u);
  EXPECT_EQ(store.patterns.at("mrz.mrp")[0].size(), 44u);
  EXPECT_EQ(store.patterns.at("mrz.td1").size(), 3u);
  EXPECT_EQ(store.patterns.at("mrz.td2")[1].size(), 36u);
  EXPECT_EQ(store.patterns.at("mrz.mrvb")[0].front(), L'V');
}

TEST(MrzPatternStore, ALaterFileInTextOrderReplacesTheSameType) {
  const TempBundle bundle("mrz_store");
  bundle.Write("cfg/b.json", R"({"__type__": "t", "pattern": ["BB"]})");
  bundle.Write("cfg/a.json", R"({"__type__": "t", "pattern": ["AAA", "É"]})");
  bundle.Write("root.json", R"({"__type__": "u", "pattern": ["U"]})");
  const MrzPatternStore store = Load(bundle, R"({"zz": "b.json", "a": "a.json", "r": ":/root.json"})");
  ASSERT_EQ(store.patterns.size(), 2u);
  EXPECT_EQ(store.patterns.at("t"), (std::vector<std::wstring>{L"AAA", L"\u00c9"}));
  EXPECT_EQ(store.patterns.at("u"), std::vector<std::wstring>{L"U"});
  EXPECT_EQ(Load(bundle, R"({"a": "a.json", "zz": "b.json"})").patterns.at("t"), std::vector<std::wstring>{L"BB"});
}

TEST(MrzPatternStore, RefusedFiles) {
  const TempBundle bundle("mrz_store");
  bundle.Write("cfg/empty.json", R"({"__type__": "t", "pattern": []})");
  bundle.Write("cfg/no_type.json", R"({"pattern": ["A"]})");
  bundle.Write("cfg/number.json", R"({"__type__": "t", "pattern": [1]})");
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += std::string(forty.empty() ? "" : ", ") + "\"A\"";
  bundle.Write("cfg/forty.json", R"({"__type__": "t", "pattern": [)" + forty + "]}");
  bundle.Write("cfg/legend.json", R"({"__type__": "t", "pattern": ["A"], "layout": ["L"],
                                      "layout_legend": {"LL": "x"}})");
  EXPECT_EQ(ErrorOf([&] { Load(bundle, R"({"a": "empty.json"})"); }),
            "MRZ type file cfg/empty.json: \"pattern\" holds no lines");
  EXPECT_EQ(ErrorOf([&] { Load(bundle, R"({"a": "forty.json"})"); }),
            "MRZ type file cfg/forty.json: \"pattern\" holds 40 lines, too many to match");
  EXPECT_NE(ErrorOf([&] { Load(bundle, R"({"a": "no_type.json"})"); }).find("no such child: __type__"),
            std::string::npos);
  EXPECT_NE(ErrorOf([&] { Load(bundle, R"({"a": "number.json"})"); }).find("trash in array"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { Load(bundle, R"({"a": "missing.json"})"); }).find("cfg/missing.json"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { Load(bundle, R"({"a": 3})"); }).find("node not a string"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { Load(bundle, R"(["a.json"])"); }).find("non-object nodes has no key-childs"),
            std::string::npos);
  EXPECT_EQ(ErrorOf([&] { ReadMrzTypeFile(bundle.Path("cfg/legend.json"), true); }),
            "MRZ type file cfg/legend.json: \"layout_legend\" key \"LL\" is not one character");
  EXPECT_EQ(ReadMrzTypeFile(bundle.Path("cfg/legend.json"), false).type, "t");  // the store reads no legend
}

TEST(MrzPatternStore, CombinationCountsAreBounded) {
  EXPECT_EQ(CountMrzPatternCombinations(3, 3), 27u);
  EXPECT_EQ(CountMrzPatternCombinations(12, 3), 531441u);
  EXPECT_EQ(CountMrzPatternCombinations(13, 3), 0u);
  EXPECT_EQ(CountMrzPatternCombinations(40, 3), 0u);
  EXPECT_EQ(CountMrzPatternCombinations(1000, 1), 1u);
}

}  // namespace
