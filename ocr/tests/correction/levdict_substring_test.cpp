// "levdict_substring": words corrected inside values with the input's
// separators restored, tidied spaces, "inserted_indexes", identical results
// in parallel and in sequence, the length bound, and the errors.

#include <gtest/gtest.h>

#include <random>

#include "ocr/postprocessors/levdict_substring_postprocessor.h"
#include "ocr/tests/correction/correction_test_util.h"
#include "ocr/tests/test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

std::string Settings(const std::string& dictionary, const std::string& extra = "") {
  return "{\"dictionary\": " + dictionary +
         ", \"levdict_search\": {\"max_relative_levenshtein_penalty\": 0.5, \"min_change_dict_weight\": 0,"
         " \"max_states_count\": 100000, \"insertion_base_penalty\": 0.9, \"insertion_streak_penalty\": 0.9,"
         " \"deletion_base_penalty\": 0.8, \"deletion_streak_penalty\": 0.8, \"substitution_weight\": 1},"
         " \"substring_penalty_threshold\": 0.1, \"substring_confidence_threshold\": 0.5,"
         " \"separators_alphabet\": \" -\", \"separator_replacement\": \" \","
         " \"separator_replacement_confidence\": 1, \"keep_inserted_indexes\": true" +
         extra + "}";
}

// One certain cell per character, except the cells given as variants.
OcrField Value(const std::string& text, const std::map<std::size_t, std::string>& uncertain = {}, float trail = 0.8f) {
  OcrString value(text);
  for (const auto& [index, variants] : uncertain) value.cells[index] = CellsOf(variants).cells[0];
  return OcrField(value, ConfidenceInfo({ConfidenceEntry("", "", 1.0f, trail)}));
}

TEST(LevDictSubStringPostprocessor, CorrectsWordsBetweenSeparators) {
  auto substring = Make("levdict_substring", Settings(R"({"type": "custom"})"));
  OcrFieldCollection fields{{"a", Value("the green-car", {{7, "3:0.5,e:0.45"}})},
                            {"b", Value("  AB   CD ")}};
  const OcrFieldCollection before = fields;
  substring->Postprocess(fields, {});
  EXPECT_EQ(Json(fields), Json(before));  // custom without a word list: untouched

  substring->Postprocess(fields, {{"substrDict", "red|green"}});
  EXPECT_EQ(Text(fields.at("a")), "the green-car");
  EXPECT_EQ(Trail(fields.at("a")).back(), "Postprocessor/levdict_substring/1/0.8");
  // The searched run is " gre3n-" (working positions 4..10, the frame
  // before the value dropped: 3..9); the word's frame cells come back as the
  // input's space and dash.
  EXPECT_EQ(fields.at("a").attributes.at("inserted_indexes"), "[3,9]");
  // Nothing found: spaces trimmed, runs reduced, the entry still appended.
  EXPECT_EQ(Text(fields.at("b")), "AB CD");
  EXPECT_EQ(fields.at("b").attributes.at("inserted_indexes"), "[]");
}

TEST(LevDictSubStringPostprocessor, ConfiguredWordsParallelAndSequential) {
  CorrectionBundle bundle;
  qz::id::RegisterEngineComponents();
  const qz::yajl::Document document(
      "{\"mclass\": \"Postprocessor\", \"type\": \"levdict_substring\", \"settings\": " +
          Settings(R"({"type": "file", "data": "words.dict"})") + "}",
      "config");
  const auto from_file = qz::arch::CreateFromConfig<Postprocessor>(qz::yajl::Node(document), bundle.root);
  std::mt19937 rng(62);
  OcrFieldCollection fields;
  const std::vector<std::string> texts = {"an aardvark ate", "abandonment-abated", "x abducted y", "nothing here"};
  for (int f = 0; f < 12; ++f) {
    OcrField field = Value(texts[f % texts.size()]);
    for (OcrCell& cell : field.value.cells) {
      if (rng() % 4 != 0 || cell.variants[0].value == ' ') continue;
      cell.variants = {{static_cast<std::uint16_t>('a' + rng() % 26), 0.5f, 0.0f}, {cell.variants[0].value, 0.45f, 0.0f}};
    }
    fields["f" + std::to_string(100 + f)] = field;
  }
  OcrFieldCollection sequential = fields;
  from_file->Postprocess(fields, {});
  from_file->Postprocess(sequential, {{"enableMultiThreading", "false"}});
  EXPECT_EQ(Json(fields), Json(sequential));
  EXPECT_NE(Text(fields.at("f100")).find(" aardvark "), std::string::npos) << Text(fields.at("f100"));
}

TEST(LevDictSubStringPostprocessor, LongValuesAndConfidentFieldsStayUnchanged) {
  auto substring = Make("levdict_substring", Settings(R"({"type": "inline", "data": [" green "]})",
                                                      R"(, "max_value_length": 8, "max_input_confidence": 0.3)"));
  OcrFieldCollection fields{{"long", Value("a green b", {{5, "3:0.5,e:0.45"}})},
                            {"sure", Value("green", {{3, "3:0.9,e:0.05"}})},
                            {"short", Value("green", {{3, "3:0.5,e:0.45"}})}};
  const OcrFieldCollection before = fields;
  substring->Postprocess(fields, {});
  EXPECT_EQ(Json(fields.at("long")), Json(before.at("long")));
  EXPECT_EQ(Json(fields.at("sure")), Json(before.at("sure")));
  EXPECT_EQ(Text(fields.at("short")), "green");
}

TEST(LevDictSubStringPostprocessor, Errors) {
  EXPECT_EQ(ErrorOf([] { Make("levdict_substring", Settings(R"({"type": "x"})")); }),
            "LevDictSubStringPostprocessor: Unknown dictionary type: x");
  for (const char* replacement : {"ab", "", "\xF0\x9F\x98\x80"}) {
    std::string settings = Settings(R"({"type": "custom"})");
    const std::string configured = "\"separator_replacement\": \" \"";
    settings.replace(settings.find(configured), configured.size(),
                     std::string("\"separator_replacement\": \"") + replacement + "\"");
    EXPECT_EQ(ErrorOf([&] { Make("levdict_substring", settings); }),
              "LevDictSubStringPostprocessor: separator_replacement must repserent single utf16 char")
        << replacement;
  }
  auto custom = Make("levdict_substring", Settings(R"({"type": "custom"})"));
  OcrFieldCollection fields{{"a", Value("abc")}};
  EXPECT_EQ(ErrorOf([&] { custom->Postprocess(fields, {{"substrDict", ""}}); }),
            "Empty custom dictionary is provided\n");
  // A word list the dictionary refuses: the search's call failure.
  const std::string error = ErrorOf([&] { custom->Postprocess(fields, {{"substrDict", "a~b"}}); });
  EXPECT_EQ(error.rfind("Call of [custom_dict_->FindLevenshteinCandidatesForPrefixes( found_candidates, ", 0), 0u)
      << error;
  EXPECT_NE(error.find("failed with error BAD_STATE. Extra info: "), std::string::npos) << error;
  EXPECT_EQ(Text(fields.at("a")), "abc");
}

}  // namespace
