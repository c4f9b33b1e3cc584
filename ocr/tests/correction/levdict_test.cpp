// Candidate alignment against a plain dynamic programme and
// python3-levenshtein, and the "levdict" postprocessor: brute-force closest
// words over a wamerican word list, its confidence steps, options and errors.

#include <gtest/gtest.h>

#include <cmath>

#include "ocr/levenshtein_alignment.h"
#include "ocr/postprocessors/levdict_postprocessor.h"
#include "ocr/tests/correction/correction_test_util.h"
#include "ocr/tests/test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

std::u32string Word(const std::string& text) { return text == "-" ? U"" : qz::common::Utf8ToUtf32(text); }

TEST(AlignToCandidate, MatchesTheDynamicProgrammeAndLevenshtein) {
  const auto rows = Rows("alignment_cases.tsv");
  ASSERT_EQ(rows.size(), 60u);
  for (const auto& row : rows) {
    const OcrString cells = CellsOf(row[0]);
    std::vector<std::string> costs;
    qz::utils::SplitString(costs, row[2], ',');
    const LevenshteinAlignment alignment = AlignToCandidate(cells, Word(row[1]), 0.5f, std::stof(costs[0]),
                                                            std::stof(costs[1]), std::stof(costs[2]),
                                                            std::stof(costs[3]));
    EXPECT_NEAR(alignment.penalty, std::stof(row[3]), 1e-5) << row[0] << " / " << row[1];
    std::string pairs;
    for (const auto& [cell, character] : alignment.pairs) {
      pairs += (pairs.empty() ? "" : " ") + std::to_string(cell) + ":" + std::to_string(character);
    }
    EXPECT_EQ(pairs.empty() ? "-" : pairs, row[4]) << row[0] << " / " << row[1];
    EXPECT_EQ(alignment.corrected.cells.size(), Word(row[1]).size());
  }
}

TEST(AlignToCandidate, BuildsTheCorrectedCells) {
  OcrString input = CellsOf("c:0.9,x:0.05,a:0.2|a:1|t:0.8");
  input.cells[0].quad = {{1, 2}, {3, 2}, {3, 4}, {1, 4}};
  // "cats": c, a, t substituted at no cost; s inserted at the base penalty.
  LevenshteinAlignment alignment = AlignToCandidate(input, U"cats", 0.5f, 0.7f, 0.3f, 0.6f, 0.2f);
  EXPECT_FLOAT_EQ(alignment.penalty, 0.7f);
  ASSERT_EQ(alignment.corrected.cells.size(), 4u);
  const OcrCell& first = alignment.corrected.cells[0];
  EXPECT_EQ(first.quad.c.x, 3);
  EXPECT_EQ(first.variants[0].value, 'c');
  EXPECT_FLOAT_EQ(first.variants[0].confidence, 0.9f * 0.5f + 0.5f);
  EXPECT_EQ(first.variants[1].value, 'a');  // sorted by confidence
  const OcrCell& inserted = alignment.corrected.cells[3];
  ASSERT_EQ(inserted.variants.size(), 1u);
  EXPECT_EQ(inserted.variants[0].value, 's');
  EXPECT_EQ(inserted.variants[0].confidence, 1.0f);
  EXPECT_EQ(inserted.confidence, 1.0f);
  EXPECT_EQ(inserted.quad.c.x, 0);
  // Two adjacent missing characters: base + streak; a third alternative
  // costs the gap to the first.
  EXPECT_FLOAT_EQ(AlignToCandidate(input, U"catss", 0.5f, 0.7f, 0.3f, 0.6f, 0.2f).penalty, 1.0f);
  EXPECT_FLOAT_EQ(AlignToCandidate(input, U"aat", 0.5f, 9.0f, 9.0f, 9.0f, 9.0f).penalty, 0.9f - 0.2f);
  // An empty word deletes every cell.
  EXPECT_FLOAT_EQ(AlignToCandidate(input, U"", 0.5f, 0.7f, 0.3f, 0.6f, 0.2f).penalty, 0.6f - 0.2f + 3 * 0.2f);
  // Weight 0 keeps confidences and appends an absent character at 0; weight
  // 1 leaves the chosen one alone at 1.0.
  alignment = AlignToCandidate(input, U"qat", 0.0f, 9.0f, 9.0f, 9.0f, 9.0f);
  EXPECT_EQ(alignment.corrected.cells[0].variants.back().value, 'q');
  EXPECT_EQ(alignment.corrected.cells[0].variants.back().confidence, 0.0f);
  alignment = AlignToCandidate(input, U"qat", 1.0f, 9.0f, 9.0f, 9.0f, 9.0f);
  EXPECT_EQ(alignment.corrected.cells[0].variants[0].value, 'q');
  EXPECT_EQ(alignment.corrected.cells[0].variants[0].confidence, 1.0f);
  EXPECT_EQ(alignment.corrected.cells[0].variants[1].confidence, 0.0f);
}

std::string Settings(const std::string& dictionary, const std::string& extra = "") {
  return "{\"dictionary\": " + dictionary +
         ", \"max_input_confidence\": 2, \"max_input_dict_weight\": 0, \"min_change_dict_weight\": 0,"
         " \"max_levenshtein_penalty\": 5, \"insertion_base_penalty\": 0.9, \"insertion_streak_penalty\": 0.9,"
         " \"deletion_base_penalty\": 0.8, \"deletion_streak_penalty\": 0.8, \"substitution_weight\": 1,"
         " \"max_states_count\": 1000000" +
         extra + "}";
}

// The text with its first `from` replaced by `to`.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

std::unique_ptr<Postprocessor> MakeIn(const CorrectionBundle& bundle, const std::string& settings) {
  qz::id::RegisterEngineComponents();
  const qz::yajl::Document document(
      "{\"mclass\": \"Postprocessor\", \"type\": \"levdict\", \"settings\": " + settings + "}", "config");
  return qz::arch::CreateFromConfig<Postprocessor>(qz::yajl::Node(document), bundle.root);
}

TEST(LevDictPostprocessor, ChoosesTheBruteForceClosestWord) {
  CorrectionBundle bundle;
  std::string inline_words;
  {
    std::ifstream in(kCorrectionData + "words.txt");
    std::string word;
    while (std::getline(in, word)) inline_words += (inline_words.empty() ? "\"" : ", \"") + word + "\"";
  }
  const auto from_file = MakeIn(bundle, Settings(R"({"type": "file", "data": "words.dict"})"));
  const auto from_list = MakeIn(bundle, Settings("{\"type\": \"inline\", \"data\": [" + inline_words + "]}"));
  const auto rows = Rows("levdict_cases.tsv");
  ASSERT_EQ(rows.size(), 40u);
  for (const auto& row : rows) {
    for (const Postprocessor* postprocessor : {from_file.get(), from_list.get()}) {
      OcrFieldCollection fields{{"f", OcrField(CellsOf(row[0]), ConfidenceInfo())}};
      postprocessor->Postprocess(fields, {});
      const OcrField& field = fields.at("f");
      EXPECT_EQ(Text(field), row[1]) << row[0];
      const float penalty = std::stof(row[2]);
      ASSERT_EQ(field.confidence.entries.size(), 2u);
      EXPECT_NEAR(field.confidence.entries[1].self_confidence, (5.0f - penalty) / 5.0f, 1e-5) << row[0];
    }
  }
}

OcrField Uncertain(const std::string& cells, float cumulative = 1.0f) {
  return OcrField(CellsOf(cells), ConfidenceInfo({ConfidenceEntry("", "", 1.0f, cumulative)}));
}

TEST(LevDictPostprocessor, StepsAndStatus) {
  const std::string words = R"({"type": "inline", "data": ["cat", "dog", "house"]})";
  // A relative limit of 0.4 on five cells: L = 2; "hovse" costs 1 (v absent).
  auto levdict = Make("levdict", Replace(Settings(words, R"(, "set_change_status": true)"),
                                         "\"max_levenshtein_penalty\": 5", "\"max_relative_levenshtein_penalty\": 0.4"));
  OcrFieldCollection fields{{"a", Uncertain("h:1|o:1|v:1|s:1|e:1", 0.8f)},
                            {"b", Uncertain("d:0.9,x:0.1|o:1|g:1")},
                            {"c", Uncertain("z:1|z:1|z:1|z:1|z:1")},
                            {"d", OcrField(OcrString(), ConfidenceInfo())}};
  levdict->Postprocess(fields, {});
  EXPECT_EQ(Text(fields.at("a")), "house");
  EXPECT_EQ(Trail(fields.at("a")).back(), "Postprocessor/levdict/0.5/0.4");
  EXPECT_EQ(fields.at("a").attributes.at("is_good"), "yes");
  // A dictionary word with weight 0 is not above max_input_dict_weight 0: it
  // is searched and found at penalty 0.
  EXPECT_EQ(Trail(fields.at("b")).back(), "Postprocessor/levdict/1/1");
  // No close word: the multiplier (1.0), no status.
  EXPECT_EQ(Text(fields.at("c")), "zzzzz");
  EXPECT_EQ(Trail(fields.at("c")).back(), "Postprocessor/levdict/1/1");
  EXPECT_EQ(fields.at("c").attributes.count("is_good"), 0u);
  EXPECT_EQ(Trail(fields.at("d")).back(), "Postprocessor/levdict/1/1");

  // Confident fields stop at step 4 (strictly greater), variants sorted.
  auto confident = Make("levdict", Replace(Settings(words, R"(, "set_change_status": true)"),
                                           "\"max_input_confidence\": 2", "\"max_input_confidence\": 0.5"));
  fields = {{"a", Uncertain("x:0.2,d:0.8|o:1|g:1")}, {"b", Uncertain("d:0.75,x:0.25|o:1|g:1")}};
  confident->Postprocess(fields, {});
  EXPECT_EQ(fields.at("a").value.cells[0].variants[0].value, 'd');
  EXPECT_EQ(Trail(fields.at("a")).back(), "Postprocessor/levdict/1/1");
  EXPECT_EQ(fields.at("a").attributes.at("is_good"), "yes");
  EXPECT_EQ(Trail(fields.at("b")).back(), "Postprocessor/levdict/1/1");  // gap 0.5 goes on

  // Nonsense and empty fields.
  auto removing = Make("levdict", Settings(words, R"(, "not_found_confidence_multiplier": 0,
      "remove_nonsense_fields": true, "remove_empty_fields": true)"));
  fields = {{"a", Uncertain("z:1|z:1|z:1|z:1|z:1|z:1|z:1|z:1")}, {"b", OcrField(OcrString(), ConfidenceInfo())},
            {"c", Uncertain("c:1|a:1|t:1")}};
  removing->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), std::vector<std::string>{"c=cat"});
  auto keeping = Make("levdict", Settings(words, R"(, "remove_empty_fields": true)"));
  fields = {{"b", OcrField(OcrString(), ConfidenceInfo())}};
  keeping->Postprocess(fields, {});
  EXPECT_EQ(Trail(fields.at("b")).back(), "Postprocessor/levdict/0/0");

  // A zero limit with an exact match: certain, never NaN. An empty trail
  // reads as 0.
  auto zero = Make("levdict", Replace(Settings(words), "\"max_levenshtein_penalty\": 5", "\"max_levenshtein_penalty\": 0"));
  fields = {{"a", Uncertain("c:1|a:1|t:1", 0.5f)}, {"b", OcrField(CellsOf("d:1|o:1|g:1"), ConfidenceInfo(std::vector<ConfidenceEntry>{}))}};
  zero->Postprocess(fields, {});
  EXPECT_EQ(Trail(fields.at("a")).back(), "Postprocessor/levdict/1/0.5");
  EXPECT_EQ(Trail(fields.at("b")).back(), "Postprocessor/levdict/1/0");
}

TEST(LevDictPostprocessor, PerCallWordLists) {
  EXPECT_EQ(SplitWordList("cat|dog|bird", "|"), (std::vector<std::string>{"cat", "dog", "bird"}));
  EXPECT_EQ(SplitWordList("|cat|dog|", "|"), (std::vector<std::string>{"cat", "dog"}));
  EXPECT_EQ(SplitWordList("cat||dog", "|"), (std::vector<std::string>{"cat", "|dog"}));
  EXPECT_EQ(SplitWordList("a", ","), std::vector<std::string>{"a"});
  EXPECT_EQ(SplitWordList("ab,cd", ","), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(SplitWordList("ab::cd", "::"), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_TRUE(SplitWordList("", "|").empty());

  auto custom = Make("levdict", Settings(R"({"type": "custom"})"));
  OcrFieldCollection fields{{"a", Uncertain("k:0.6,c:0.4|a:1|t:1")}};
  const std::string before = Json(fields);
  custom->Postprocess(fields, {});
  EXPECT_EQ(Json(fields), before);
  custom->Postprocess(fields, {{"wordDict", "cat,dog"}, {"wordDictDivider", ","}});
  EXPECT_EQ(Text(fields.at("a")), "cat");

  // An inline dictionary gives way to the call's words.
  auto inline_dictionary = Make("levdict", Settings(R"({"type": "inline", "data": ["kat"]})"));
  fields = {{"a", Uncertain("c:0.6,k:0.4|a:1|t:1")}};
  inline_dictionary->Postprocess(fields, {{"wordDict", "cot"}});
  EXPECT_EQ(Text(fields.at("a")), "cot");
}

TEST(LevDictPostprocessor, Errors) {
  const std::string words = R"({"type": "inline", "data": ["cat"]})";
  EXPECT_EQ(ErrorOf([] { Make("levdict", Settings(R"({"type": "x"})")); }), "unknown dictionary type: x");
  EXPECT_EQ(ErrorOf([&] { Make("levdict", Settings(words, R"(, "max_relative_levenshtein_penalty": 1)")); }),
            "Failed to load levdict: both absolute and relative max penalties present");
  EXPECT_EQ(ErrorOf([&] {
              Make("levdict", Replace(Settings(words), "\"max_levenshtein_penalty\": 5,", ""));
            }),
            "Failed to load levdict: neither absolute nor relative max penalty present");
  auto custom = Make("levdict", Settings(R"({"type": "custom"})"));
  OcrFieldCollection fields{{"a", Uncertain("c:1|a:1|t:1")}};
  EXPECT_EQ(ErrorOf([&] { custom->Postprocess(fields, {{"wordDict", "|"}}); }),
            "Empty custom dictionary is provided\n");
  EXPECT_EQ(ErrorOf([&] { custom->Postprocess(fields, {{"wordDict", "c~t"}}); }),
            "Failed to custom-dictionary-process the string\n");
  // A list the dictionary refuses (a marker byte) fails at the first search.
  auto refused = Make("levdict", Settings(R"({"type": "inline", "data": ["c#t"]})"));
  EXPECT_EQ(ErrorOf([&] { refused->Postprocess(fields, {}); }), "Failed to dictionary-process the string\n");
  // A file dictionary needs the bundle's component storage.
  EXPECT_EQ(ErrorOf([] { Make("levdict", Settings(R"({"type": "file", "data": "words.dict"})")); }),
            "Failed to load component from path \"words.dict\" : FilePath::GetComponent<T>: ComponentStorage is "
            "expired or has never been created, make sure it was passed in FilePath constructor");
}

}  // namespace
