// The trigram string scorer and the one trigram dictionary loader: models
// written by protoc --encode, scores against a NumPy float32 transcription,
// the refused files, and the edge cases of short strings, characters outside
// the alphabet and cells without variants.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/string_utils.h"
#include "fi_test_util.h"
#include "ocr/field_integration/trigram_ocr_string_scorer.h"
#include "ocr/trigram/trigram_dictionary.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

qz::arch::FilePath Model(const std::string& name, const std::shared_ptr<qz::arch::ComponentStorage>& storage = {}) {
  return qz::arch::FilePath(new qz::arch::RootedFileLoader(kFiData), name, storage, false, false);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text != "-") qz::utils::SplitString(parts, text, separator);
  return parts;
}

TEST(TrigramOcrStringScorer, ScoresMatchAFloat32Transcription) {
  const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  std::map<std::string, std::shared_ptr<TrigramOcrStringScorer>> scorers;
  for (const char* n : {"40", "100"}) {
    scorers[n] = Model(std::string("trigram_") + n + ".pb", storage).GetComponent<TrigramOcrStringScorer>();
    EXPECT_EQ(scorers[n]->GetAlphabet().size(), static_cast<std::size_t>(std::stoi(n)));
  }
  EXPECT_EQ(scorers["40"], Model("trigram_40.pb", storage).GetComponent<TrigramOcrStringScorer>());
  std::ifstream in(kFiData + "trigram_scores.tsv");
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> parts = Split(line, '\t');
    ASSERT_EQ(parts.size(), 7u);
    const std::vector<std::string> codes = Split(parts[1], ',');
    const std::vector<std::string> confidences = Split(parts[2], ',');
    OcrString string;
    for (std::size_t i = 0; i < codes.size(); ++i) {
      OcrCell cell;
      cell.variants.push_back(OcrVariant{static_cast<std::uint16_t>(std::stoul(codes[i], nullptr, 16)),
                                         std::strtof(confidences[i].c_str(), nullptr), 0.0f});
      // A second variant is never read.
      cell.variants.push_back(OcrVariant{'a', 1.0f, 0.0f});
      string.cells.push_back(cell);
    }
    float sum = 0.0f;
    int count = -7;
    scorers[parts[0]]->ScoreString(sum, count, string, false);
    EXPECT_EQ(sum, std::strtof(parts[3].c_str(), nullptr)) << line;
    EXPECT_EQ(count, std::stoi(parts[4])) << line;
    scorers[parts[0]]->ScoreString(sum, count, string, true);
    EXPECT_EQ(sum, std::strtof(parts[5].c_str(), nullptr)) << line;
    EXPECT_EQ(count, std::stoi(parts[6])) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 80);
}

TEST(TrigramOcrStringScorer, EdgeCases) {
  const TrigramOcrStringScorer scorer(Model("trigram_40.pb"));
  const std::vector<std::uint16_t>& alphabet = scorer.GetAlphabet();
  float sum = 0.0f;
  int count = 0;
  for (const std::string text : {"", "a", "ab"}) {
    scorer.ScoreString(sum, count, Str(text), false);
    EXPECT_EQ(sum, -1.0f);
    EXPECT_EQ(count, 0);
  }
  const auto cell = [](std::uint16_t code, float confidence) {
    return OcrCell{{OcrVariant{code, confidence, 0.0f}}, {}, {}, 1.0f};
  };
  // Three characters of the alphabet: that trigram's value (0 where none).
  OcrString three;
  for (std::size_t i : {std::size_t{3}, std::size_t{5}, std::size_t{1}}) three.cells.push_back(cell(alphabet[i], 1.0f));
  scorer.ScoreString(sum, count, three, false);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(sum, static_cast<float>(scorer.GetValue(3, 5, 1)));
  // A middle character outside the alphabet spoils every triple of five.
  OcrString five = three;
  five.cells.insert(five.cells.begin() + 2, cell(0x2603, 1.0f));
  five.cells.push_back(cell(alphabet[0], 1.0f));
  scorer.ScoreString(sum, count, five, true);
  EXPECT_EQ(sum, 0.0f);
  EXPECT_EQ(count, 0);
  // A cell without variants: std::out_of_range, sum and count as at the start.
  OcrString hollow = three;
  hollow.cells[1].variants.clear();
  sum = 5.0f;
  EXPECT_THROW(scorer.ScoreString(sum, count, hollow, false), std::out_of_range);
  EXPECT_EQ(sum, -1.0f);
  EXPECT_EQ(count, 0);
}

TEST(TrigramDictionary, RefusedFilesNameTheFileAndTheDefect) {
  const struct {
    const char* file;
    const char* defect;
  } cases[] = {
      {"bad_negative_key.pb", "trigram key -5 at position 1 is negative"},
      {"bad_short_values.pb", "3 trigram keys but only 2 values"},
      {"bad_empty_alphabet.pb", "trigram keys with an empty alphabet"},
      {"bad_unsorted.pb", "the alphabet is not in strictly ascending code order (character 1)"},
      {"bad_repeats.pb", "the alphabet is not in strictly ascending code order (character 2)"},
      {"bad_too_large.pb", "an alphabet of 5000 characters exceeds the limit of 256"},
      {"bad_truncated.pb", "not a valid pb.TrigramDictionary message"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { TrigramOcrStringScorer scorer(Model(c.file)); }),
              std::string("Trigram dictionary \"") + c.file + "\": " + c.defect);
  }
  EXPECT_EQ(ErrorOf([] { ParseTrigramDictionary("", "empty"); }),
            "Trigram dictionary \"empty\": not a valid pb.TrigramDictionary message");
  // Through the component cache the cause follows the path.
  const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  EXPECT_EQ(ErrorOf([&] { Model("bad_unsorted.pb", storage).GetComponent<TrigramOcrStringScorer>(); }),
            "Failed to load component from path \"bad_unsorted.pb\" : Trigram dictionary \"bad_unsorted.pb\": "
            "the alphabet is not in strictly ascending code order (character 1)");
  // An alphabet without trigrams is a valid model of zeros.
  const TrigramDictionaryModel model = ParseTrigramDictionary(std::string("\x1a\x03" "abc", 5), "plain");
  EXPECT_EQ(model.alphabet, (std::vector<std::uint16_t>{'a', 'b', 'c'}));
  EXPECT_TRUE(model.keys.empty());
}

}  // namespace
