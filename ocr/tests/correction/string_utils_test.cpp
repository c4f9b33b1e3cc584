// Line grouping, boxes for degenerate cells, weighted merging of cells and
// strings, and trie dictionaries loaded once per path as shared components.

#include <gtest/gtest.h>

#include <climits>

#include "ocr/ocr_string_utils.h"
#include "ocr/tests/correction/correction_test_util.h"
#include "ocr/tests/test_util.h"
#include "ocr/trie_dictionary_component.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

qz::quad2<std::int32_t> Box(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A one-cell string named by its single character, over the box.
OcrString Boxed(char name, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  OcrString string(std::string(1, name));
  string.cells[0].quad = Box(x0, y0, x1, y1);
  return string;
}

std::vector<std::string> LineTexts(const std::vector<std::vector<OcrString>>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    std::string text;
    for (const OcrString& string : line) text += OcrString::GetBestString(string);
    out.push_back(text);
  }
  return out;
}

TEST(GroupStringsIntoLines, Cases) {
  std::vector<OcrString> none;
  EXPECT_TRUE(GroupStringsIntoLines(none, 0.5f, 0.5f).empty());

  // Right to left on one line: one line, left to right; only the first stays.
  std::vector<OcrString> one_line = {Boxed('c', 60, 0, 80, 20), Boxed('b', 30, 0, 50, 20), Boxed('a', 0, 0, 20, 20)};
  EXPECT_EQ(LineTexts(GroupStringsIntoLines(one_line, 0.5f, 0.5f)), std::vector<std::string>{"abc"});
  ASSERT_EQ(one_line.size(), 1u);
  EXPECT_EQ(OcrString::GetBestString(one_line[0]), "c");

  // Heights 20 and 8 with equal centres: ratio 0.4 keeps them apart.
  std::vector<OcrString> heights = {Boxed('a', 0, 0, 10, 20), Boxed('b', 20, 6, 30, 14)};
  EXPECT_EQ(LineTexts(GroupStringsIntoLines(heights, 0.5f, 0.5f)), (std::vector<std::string>{"a", "b"}));

  // 0.25 x 20 = 5 is not greater than a centre distance of 5; 4 joins.
  std::vector<OcrString> apart = {Boxed('a', 0, 0, 10, 20), Boxed('b', 20, 5, 30, 25)};
  EXPECT_EQ(LineTexts(GroupStringsIntoLines(apart, 0.25f, 0.5f)), (std::vector<std::string>{"a", "b"}));
  std::vector<OcrString> joined = {Boxed('a', 20, 0, 30, 20), Boxed('b', 0, 4, 10, 24)};
  EXPECT_EQ(LineTexts(GroupStringsIntoLines(joined, 0.25f, 0.5f)), std::vector<std::string>{"ba"});

  // Height 0 neither joins nor gathers.
  std::vector<OcrString> flat = {Boxed('a', 0, 10, 10, 10), Boxed('b', 20, 10, 30, 10)};
  EXPECT_EQ(LineTexts(GroupStringsIntoLines(flat, 10.0f, 0.0f)), (std::vector<std::string>{"a", "b"}));

  // Two lines, interleaved in the input.
  std::vector<OcrString> two = {Boxed('x', 50, 40, 60, 60), Boxed('b', 30, 0, 40, 20), Boxed('w', 0, 41, 10, 61),
                                Boxed('a', 0, 1, 10, 21)};
  EXPECT_EQ(LineTexts(GroupStringsIntoLines(two, 0.5f, 0.5f)), (std::vector<std::string>{"wx", "ab"}));
}

TEST(FillDegenerateCellQuads, FillsLeftRightAndInside) {
  OcrString string("abcdef");
  string.cells[1].quad = Box(10, 5, 20, 15);
  string.cells[4].quad = Box(50, 5, 60, 17);
  string.FillDegenerateCellQuads();
  const std::vector<qz::quad2<std::int32_t>> expected = {Box(0, 5, 10, 15),  Box(10, 5, 20, 15), Box(20, 5, 30, 15),
                                                         Box(30, 5, 40, 15), Box(50, 5, 60, 17), Box(60, 5, 70, 17)};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& q = string.cells[i].quad;
    const auto& e = expected[i];
    EXPECT_EQ(std::vector<int>({q.a.x, q.a.y, q.b.x, q.b.y, q.c.x, q.c.y, q.d.x, q.d.y}),
              std::vector<int>({e.a.x, e.a.y, e.b.x, e.b.y, e.c.x, e.c.y, e.d.x, e.d.y}))
        << "cell " << i;
  }

  // No boxed cell: unchanged (a line, a point).
  OcrString flat("ab");
  flat.cells[0].quad = Box(0, 0, 10, 0);
  const std::string before = Json(OcrField(flat, ConfidenceInfo()));
  flat.FillDegenerateCellQuads();
  EXPECT_EQ(Json(OcrField(flat, ConfidenceInfo())), before);

  // A box whose area overflows 32 bits has geometry; neighbours saturate.
  OcrString wide("ab");
  wide.cells[1].quad = Box(-2000000000, -2000000000, 2000000000, 2000000000);
  wide.FillDegenerateCellQuads();
  EXPECT_EQ(wide.cells[0].quad.a.x, INT32_MIN);
  EXPECT_EQ(wide.cells[0].quad.b.x, -2000000000);
}

TEST(MergeCells, WeightsNormalisesAndSorts) {
  OcrCell a = CellsOf("b:0.4,a:0.6").cells[0];
  OcrCell b = CellsOf("a:0.5,c:0.5").cells[0];
  a.quad = Box(1, 2, 3, 4);
  const OcrCell merged = MergeCells(a, b, 1.0f, 1.0f);
  ASSERT_EQ(merged.variants.size(), 3u);
  EXPECT_EQ(merged.variants[0].value, 'a');
  EXPECT_FLOAT_EQ(merged.variants[0].confidence, 0.55f);
  EXPECT_EQ(merged.variants[1].value, 'c');
  EXPECT_FLOAT_EQ(merged.variants[1].confidence, 0.25f);
  EXPECT_EQ(merged.variants[2].value, 'b');
  EXPECT_FLOAT_EQ(merged.variants[2].confidence, 0.2f);
  for (const OcrVariant& v : merged.variants) EXPECT_EQ(v.score, 0.0f);
  EXPECT_EQ(merged.quad.c.x, 0);
  EXPECT_EQ(merged.confidence, 1.0f);
  // The inputs end by descending confidence, ties by ascending code.
  EXPECT_EQ(a.variants[0].value, 'a');
  EXPECT_EQ(b.variants[0].value, 'a');
  EXPECT_EQ(b.variants[1].value, 'c');

  OcrCell empty_a;
  OcrCell empty_b;
  EXPECT_TRUE(MergeCells(empty_a, empty_b, 1.0f, 1.0f).variants.empty());
}

TEST(MergeStrings, CopiesTheLongerTail) {
  OcrString a = CellsOf("a:1|b:1|c:1");
  OcrString b = CellsOf("a:1|x:1|c:0.5,d:0.5|e:1|f:1");
  b.cells[4].quad = Box(1, 1, 5, 5);
  const OcrString merged = MergeStrings(a, b, 0.5f, 0.5f);
  ASSERT_EQ(merged.cells.size(), 5u);
  EXPECT_EQ(merged.cells[1].variants.size(), 2u);
  EXPECT_FLOAT_EQ(merged.cells[2].variants[0].confidence, 0.75f);
  EXPECT_EQ(merged.cells[4].quad.c.x, 5);  // copied unchanged
}

TEST(TrieDictionaryComponent, LoadsOncePerPathAndNamesRefusals) {
  CorrectionBundle bundle;
  const auto first = (bundle.root / "words.dict").GetComponent<dedirevev::TrieDictionary>();
  EXPECT_TRUE(first->Contains("aardvark"));
  EXPECT_EQ(first, (bundle.root / "words.dict").GetComponent<dedirevev::TrieDictionary>());

  // Every word of the list, and nothing else, is in the text the script wrote.
  std::ifstream in(kCorrectionData + "words.txt");
  std::string word;
  std::size_t count = 0;
  while (std::getline(in, word)) {
    ASSERT_TRUE(first->Contains(word)) << word;
    ++count;
  }
  EXPECT_GT(count, 3000u);
  EXPECT_FALSE(first->Contains("aardvarks"));

  const std::string error = ErrorOf([&] { (bundle.root / "words.txt").GetComponent<dedirevev::TrieDictionary>(); });
  EXPECT_EQ(error.rfind("Failed to load component from path \"words.txt\" : Call of [dict->LoadFromString(dict_data)] "
                        "from [",
                        0),
            0u)
      << error;
  EXPECT_NE(error.find("] failed with error BAD_STATE. Extra info: Failed to init dictionary from path: words.txt"),
            std::string::npos)
      << error;
}

}  // namespace
