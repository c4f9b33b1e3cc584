// "clone" and "dummy": copies with their trail marks, fixed insertions, and
// their configuration rules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

TEST(Clone, CopiesTheMarkedSourceWhole) {
  OcrField a(OcrString("A"), ConfidenceInfo({ConfidenceEntry("", "", 1.0f, 0.5f)}), {{"k", "v"}}, false, true);
  OcrFieldCollection fields{{"a", a}, {"z", Field("Z")}};
  Make("clone", R"({"cloning_map": {"a": "b", "missing": "m", "z": 3}})")->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (std::vector<std::string>{"a=A", "b=A", "z=Z"}));
  EXPECT_EQ(Trail(fields.at("a")), (std::vector<std::string>{"//1/0.5", "Postprocessor/clone/1/0.5"}));
  EXPECT_EQ(Json(fields.at("b")), Json(fields.at("a")));
  EXPECT_EQ(Trail(fields.at("z")), std::vector<std::string>{"//1/1"});
}

TEST(Clone, EntriesApplyInOrderOnWhatEarlierOnesLeft) {
  OcrFieldCollection fields{{"a", Field("A", 0.5f)}, {"b", Field("B")}};
  Make("clone", R"({"cloning_map": {"b": "c", "a": "b"}})")->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (std::vector<std::string>{"a=A", "b=A", "c=A"}));
  const std::vector<std::string> twice = {"//1/0.5", "Postprocessor/clone/1/0.5", "Postprocessor/clone/1/0.5"};
  EXPECT_EQ(Trail(fields.at("b")), twice);
  EXPECT_EQ(Trail(fields.at("c")), twice);
}

TEST(Clone, OntoItselfOnlyMarks) {
  OcrFieldCollection fields{{"a", Field("A")}};
  Make("clone", R"({"cloning_map": {"a": "a"}})")->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), std::vector<std::string>{"a=A"});
  EXPECT_EQ(Trail(fields.at("a")), (std::vector<std::string>{"//1/1", "Postprocessor/clone/1/1"}));
}

TEST(Clone, NoMapChangesNothing) {
  for (const char* settings : {"{}", R"({"cloning_map": {}})"}) {
    OcrFieldCollection fields{{"a", Field("A")}};
    Make("clone", settings)->Postprocess(fields, {});
    EXPECT_EQ(Contents(fields), std::vector<std::string>{"a=A"});
    EXPECT_EQ(Trail(fields.at("a")), std::vector<std::string>{"//1/1"});
  }
}

TEST(Clone, AMapThatIsNotAnObjectIsRefused) {
  EXPECT_EQ(ErrorOf([] { Make("clone", R"({"cloning_map": ["a", "b"]})"); }),
            "[config][settings][cloning_map]: non-object nodes has no key-childs");
}

// A trail left empty reads as no confidence, never past its end.
TEST(Clone, AnEmptyTrailReadsAsZero) {
  OcrFieldCollection fields{{"a", OcrField(OcrString("A"), ConfidenceInfo(std::vector<ConfidenceEntry>{}))}};
  Make("clone", R"({"cloning_map": {"a": "b"}})")->Postprocess(fields, {});
  EXPECT_EQ(Trail(fields.at("b")), std::vector<std::string>{"Postprocessor/clone/1/0"});
}

TEST(Dummy, MarksEveryFieldAndChangesNothingElse) {
  OcrFieldCollection fields{{"a", Field("A", 0.25f)}, {"b", Field("B")}};
  Make("dummy", "{}")->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (std::vector<std::string>{"a=A", "b=B"}));
  EXPECT_EQ(Trail(fields.at("a")), (std::vector<std::string>{"//1/0.25", "Postprocessor/dummy/1/0.25"}));
  EXPECT_EQ(Trail(fields.at("b")), (std::vector<std::string>{"//1/1", "Postprocessor/dummy/1/1"}));
}

TEST(Dummy, InsertsFixedTexts) {
  OcrFieldCollection fields;
  Make("dummy", R"({"insert_fields": {"x": "AB", "n": 5}})")->Postprocess(fields, {});
  ASSERT_EQ(Contents(fields), std::vector<std::string>{"x=AB"});
  const OcrField& x = fields.at("x");
  ASSERT_EQ(x.value.cells.size(), 2u);
  EXPECT_EQ(x.value.cells[1].variants.at(0).confidence, 1.0f);
  EXPECT_EQ(Trail(x), std::vector<std::string>{"//1/1"});
  EXPECT_EQ(x.attributes, (std::map<std::string, std::string>{{"CorrespondingRawFieldNames", "NO_RAW_FIELDS"}}));
}

TEST(Dummy, AnInsertionKeepsTrailFlagsAndOtherAttributes) {
  OcrField x(OcrString("old"), ConfidenceInfo(), {{"k", "v"}, {"CorrespondingRawFieldNames", "r"}}, false, true);
  OcrFieldCollection fields{{"x", x}};
  Make("dummy", R"({"insert_fields": {"x": ""}})")->Postprocess(fields, {});
  const OcrField& out = fields.at("x");
  EXPECT_TRUE(out.value.cells.empty());
  EXPECT_EQ(Trail(out), (std::vector<std::string>{"//1/1", "Postprocessor/dummy/1/1"}));
  EXPECT_EQ(out.attributes, (std::map<std::string, std::string>{{"CorrespondingRawFieldNames", "NO_RAW_FIELDS"},
                                                                {"k", "v"}}));
  EXPECT_FALSE(out.is_accepted);
  EXPECT_TRUE(out.is_terminal);
}

TEST(Dummy, MalformedInsertionsAreIgnored) {
  for (const char* settings : {R"({"insert_fields": null})", R"({"insert_fields": ["x"]})", R"({"insert_fields": 1})",
                               "[]"}) {
    OcrFieldCollection fields;
    Make("dummy", settings)->Postprocess(fields, {});
    EXPECT_TRUE(fields.empty()) << settings;
  }
}

// A surrogate written straight as UTF-8 bytes passes the configuration
// reader but is no UTF-8 text: the call fails at that name, keeping what came
// before.
TEST(Dummy, AConfigurationHoldingInvalidUtf8IsRefusedAtLoad) {
  // The configuration reader accepts well-formed UTF-8 only, so no inserted
  // text can fail the call halfway through its insertions.
  EXPECT_EQ(ErrorOf([&] { Make("dummy", "{\"insert_fields\": {\"a\": \"ok\", \"b\": \"\xED\xA0\x80\"}}"); }),
            "Document is not valid");
}

}  // namespace
