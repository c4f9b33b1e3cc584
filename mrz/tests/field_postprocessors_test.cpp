// The MRZ field postprocessors by registry key: spaces remover, filler,
// filler formatter, proprietor, name splitter and field validation; and the
// module's registrations.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "arch/component_registry.h"
#include "mrz/mrz_components.h"
#include "mrz_test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

std::unique_ptr<Postprocessor> Key(const std::string& type, const std::string& settings) {
  return Make(type, settings, {});
}

OcrCell CellOf(std::vector<std::tuple<char16_t, float, float>> variants, float confidence = 0.5f) {
  OcrCell cell;
  for (const auto& [code, conf, score] : variants) cell.variants.push_back({static_cast<std::uint16_t>(code), conf, score});
  cell.quad = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
  cell.confidence = confidence;
  return cell;
}

OcrField FieldOf(const std::string& text, float cumulative = 0.8f) {
  return OcrField(Noisy(text), ConfidenceInfo({ConfidenceEntry("c", "t", 1.0f, cumulative)}), {{"k", "v"}}, false,
                  true);
}

std::string Entry(const OcrField& field, std::size_t i) {
  const ConfidenceEntry& e = field.confidence.entries.at(i);
  return e.class_name + "/" + e.type_name + "/" + std::to_string(e.self_confidence).substr(0, 4) + "/" +
         std::to_string(e.cumulative_confidence).substr(0, 4);
}

TEST(MrzComponents, EveryKeyCreatesItsClass) {
  const std::map<std::string, std::string> settings = {
      {"mrz_formatter", R"({"mrz_types": "mrz_types.json"})"},
      {"mrz_formatter_new", R"({"mrz_types": "mrz_types.json"})"},
      {"mrz_lines_selector", R"({"formatter": "x.json", "output_fields": []})"},
      {"anypassport_mrz_lines_selector", R"({"output_fields": []})"},
      {"mrz_spaces_remover_postprocessor", "{}"},
      {"validate", R"({"type_field_name": "t", "dictionary_sets": {}})"},
      {"mrz_proprietor", R"({"data_field_name": "n"})"},
      {"mrz_filler", R"({"fields_list": {}})"},
      {"filler_formatter", R"({"is_mourzillic": false})"},
      {"name_splitter", R"({"data_field_name": "n"})"},
      {"mrz_postprocessor", R"({"language_model": "mrz_types.json"})"},
      {"mrz_wrdgen_country", R"({"wrdgen_depth": 5, "substitution_weight": 1, "rare_substitution_weight": 1,
          "main_list_path": "lists/countries.txt", "rare_list_path": "lists/countries.txt",
          "use_additional_lists": 0})"},
      {"mrz_wrdgen_date", R"({"wrdgen_depth": 5, "substitution_weight": 1, "date_field_name": "d",
          "cd_field_name": "c", "year_zero_delta": 0, "current_year": 2024})"},
      {"mrz_wrdgen_doccode", R"({"data_field_name": "n", "wrdgen_depth": 5, "substitution_weight": 1,
          "rare_substitution_weight": 1, "main_list_path": "lists/doc_codes.txt",
          "rare_list_path": "lists/doc_codes.txt", "use_additional_lists": 0, "use_dictionary_sets": 0})"},
      {"mrz_wrdgen_docnumber", R"({"data_field_name": "n", "with_cd": false, "type_field_name": "t",
          "issuer_field_name": "i", "wrdgen_depth": 5, "substitution_weight": 1, "rare_substitution_weight": 1,
          "dictionary_sets": {}})"},
      {"mrz_wrdgen_name", R"({"data_field_name": "n", "issuer_field_name": "i", "type_field_name": "t",
          "wrdgen_depth": 5, "substitution_weight": 1, "allow_twin_filler": true, "is_mourzillic": false})"},
      {"mrz_wrdgen_optdata_rus_passport", R"({"wrdgen_depth": 5, "substitution_weight": 1,
          "rare_substitution_weight": 1, "last_series_digit_field_name": "s", "issue_date_field_name": "d",
          "authority_code_field_name": "a", "cd_field_name": "c", "year_zero_delta": 0, "current_year": 2024})"},
      {"mrz_long_number_merger", R"({"number_field_alias": "n", "cd_number_field_alias": "c",
          "optdata_field_alias": "o"})"},
  };
  const std::vector<std::string> keys = GetRegisteredMrzPostprocessorKeys();
  ASSERT_EQ(keys.size(), 18u);
  // "mrz_postprocessor" shares its language model through the bundle's
  // component storage.
  const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  const qz::arch::FilePath path(new qz::arch::RootedFileLoader(std::string(QZ_SOURCE_DIR) + "/data/bundle"),
                                "engines/mrz", storage, true, false);
  for (const std::string& key : keys) {
    const auto made = Make(key, settings.at(key), path);
    EXPECT_EQ(made->GetName(), key);
    const qz::yajl::Document document(settings.at(key), "settings");
    EXPECT_EQ(made->Create(qz::yajl::Node(document), path)->GetName(), key);
  }
}

TEST(MrzSpacesRemover, DropsALeadingSpaceAndResoftmaxesTheRest) {
  OcrFieldCollection fields;
  OcrField& field = fields["a"];
  field.value.cells = {CellOf({{' ', 0.6f, 2.0f}, {'A', 0.3f, 1.0f}, {'B', 0.1f, 0.0f}}),
                       CellOf({{' ', 1.0f, 0.0f}}),
                       CellOf({{' ', 0.5f, 0.0f}, {' ', 0.3f, 1.0f}, {'C', 0.2f, 0.5f}}),
                       CellOf({{'D', 0.2f, 0.0f}, {' ', 0.3f, 0.0f}, {'E', 0.5f, 0.0f}}), OcrCell()};
  field.confidence = ConfidenceInfo({ConfidenceEntry("c", "t", 1.0f, 0.7f)});
  Key("mrz_spaces_remover_postprocessor", "{}")->Postprocess(fields, {});
  const std::vector<OcrCell>& cells = field.value.cells;
  ASSERT_EQ(cells.size(), 5u);
  ASSERT_EQ(cells[0].variants.size(), 2u);
  EXPECT_EQ(cells[0].variants[0].value, 'A');
  EXPECT_NEAR(cells[0].variants[0].confidence, 0.7311, 5e-5);
  EXPECT_NEAR(cells[0].variants[1].confidence, 0.2689, 5e-5);
  EXPECT_EQ(cells[0].variants[0].score, 1.0f);
  EXPECT_EQ(cells[0].quad.b.x, 2);
  EXPECT_TRUE(cells[1].variants.empty());
  EXPECT_EQ(cells[2].variants[0].value, ' ');  // only the first space goes
  EXPECT_NEAR(cells[2].variants[0].confidence, 1 / (1 + std::exp(-0.5)), 1e-6);
  // A space that does not lead stays; the variants are only sorted.
  EXPECT_EQ(cells[3].variants[0].value, 'E');
  EXPECT_EQ(cells[3].variants[1].value, ' ');
  EXPECT_EQ(cells[3].variants[2].confidence, 0.2f);
  EXPECT_TRUE(cells[4].variants.empty());
  EXPECT_EQ(field.confidence.entries[0].cumulative_confidence, 0.7f);
}

TEST(MrzFiller, FillsFieldsOfTheirLengthAndStopsAtTheFirstOther) {
  const auto filler = Key("mrz_filler", R"({"fields_list": {"b": 4, "a": 6, "e": 0}})");
  OcrFieldCollection fields = {{"a", FieldOf("ABC<<X")}, {"b", FieldOf("WXYZ")}, {"e", FieldOf("")}};
  filler->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (Lines{"a=<<<<<<", "b=<<<<", "e="}));
  const OcrCell& cell = fields.at("a").value.cells[0];
  ASSERT_EQ(cell.variants.size(), 1u);
  EXPECT_EQ(cell.variants[0].confidence, 1.0f);
  EXPECT_EQ(cell.quad.b.x, 0);
  EXPECT_EQ(Entry(fields.at("a"), 1), "Postprocessor/mrz_filler/1.00/0.80");
  EXPECT_EQ(Entry(fields.at("e"), 1), "Postprocessor/mrz_filler/1.00/0.80");
  EXPECT_EQ(fields.at("a").attributes.at("k"), "v");

  fields = {{"a", FieldOf("ABC<<XY")}, {"b", FieldOf("WXYZ")}, {"e", FieldOf("")}};
  filler->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (Lines{"a=ABC<<XY", "b=WXYZ", "e="}));
  EXPECT_EQ(Entry(fields.at("a"), 1), "Postprocessor/mrz_filler/0.00/0.00");
  EXPECT_EQ(fields.at("b").confidence.entries.size(), 1u);

  fields = {{"a", FieldOf("ABCDEF")}, {"e", FieldOf("")}};
  EXPECT_EQ(ErrorOf([&] { filler->Postprocess(fields, {}); }), "Missing field: b");
  EXPECT_EQ(Text(fields.at("a")), "<<<<<<");
  // An empty trail is no evidence.
  fields = {{"a", FieldOf("ABCDEF")}, {"b", FieldOf("ABCD")}, {"e", FieldOf("")}};
  fields.at("b").confidence.entries.clear();
  filler->Postprocess(fields, {});
  EXPECT_EQ(Entry(fields.at("b"), 0), "Postprocessor/mrz_filler/1.00/0.00");
  fields = {{"a", FieldOf("")}};
  Key("mrz_filler", R"({"fields_list": {"a": -1}})")->Postprocess(fields, {});
  EXPECT_EQ(Entry(fields.at("a"), 1), "Postprocessor/mrz_filler/0.00/0.00");
  EXPECT_EQ(ErrorOf([] { Key("mrz_filler", R"({"fields_list": {"a": 1, "a": 2}})"); }), "Field: a is already exists");
  EXPECT_NE(ErrorOf([] { Key("mrz_filler", R"({"fields_list": {"a": "1"}})"); }).find("node not an int"),
            std::string::npos);
}

TEST(FillerFormatter, FillersAtTheEndsGoAndInnerRunsBecomeOneSpace) {
  OcrFieldCollection fields = {{"name", FieldOf("<<SMITH<<JOHN<PAUL<<<<")},
                               {"fill", FieldOf("<<<")},
                               {"empty", FieldOf("")},
                               {"formatted_name", FieldOf("OLD")}};
  fields.at("name").value.cells[2].variants.push_back({'Z', 0.05f, 0.0f});
  Key("filler_formatter", R"({"is_mourzillic": false})")->Postprocess(fields, {});
  const OcrField& out = fields.at("formatted_name");
  EXPECT_EQ(Text(out), "SMITH JOHN PAUL");
  ASSERT_EQ(out.value.cells.size(), 15u);
  EXPECT_EQ(out.value.cells[0].variants.size(), 3u);  // a copy: S, its 5 and the added Z
  EXPECT_EQ(out.value.cells[0].quad.a.x, 20);
  EXPECT_EQ(out.value.cells[5].quad.a.x, 0);  // a new space cell
  EXPECT_EQ(out.value.cells[5].confidence, 1.0f);
  EXPECT_EQ(Entry(out, 0), "c/t/1.00/0.80");
  EXPECT_EQ(out.attributes.at("k"), "v");
  EXPECT_TRUE(out.is_accepted);
  EXPECT_FALSE(out.is_terminal);
  EXPECT_EQ(Text(fields.at("formatted_fill")), "");
  EXPECT_EQ(Text(fields.at("formatted_empty")), "");
  EXPECT_EQ(Text(fields.at("formatted_formatted_name")), "OLD");
}

TEST(FillerFormatter, CyrillicLettersAndTextOutsideAscii) {
  OcrFieldCollection fields = {{"n", FieldOf("IVANOV<<IVAN<2015")}};
  Key("filler_formatter", R"({"is_mourzillic": true})")->Postprocess(fields, {});
  EXPECT_EQ(Text(fields.at("formatted_n")), "ИВАНОВ ИВАН Ё015");
  const OcrCell& cell = fields.at("formatted_n").value.cells[0];
  EXPECT_EQ(cell.variants[1].value, u'1');  // I's alternative 1 has no letter
  EXPECT_EQ(cell.variants[0].confidence, 0.9f);
  EXPECT_EQ(cell.confidence, 1.0f);
  EXPECT_EQ(cell.quad.c.x, 0);

  // Cells are walked one by one: a character of two UTF-8 bytes is one cell.
  fields = {{"n", OcrField(OcrString("ÉA<<B<"), ConfidenceInfo())}};
  Key("filler_formatter", R"({"is_mourzillic": false})")->Postprocess(fields, {});
  EXPECT_EQ(Text(fields.at("formatted_n")), "ÉA B");
  fields.at("n").value.cells[1].variants.clear();
  EXPECT_THROW(Key("filler_formatter", R"({"is_mourzillic": false})")->Postprocess(fields, {}), std::out_of_range);
  EXPECT_NE(ErrorOf([] { Key("filler_formatter", "{}"); }).find("no such child: is_mourzillic"), std::string::npos);
}

// A value whose cells read the text, every cell also offering '<' at 0.01.
OcrField WithFillerAlternatives(const std::string& text) {
  OcrField field = FieldOf(text);
  for (OcrCell& cell : field.value.cells) {
    if (cell.variants[0].value != '<') cell.variants.push_back({'<', 0.01f, 0.0f});
  }
  return field;
}

TEST(MrzProprietor, ShortSegmentsBetweenLongerGapsBecomeFillers) {
  const auto proprietor = Key("mrz_proprietor", R"({"data_field_name": "p"})");
  const struct {
    std::string value;
    std::string cleaned;
    std::string formatted;
  } cases[] = {
      {"<<<<AB<<<<<CDEFG<<<", "<<<<<<<<<<<CDEFG<<<", "CDEFG"},
      {"AB<<<<<CDE", "AB<<<<<CDE", "AB CDE"},            // at the start: never replaced
      {"<<<<<ABCDE<<<<<XY", "<<<<<ABCDE<<<<<XY", "ABCDE XY"},  // at the end: never
      {"<<AB<<<CDEF<<<<", "<<AB<<<CDEF<<<<", "AB CDEF"},        // as long as the smaller gap: stays
      {"<<<", "<<<", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    OcrFieldCollection fields = {{"p", WithFillerAlternatives(c.value)}};
    proprietor->Postprocess(fields, {});
    EXPECT_EQ(Text(fields.at("p")), c.cleaned) << c.value;
    EXPECT_EQ(Text(fields.at("formatted_mrz_proprietor")), c.formatted) << c.value;
    EXPECT_EQ(fields.at("p").confidence.entries.size(), 1u);
    EXPECT_TRUE(fields.at("formatted_mrz_proprietor").attributes.empty());
  }
}

TEST(MrzProprietor, PromotionRotatesCodesAndAMissingFillerStops) {
  const auto proprietor = Key("mrz_proprietor", R"({"data_field_name": "p"})");
  OcrFieldCollection fields = {{"p", FieldOf("<<<<AB<<<<<CDEFG")}};
  fields.at("p").value.cells[4].variants = {{'A', 0.8f, 0.1f}, {'<', 0.05f, 0.3f}, {'B', 0.15f, 0.2f}};
  fields.at("p").value.cells[5].variants = {{'B', 0.9f, 0.0f}};
  proprietor->Postprocess(fields, {});
  const std::vector<OcrVariant>& promoted = fields.at("p").value.cells[4].variants;
  EXPECT_EQ(promoted[0].value, '<');
  EXPECT_EQ(promoted[0].confidence, 0.8f);
  EXPECT_EQ(promoted[0].score, 0.1f);
  EXPECT_EQ(promoted[1].value, 'A');
  EXPECT_EQ(promoted[1].confidence, 0.15f);
  EXPECT_EQ(promoted[2].value, 'B');
  EXPECT_EQ(Entry(fields.at("p"), 1), "Postprocessor/mrz_proprietor/0.00/0.00");
  EXPECT_EQ(fields.count("formatted_mrz_proprietor"), 0u);

  // An inner run becomes one space made from its first cell.
  fields = {{"p", WithFillerAlternatives("AB<<<CD")}};
  fields.at("p").value.cells[2].variants = {{'<', 0.7f, 0.0f}, {'K', 0.3f, 1.0f}};
  proprietor->Postprocess(fields, {});
  const OcrCell& space = fields.at("formatted_mrz_proprietor").value.cells[2];
  EXPECT_EQ(space.variants[0].value, ' ');
  EXPECT_EQ(space.variants[0].confidence, 0.7f);
  EXPECT_EQ(space.variants[1].value, 'K');
  EXPECT_EQ(space.variants[1].score, 1.0f);
  EXPECT_EQ(space.confidence, 1.0f);
  fields.clear();
  EXPECT_EQ(ErrorOf([&] { proprietor->Postprocess(fields, {}); }), "Missing field: p");
}

TEST(NameSplitter, SplitsAtTheFirstDoubleFiller) {
  const auto splitter = Key("name_splitter", R"({"data_field_name": "mrz_name"})");
  const struct {
    std::string name;
    std::string last, last_integrate, first, first_integrate;
  } cases[] = {
      {"ERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<", "ERIKSSON", "true", "ANNA<MARIA", "false"},
      {"SMITH<<JOHN", "SMITH", "true", "JOHN", "true"},
      {"<<JOHN", "", "true", "JOHN", "true"},
      {"SMITH", "SMITH", "true", "", "true"},
      {"SMITH<JOHN", "SMITH<JOHN", "false", "", "true"},
      {"SMITH<<<JOHN", "SMITH", "true", "<JOHN", "false"},
      {"", "", "true", "", "true"},
  };
  for (const auto& c : cases) {
    OcrFieldCollection fields = {{"mrz_name", FieldOf(c.name)}};
    splitter->Postprocess(fields, {});
    EXPECT_EQ(Text(fields.at("mrz_last_name")), c.last) << c.name;
    EXPECT_EQ(fields.at("mrz_last_name").attributes.at("should_integrate"), c.last_integrate) << c.name;
    EXPECT_EQ(Text(fields.at("mrz_first_name")), c.first) << c.name;
    EXPECT_EQ(fields.at("mrz_first_name").attributes.at("should_integrate"), c.first_integrate) << c.name;
    EXPECT_EQ(Text(fields.at("mrz_name")), c.name);
    for (const char* name : {"mrz_first_name", "mrz_last_name", "mrz_name"}) {
      const OcrField& field = fields.at(name);
      ASSERT_EQ(field.confidence.entries.size(), 2u);
      EXPECT_EQ(Entry(field, 0), "//1.00/1.00");
      EXPECT_EQ(field.attributes.at("k"), "v");
      EXPECT_TRUE(field.is_accepted);
      EXPECT_FALSE(field.is_terminal);
    }
  }
}

TEST(NameSplitter, ConfidencesFillersOnlyAndMissingFields) {
  const auto splitter = Key("name_splitter", R"({"data_field_name": "mrz_name"})");
  OcrFieldCollection fields = {{"mrz_name", FieldOf("<AB<<C<")}};
  fields.at("mrz_name").value.cells[0].variants[0].confidence = 0.3f;  // '<' still leads over K at 0.1
  fields.at("mrz_name").value.cells[5].variants = {{'Q', 0.2f, 0}, {'C', 0.6f, 0}};
  splitter->Postprocess(fields, {});
  EXPECT_EQ(Text(fields.at("mrz_last_name")), "AB");  // sorted first: C leads the fifth cell
  EXPECT_EQ(Text(fields.at("mrz_first_name")), "C");
  EXPECT_EQ(Entry(fields.at("mrz_first_name"), 1), "name_splitter/default/0.60/0.60");
  EXPECT_EQ(Entry(fields.at("mrz_last_name"), 1), "name_splitter/default/0.90/0.90");
  EXPECT_EQ(Entry(fields.at("mrz_name"), 1), "name_splitter/default/0.30/0.30");
  EXPECT_EQ(fields.at("mrz_name").value.cells[5].variants[0].value, 'C');

  fields = {{"mrz_name", FieldOf("<<<")}, {"mrz_first_name", FieldOf("KEPT")}};
  splitter->Postprocess(fields, {});
  EXPECT_EQ(Entry(fields.at("mrz_name"), 1), "Postprocessor/name_splitter/0.00/0.00");
  EXPECT_EQ(Contents(fields), (Lines{"mrz_first_name=KEPT", "mrz_name=<<<"}));
  fields.clear();
  EXPECT_EQ(ErrorOf([&] { splitter->Postprocess(fields, {}); }), "Missing field: mrz_name");
  // A blank cell is neither a filler nor a letter of either part.
  fields = {{"mrz_name", FieldOf("AB<<CD")}};
  fields.at("mrz_name").value.cells[2].variants.clear();
  splitter->Postprocess(fields, {});
  EXPECT_EQ(fields.at("mrz_last_name").value.cells.size(), 6u);
  EXPECT_EQ(Entry(fields.at("mrz_last_name"), 1), "name_splitter/default/0.00/0.00");
}

TEST(ValidateFields, TooFewConfidentSalientFieldsWipeTheCollection) {
  const auto validate = Key("validate", R"({"type_field_name": "__type__", "dictionary_sets": {
      "mrz.mrp": {"fields_list": {"mrz_number": 0.5, "mrz_name": 0.75, "mrz_absent": 0.1},
                  "salient_fields_threshold": 2},
      "mrz.td1": {"fields_list": {}, "salient_fields_threshold": 0}}})");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto collection = [](float number, float name, const std::string& status) {
    OcrFieldCollection fields = {{"__type__", OcrField(OcrString("mrz.mrp"), ConfidenceInfo())},
                                 {"mrz_number", FieldOf("L898902C3", number)},
                                 {"mrz_name", FieldOf("ERIKSSON", name)}};
    if (!status.empty()) fields["mrz_status"] = FieldOf(status);
    return fields;
  };
  OcrFieldCollection fields = collection(0.5f, 0.75f, "");
  validate->Postprocess(fields, {});
  EXPECT_EQ(fields.size(), 3u);  // thresholds reached exactly count
  fields = collection(0.5f, nan, "processed");
  validate->Postprocess(fields, {});
  ASSERT_EQ(Contents(fields), Lines{"mrz_status=rejected"});
  EXPECT_EQ(fields.at("mrz_status").attributes,
            (std::map<std::string, std::string>{{"reason", "rejected by low mrz fields confidence"}}));
  EXPECT_EQ(Entry(fields.at("mrz_status"), 0), "c/t/1.00/0.80");
  EXPECT_FALSE(fields.at("mrz_status").is_accepted);
  fields = collection(0.4f, 0.9f, "");
  fields.at("mrz_name").confidence.entries.clear();  // an empty trail counts as 0
  validate->Postprocess(fields, {});
  EXPECT_TRUE(fields.empty());

  // The type text is the best reading of each cell.
  fields = {{"__type__", OcrField(OcrString("mrz.td1"), ConfidenceInfo())}};
  fields.at("__type__").value.cells[4].variants = {{'P', 0.4f, 0}, {'t', 0.9f, 0}};
  validate->Postprocess(fields, {});
  EXPECT_EQ(fields.size(), 1u);
  fields.at("__type__").value.cells[4].variants = {{'X', 0.4f, 0}};
  EXPECT_EQ(ErrorOf([&] { validate->Postprocess(fields, {}); }), "Parameters are not defined for type: mrz.Xd1");
  fields.at("__type__").value.cells[4].variants.clear();
  EXPECT_THROW(validate->Postprocess(fields, {}), std::out_of_range);
  fields.clear();
  EXPECT_EQ(ErrorOf([&] { validate->Postprocess(fields, {}); }), "Missing field: __type__");
  EXPECT_EQ(ErrorOf([] {
              Key("validate", R"({"type_field_name": "t", "dictionary_sets": {
                  "XX": {"fields_list": {}, "salient_fields_threshold": 0},
                  "XX": {"fields_list": {}, "salient_fields_threshold": 1}}})");
            }),
            "Mrz_type: XX is already exists");
}

}  // namespace
