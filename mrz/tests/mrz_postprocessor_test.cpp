// "mrz_postprocessor": the Doc 9303 TD3 specimen through the sample bundle's
// language model and steps, and the step, recomposition and error rules on
// a scratch model.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mrz/mrz_postprocessor.h"
#include "wrdgen_fixture.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

OcrString Join(const std::vector<OcrString>& lines) {
  OcrString joined;
  for (const OcrString& line : lines) joined.Append(line);
  return joined;
}

TEST(MrzPostprocessor, CorrectsTheTd3SpecimenThroughTheSampleModel) {
  const SampleBundle bundle;
  const auto postprocessor =
      Make("mrz_postprocessor", R"({"language_model": "mrz_types.json"})", bundle.Path("engines/mrz", true));
  // Read with 0 for O, 5 for S, 1 for I, B for 8 and O for 0.
  const std::vector<OcrString> lines = {
      Misread("P<UT0ERIK5SON<<ANNA<MAR1A<<<<<<<<<<<<<<<<<<<", kTd3[0]),
      Misread("LB98902C36UTO74O8I22F1204159ZE184226B<<<<<10", kTd3[1])};
  OcrFieldCollection fields{{"full_mrz", FieldOf(Join(lines))}};
  fields["full_mrz"].attributes["CorrespondingRawFieldNames"] = "line1,line2";
  postprocessor->Postprocess(fields, {});

  EXPECT_EQ(Text(fields.at("full_mrz")), kTd3[0] + kTd3[1]);
  EXPECT_EQ(Text(fields.at("mrz_line1")), kTd3[0]);
  EXPECT_EQ(Text(fields.at("mrz_line2")), kTd3[1]);
  EXPECT_EQ(Text(fields.at("__type__")), "mrz.mrp");
  EXPECT_EQ(LastEntry(fields.at("__mrz_type__")), "decomposer/default/1/1");
  EXPECT_EQ(Text(fields.at("mrz_doc_type")), "passport");
  const struct {
    const char* field;
    const char* text;
  } expected[] = {{"mrz_doc_type_code", "P<"},       {"mrz_issuer", "UTO"},
                  {"mrz_name", "ERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<"},
                  {"mrz_number", "L898902C3"},       {"mrz_cd_number", "6"},
                  {"mrz_nationality", "UTO"},        {"mrz_birth_date", "740812"},
                  {"formatted_mrz_birth_date", "740812"},
                  {"mrz_expiry_date", "120415"},     {"formatted_mrz_expiry_date", "120415"},
                  {"mrz_gender", "F"},               {"mrz_last_name", "ERIKSSON"},
                  {"mrz_opt_data", "ZE184226B<<<<<"}};
  for (const auto& e : expected) EXPECT_EQ(Text(fields.at(e.field)), e.text) << e.field;
  EXPECT_EQ(fields.at("mrz_number").attributes.at("CorrespondingRawFieldNames"), "line1,line2");
  // The zone's confidence: the lowest of all fields.
  float lowest = 1.0f;
  for (const auto& [name, field] : fields) lowest = std::min(lowest, field.confidence.GetCumulativeConfidence());
  const ConfidenceEntry& last = fields.at("full_mrz").confidence.entries.back();
  EXPECT_EQ(last.class_name + "/" + last.type_name, "postprocessor/mrz_postprocessor");
  EXPECT_EQ(last.cumulative_confidence, lowest);
  EXPECT_LT(lowest, 1.0f);
  EXPECT_TRUE(fields.at("mrz_line1").attributes.empty()) << "no \"copy_attributes\"";
}

TEST(MrzPostprocessor, ZonesItLeavesAlone) {
  const SampleBundle bundle;
  const auto postprocessor =
      Make("mrz_postprocessor", R"({"language_model": "mrz_types.json"})", bundle.Path("engines/mrz"));
  OcrFieldCollection none{{"other", FieldOf("x")}};
  postprocessor->Postprocess(none, {});
  EXPECT_EQ(Contents(none), (Lines{"other=x"}));

  OcrFieldCollection odd{{"full_mrz", FieldOf(kTd3[0] + kTd3[1] + "<")}, {"other", FieldOf("x")}};
  postprocessor->Postprocess(odd, {});
  EXPECT_EQ(Contents(odd), (Lines{"other=x"}));

  // 88 cells of no known type: the type fields, empty, and nothing else.
  const std::string unknown(88, '1');
  OcrFieldCollection fields{{"full_mrz", FieldOf(unknown)}};
  postprocessor->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (Lines{"__mrz_type__=", "__type__=", "full_mrz=" + unknown}));
  EXPECT_EQ(fields.at("full_mrz").confidence.entries.size(), 1u);
}

// One-line types of 30 cells: t1..t3 by their first character. Layout: ten
// cells each of "a", "b" and "mrz_doc_type_code".
class StepModel {
 public:
  StepModel() : bundle_("mrz_postprocessor_steps") {
    bundle_.Write("m/keep.json", R"({"mclass": "Postprocessor", "type": "clone", "settings": {"cloning_map": {}}})");
    bundle_.Write("m/half.json",
                  R"({"mclass": "Postprocessor", "type": "set_confidence", "settings": {"confidence": 0.5}})");
    bundle_.Write("m/rename.json",
                  R"({"mclass": "Postprocessor", "type": "renaming", "settings": {"renaming": {"a": "a2"}}})");
    bundle_.Write("m/reject.json", R"({"mclass": "Postprocessor", "type": "validate", "settings": {
        "type_field_name": "__type__",
        "dictionary_sets": {"t3": {"fields_list": {"a": 2.0}, "salient_fields_threshold": 1}}}})");
    Type("t1", '1', R"([{"field": ["a", "zz"], "postprocessor": "keep.json"}, {"field": "*", "postprocessor": "half.json"}])");
    Type("t2", '2', R"([{"field": ["a"], "postprocessor": "rename.json"}])");
    Type("t3", '3', R"([{"field": "*", "postprocessor": "reject.json"}])");
    bundle_.Write("m/model.json", R"({"mrz_types": {"1": "t1.json", "2": "t2.json", "3": "t3.json"}})");
  }
  std::unique_ptr<Postprocessor> Make(const std::string& extra = "") const {
    return qz::ocr::testing::Make("mrz_postprocessor", R"({"language_model": "model.json")" + extra + "}", bundle_.Path("m"));
  }
  ScratchBundle& bundle() { return bundle_; }

 private:
  void Type(const std::string& type, char first, const std::string& steps) const {
    bundle_.Write("m/" + type + ".json", R"({"__type__": ")" + type + R"(", "pattern": [")" + std::string(1, first) +
                                             std::string(29, '*') + R"("], "layout": [")" + std::string(10, 'A') +
                                             std::string(10, 'B') + std::string(10, 'C') +
                                             R"("], "layout_legend": {"A": "a", "B": "b", "C": "mrz_doc_type_code"},
                                             "postprocessing": )" +
                                             steps + R"(, "doc_type": "doc )" + type + "\"}");
  }
  ScratchBundle bundle_;
};

OcrFieldCollection Zone(char first) {
  OcrFieldCollection fields{{"full_mrz", FieldOf(OcrString(std::string(1, first) + std::string(29, 'X')))}};
  fields["full_mrz"].attributes = {{"CorrespondingRawFieldNames", "raw"}, {"other", "y"}};
  return fields;
}

TEST(MrzPostprocessor, StepsSeeTheirFieldsAndTheWholeZone) {
  const StepModel model;
  OcrFieldCollection fields = Zone('1');
  model.Make(R"(, "copy_attributes": ["CorrespondingRawFieldNames", "absent"])")->Postprocess(fields, {});
  // The first step saw "zz", created empty; the "*" step set every trail to
  // 0.5, "full_mrz" included, before the zone gained its last entry.
  EXPECT_EQ(Contents(fields), (Lines{"__mrz_type__=t1", "__type__=t1", "a=1XXXXXXXXX", "b=XXXXXXXXXX",
                                     "full_mrz=1" + std::string(29, 'X'), "mrz_doc_type=doc t1",
                                     "mrz_doc_type_code=XXXXXXXXXX", "mrz_line1=1" + std::string(29, 'X'), "zz="}));
  EXPECT_EQ(LastEntry(fields.at("full_mrz")), "postprocessor/mrz_postprocessor/1/0.5");
  EXPECT_EQ(fields.at("full_mrz").confidence.entries.size(), 2u);
  EXPECT_EQ(fields.at("mrz_line1").attributes,
            (std::map<std::string, std::string>{{"CorrespondingRawFieldNames", "raw"}}));
  EXPECT_EQ(fields.at("b").attributes.at("CorrespondingRawFieldNames"), "raw");
  EXPECT_EQ(LastEntry(fields.at("mrz_doc_type")), "//0.5/0.5") << "the code field's trail";
}

TEST(MrzPostprocessor, RemovedFieldsAndRejectedZones) {
  const StepModel model;
  // "a" renamed away: the composition misses it and ends quietly.
  OcrFieldCollection renamed = Zone('2');
  model.Make()->Postprocess(renamed, {});
  EXPECT_EQ(renamed.count("a"), 0u);
  EXPECT_EQ(Text(renamed.at("a2")), "2XXXXXXXXX");
  EXPECT_EQ(renamed.at("full_mrz").confidence.entries.size(), 1u);
  EXPECT_EQ(renamed.count("mrz_doc_type"), 0u);

  // A rejecting step leaves "mrz_status" alone: no recomposition.
  OcrFieldCollection rejected = Zone('3');
  rejected["mrz_status"] = FieldOf(OcrString("processed"));
  model.Make()->Postprocess(rejected, {});
  EXPECT_EQ(Contents(rejected), (Lines{"mrz_status=rejected"}));
}

TEST(MrzPostprocessor, StorageAndCycles) {
  StepModel model;
  const qz::arch::FilePath path = model.bundle().Path("m");
  model.bundle().DropStorage();
  EXPECT_EQ(ErrorOf([&] { Make("mrz_postprocessor", R"({"language_model": "model.json"})", path); }),
            "FilePath::GetComponent<T>: ComponentStorage is expired or has never been created, make sure it was "
            "passed in FilePath constructor");

  // A lazily loaded step that runs this postprocessor on the same model again.
  ScratchBundle cycle("mrz_postprocessor_cycle");
  cycle.Write("m/self.json", R"({"mclass": "Postprocessor", "type": "mrz_postprocessor",
                                 "settings": {"language_model": "model.json"}})");
  cycle.Write("m/t.json", R"({"__type__": "t", "pattern": [")" + std::string(30, '*') + R"("], "layout": [")" +
                              std::string(30, 'A') + R"("], "layout_legend": {"A": "a"},
                              "postprocessing": [{"field": "*", "postprocessor": "self.json"}], "doc_type": ""})");
  cycle.Write("m/model.json", R"({"mrz_types": {"t": "t.json"}})");
  const auto looping = Make("mrz_postprocessor", R"({"language_model": "model.json"})", cycle.Path("m", true));
  OcrFieldCollection fields = Zone('1');
  EXPECT_NE(ErrorOf([&] { looping->Postprocess(fields, {}); }).find("Configuration cycle"), std::string::npos);
}

}  // namespace
