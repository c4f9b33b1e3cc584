// The "alphabet" postprocessor's worked cases and errors, and the "trigram"
// postprocessor against a NumPy float32 forward/backward pass over a model
// written by protoc --encode.

#include <gtest/gtest.h>

#include "ocr/postprocessors/trigram_postprocessor.h"
#include "ocr/tests/correction/correction_test_util.h"
#include "ocr/tests/test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

OcrField FieldOf(const std::string& cells, float cumulative = 1.0f) {
  return OcrField(CellsOf(cells), ConfidenceInfo({ConfidenceEntry("", "", 1.0f, cumulative)}));
}

std::string Variants(const OcrCell& cell) {
  std::string out;
  for (const OcrVariant& v : cell.variants) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%c:%g", out.empty() ? "" : ",", static_cast<char>(v.value), v.confidence);
    out += text;
  }
  return out;
}

TEST(AlphabetPostprocessor, ClassicProjection) {
  const std::string settings = R"({"type_app": "const_alph", "mask_str": "BA", "matchs": {"8": ["C", "B"]},
                                   "min_confidence": 0.5})";
  auto alphabet = Make("alphabet", settings);
  OcrFieldCollection fields{{"f", FieldOf("8:0.3,A:0.6", 0.5f)}};
  fields.at("f").value.cells[0].quad = {{5, 1}, {9, 2}, {8, 7}, {4, 6}};
  alphabet->Postprocess(fields, {});
  const OcrCell& cell = fields.at("f").value.cells[0];
  EXPECT_EQ(Variants(cell), "A:0.666667,B:0.333333");  // C is not in the alphabet: B takes the mass
  EXPECT_EQ(cell.quad.a.x, 4);
  EXPECT_EQ(cell.quad.c.y, 7);
  EXPECT_EQ(cell.confidence, 1.0f);
  EXPECT_EQ(Trail(fields.at("f")).back(), "Postprocessor/alphabet/0.9/0.45");

  // Too little mass: the cell stays, the field is nonsense and removed.
  auto strict = Make("alphabet", R"({"type_app": "const_alph", "mask_str": "AB", "matchs": {"8": "B"},
                                     "min_confidence": 0.95})");
  fields = {{"f", FieldOf("8:0.3,A:0.6")}, {"g", FieldOf("A:1")}, {"h", OcrField(OcrString(), ConfidenceInfo())}};
  strict->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), std::vector<std::string>{"g=A"});

  // A replacer wins over removal; univ_alph of the wrong length.
  auto replacing = Make("alphabet", R"({"type_app": "univ_alph", "str_size": 2, "mask_str": ["AB", "0123"],
                                        "matchs": {"O": "0"}, "min_confidence": 0.1,
                                        "nonsense_fields_replacer": "<>"})");
  fields = {{"f", FieldOf("B:1|O:0.7,1:0.3")}, {"g", FieldOf("A:1|1:1|2:1")}};
  replacing->Postprocess(fields, {});
  EXPECT_EQ(Text(fields.at("f")), "B0");
  EXPECT_EQ(Text(fields.at("g")), "<>");
  EXPECT_FALSE(fields.at("g").is_accepted);
  EXPECT_EQ(Trail(fields.at("g")).back(), "Postprocessor/alphabet/0/0");

  // An empty alphabet is taken from the first cell (substitutes in their place).
  auto derived = Make("alphabet", R"({"type_app": "const_alph", "mask_str": "", "matchs": {"0": "O"},
                                      "min_confidence": 0.5, "remove_empty_fields": false,
                                      "remove_nonsense_fields": false})");
  fields = {{"f", FieldOf("0:0.5,X:0.5|X:0.2,O:0.8|Z:1")}, {"e", OcrField(OcrString(), ConfidenceInfo())}};
  derived->Postprocess(fields, {});
  EXPECT_EQ(Variants(fields.at("f").value.cells[1]), "O:0.8,X:0.2");
  EXPECT_EQ(Variants(fields.at("f").value.cells[2]), "Z:1");  // left: no mass
  EXPECT_FALSE(fields.at("f").is_accepted);
  EXPECT_EQ(Trail(fields.at("e")).back(), "Postprocessor/alphabet/1/1");
  EXPECT_TRUE(fields.at("e").is_accepted);
}

TEST(AlphabetPostprocessor, Filtering) {
  auto filtering = Make("alphabet", R"({"type_app": "const_alph", "mask_str": "OQ", "matchs": {"0": ["O"]},
                                       "use_new_postprocessor": true, "sum_alph_confidence": 1,
                                       "nonsense_fields_replacer": "x"})");
  OcrFieldCollection fields{{"f", FieldOf("0:0.5,O:0.3,Q:0.2", 0.5f)}, {"g", FieldOf("Z:1")}};
  filtering->Postprocess(fields, {});
  EXPECT_EQ(Variants(fields.at("f").value.cells[0]), "O:0.8,Q:0.2");
  EXPECT_EQ(Trail(fields.at("f")).back(), "Postprocessor/alphabet/1/1");  // const_alph: cumulative = self
  // Rejected only: neither removed nor replaced.
  EXPECT_TRUE(fields.at("g").value.cells.at(0).variants.empty());
  EXPECT_FALSE(fields.at("g").is_accepted);

  // Scores decide when they are not all zero.
  fields = {{"f", FieldOf("O:0.9,Q:0.1")}};
  fields.at("f").value.cells[0].variants[0].score = 0.0f;
  fields.at("f").value.cells[0].variants[1].score = 1.0f;
  filtering->Postprocess(fields, {});
  EXPECT_EQ(Variants(fields.at("f").value.cells[0]), "Q:0.731059,O:0.268941");
}

TEST(AlphabetPostprocessor, ConfigurationErrors) {
  const std::string tail = R"(, "matchs": {}, "min_confidence": 0.5})";
  EXPECT_EQ(ErrorOf([&] { Make("alphabet", R"({"type_app": "x", "mask_str": "A")" + tail); }),
            "Failed to configure AlphabetPostprocessor: unknown alphabet postprocessor type: x");
  EXPECT_EQ(ErrorOf([&] { Make("alphabet", R"({"type_app": "const_alph", "mask_str": ["A"])" + tail); }),
            "Failed to configure AlphabetPostprocessor: for const_alph type we need exactly 1 pattern (mask_str need "
            "to be 1 string)");
  EXPECT_EQ(ErrorOf([&] { Make("alphabet", R"({"type_app": "univ_alph", "str_size": 0, "mask_str": [])" + tail); }),
            "Failed to configure AlphabetPostprocessor: str_size must be positives");
  EXPECT_EQ(ErrorOf([&] { Make("alphabet", R"({"type_app": "univ_alph", "str_size": 1, "mask_str": "A")" + tail); }),
            "Failed to configure AlphabetPostprocessor: mark_str must be an array of string patterns");
  EXPECT_EQ(
      ErrorOf([&] { Make("alphabet", R"({"type_app": "univ_alph", "str_size": -1, "mask_str": ["A"])" + tail); }),
      "Failed to configure AlphabetPostprocessor: str_size must match with mask_str.size()");
  EXPECT_EQ(ErrorOf([] {
              Make("alphabet", R"({"type_app": "const_alph", "mask_str": "A", "matchs": {"ab": "c"},
                                   "min_confidence": 0.5})");
            }),
            "Failed to configure AlphabetPostprocessor: all matches keys must be single characters");
  EXPECT_EQ(ErrorOf([] {
              Make("alphabet", R"({"type_app": "const_alph", "mask_str": "A", "matchs": {"a": ["c", "de"]},
                                   "min_confidence": 0.5})");
            }),
            "Failed to configure AlphabetPostprocessor: all matches values must be single characters");
}

std::unique_ptr<TrigramPostprocessor> Trigram(const CorrectionBundle& bundle, const std::string& extra = "") {
  const qz::yajl::Document document(R"({"dictionary_path": "trigram_40.pb", "postptocessing_weight": 0.75)" + extra + "}",
                                    "settings");
  return std::make_unique<TrigramPostprocessor>(qz::yajl::Node(document), bundle.root);
}

TEST(TrigramPostprocessor, MarginalsMatchNumPy) {
  CorrectionBundle bundle;
  const auto trigram = Trigram(bundle);
  ASSERT_EQ(trigram->GetAlphabet().size(), 40u);
  const auto rows = Rows("trigram_cases.tsv");
  ASSERT_EQ(rows.size(), 30u);
  for (const auto& row : rows) {
    const OcrString cells = CellsOf(row[0]);
    const OcrString model = trigram->ApplyModel(cells);
    std::vector<std::string> expected_cells;
    qz::utils::SplitString(expected_cells, row[1], ' ');
    ASSERT_EQ(model.cells.size(), expected_cells.size());
    for (std::size_t t = 0; t < expected_cells.size(); ++t) {
      std::vector<std::string> expected;
      qz::utils::SplitString(expected, expected_cells[t], ',');
      ASSERT_EQ(model.cells[t].variants.size(), 40u) << row[0];
      for (std::size_t x = 0; x < 40; ++x) {
        EXPECT_EQ(model.cells[t].variants[x].value, trigram->GetAlphabet()[x]);
        EXPECT_NEAR(model.cells[t].variants[x].confidence, std::stof(expected[x]), 1e-5) << row[0] << " cell " << t;
      }
    }
  }
}

TEST(TrigramPostprocessor, BlendAndEligibility) {
  CorrectionBundle bundle;
  const auto trigram = Trigram(bundle, R"(, "max_input_confidence": 0.8)");
  OcrFieldCollection fields{{"short", FieldOf("A:0.5,B:0.5|C:1")},
                            {"sure", FieldOf("A:0.9,B:0.1|C:0.5|D:1")},
                            {"open", FieldOf("A:0.6,B:0.4|C:1|#:0.7,D:0.3")}};
  const OcrFieldCollection before = fields;
  trigram->Postprocess(fields, {});
  EXPECT_EQ(Json(fields.at("short")), Json(before.at("short")));
  EXPECT_EQ(Json(fields.at("sure")), Json(before.at("sure")));
  // The blend: 0.75 of the model, 0.25 of the field's own cell; a character
  // outside the alphabet keeps a quarter of its own confidence.
  const OcrString model = trigram->ApplyModel(before.at("open").value);
  const OcrCell& last = fields.at("open").value.cells[2];
  float hash = -1.0f;
  float d = -1.0f;
  for (const OcrVariant& v : last.variants) {
    if (v.value == '#') hash = v.confidence;
    if (v.value == 'D') d = v.confidence;
  }
  const float model_d = model.cells[2].variants[std::find(trigram->GetAlphabet().begin(), trigram->GetAlphabet().end(),
                                                          'D') - trigram->GetAlphabet().begin()]
                            .confidence;
  EXPECT_FLOAT_EQ(hash, 0.25f * 0.7f);
  EXPECT_FLOAT_EQ(d, 0.75f * model_d + 0.25f * 0.3f);
  EXPECT_EQ(fields.at("open").confidence.entries.size(), 1u);  // the trail is not touched
}

TEST(TrigramPostprocessor, FoldsCyrillicYo) {
  // Е and Ё are outside this alphabet: folded, they vanish in the model and
  // stay absent; the ratios only matter when Е is in the alphabet.
  CorrectionBundle bundle;
  const auto trigram = Trigram(bundle);
  OcrString cells = CellsOf("A:1|B:1|C:1");
  cells.cells[1].variants = {{1045, 0.3f, 0.0f}, {1025, 0.6f, 0.0f}, {'B', 0.1f, 0.0f}};
  const OcrString model = trigram->ApplyModel(cells);
  for (const OcrVariant& v : model.cells[1].variants) EXPECT_NE(v.value, 1025);
}

TEST(TrigramPostprocessor, Errors) {
  CorrectionBundle bundle;
  const auto make = [&](const std::string& settings) {
    const qz::yajl::Document document(settings, "settings");
    TrigramPostprocessor(qz::yajl::Node(document), bundle.root);
  };
  EXPECT_EQ(ErrorOf([&] { make(R"({"dictionary_path": "trigram_40.pb"})"); }),
            "[settings][postptocessing_weight]: node not a double");
  EXPECT_EQ(ErrorOf([&] { make(R"({"dictionary_path": "words.txt", "postptocessing_weight": 1})"); }),
            "Trigram dictionary \"words.txt\": not a valid pb.TrigramDictionary message");
}

}  // namespace
