// OCR strings: building cells from UTF-8, the best-variant text, and the
// public OcrChar / OcrString records.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <utf8cpp/utf8.h>

#include "common/exceptions.h"
#include "common/ocr_char.h"
#include "common/ocr_records.h"
#include "common/ocr_string.h"

namespace {

using qz::common::OcrChar;
using qz::common::OcrCharCandidate;
using qz::ocr::OcrCell;
using qz::ocr::OcrVariant;

std::string InvalidArgumentText(const std::string& utf8) {
  try {
    qz::ocr::OcrString string(utf8);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "<no std::invalid_argument>";
}

TEST(OcrRecords, CellsFromUtf8) {
  const qz::ocr::OcrString ab("AB");
  ASSERT_EQ(ab.cells.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const OcrCell& cell = ab.cells[i];
    ASSERT_EQ(cell.variants.size(), 1u);
    EXPECT_EQ(cell.variants[0].value, 0x41 + i);
    EXPECT_EQ(cell.variants[0].confidence, 1.0f);
    EXPECT_EQ(cell.variants[0].score, 0.0f);
    EXPECT_TRUE(cell.aux_values.empty());
    EXPECT_EQ(cell.quad.a.x | cell.quad.a.y | cell.quad.b.x | cell.quad.b.y | cell.quad.c.x | cell.quad.c.y |
                  cell.quad.d.x | cell.quad.d.y,
              0);
    EXPECT_EQ(cell.confidence, 1.0f);
  }
  EXPECT_TRUE(qz::ocr::OcrString("").cells.empty());
}

TEST(OcrRecords, CharacterAboveTheBasicPlaneTakesTwoCells) {
  const std::string grinning = "\xF0\x9F\x98\x80";
  const qz::ocr::OcrString string(grinning);
  ASSERT_EQ(string.cells.size(), 2u);
  EXPECT_EQ(string.cells[0].variants[0].value, 0xD83D);
  EXPECT_EQ(string.cells[1].variants[0].value, 0xDE00);
  EXPECT_EQ(qz::ocr::OcrString::GetBestString(string), grinning);
}

TEST(OcrRecords, InvalidUtf8IsRefusedWithOneMessage) {
  for (const std::string bad : {"\x80", "A\xC0\x80", "\xED\xA0\x80", "\xE2\x82"}) {
    EXPECT_EQ(InvalidArgumentText(bad), "OcrString::Constructor: Invalid UTF-8");
  }
}

OcrCell CellWith(std::initializer_list<std::pair<std::uint16_t, float>> variants) {
  OcrCell cell;
  for (const auto& [value, confidence] : variants) cell.variants.push_back(OcrVariant{value, confidence, 0.0f});
  return cell;
}

TEST(OcrText, TakesTheEarliestVariantOfHighestConfidence) {
  qz::ocr::OcrString string;
  string.cells.push_back(CellWith({{'a', 0.5f}, {'b', 0.9f}, {'c', 0.9f}}));
  string.cells.push_back(CellWith({{'x', 0.1f}}));
  string.cells.push_back(CellWith({{'p', 0.3f}, {'q', 0.3f}}));
  EXPECT_EQ(qz::ocr::OcrString::GetBestString(string), "bxp");
  // The string itself is not reordered.
  EXPECT_EQ(string.cells[0].variants[0].value, 'a');
}

TEST(OcrText, NoCellsGiveNothingAndALetterTakesItsUtf8Bytes) {
  EXPECT_EQ(qz::ocr::OcrString::GetBestString(qz::ocr::OcrString()), "");
  qz::ocr::OcrString e_acute;
  e_acute.cells.push_back(CellWith({{0x00E9, 1.0f}}));
  EXPECT_EQ(qz::ocr::OcrString::GetBestString(e_acute), "\xC3\xA9");
}

TEST(OcrText, Failures) {
  qz::ocr::OcrString empty_cell;
  empty_cell.cells.push_back(CellWith({{'a', 1.0f}}));
  empty_cell.cells.push_back(OcrCell());
  EXPECT_THROW(qz::ocr::OcrString::GetBestString(empty_cell), std::out_of_range);
  qz::ocr::OcrString lone_surrogate;
  lone_surrogate.cells.push_back(CellWith({{0xD83D, 1.0f}}));
  EXPECT_THROW(qz::ocr::OcrString::GetBestString(lone_surrogate), utf8::invalid_utf16);
}

TEST(OcrChar, ResizeKeepsLeadingCandidates) {
  OcrChar c;
  EXPECT_EQ(c.GetCandidatesCount(), 0);
  c.Resize(3);
  for (int i = 0; i < 3; ++i) {
    c.GetCandidate(i) = OcrCharCandidate(std::string(1, static_cast<char>('a' + i)).c_str(), 0.25f * i, 1.0f);
  }
  c.Resize(2);
  ASSERT_EQ(c.GetCandidatesCount(), 2);
  EXPECT_STREQ(c.GetCandidate(1).GetText().GetCStr(), "b");
  EXPECT_EQ(c.GetCandidate(1).GetFirstValue(), 0.25f);
  c.Resize(4);
  EXPECT_STREQ(c.GetCandidate(3).GetText().GetCStr(), "");
  EXPECT_EQ(c.GetCandidate(3).GetSecondValue(), 0.0f);
  c.Resize(0);
  EXPECT_EQ(c.GetCandidatesCount(), 0);
  EXPECT_THROW(c.GetCandidate(0), qz::common::InvalidKeyException);
}

TEST(OcrChar, NegativeResizeChangesNothing) {
  OcrChar c;
  c.Resize(1);
  try {
    c.Resize(-1);
    ADD_FAILURE() << "negative size accepted";
  } catch (const qz::common::InvalidArgumentException& e) {
    EXPECT_STREQ(e.what(), "OcrChar::Resize: size cannot be negative");
  }
  EXPECT_EQ(c.GetCandidatesCount(), 1);
}

TEST(OcrChar, AssignmentCopiesEverything) {
  OcrChar source;
  source.Resize(2);
  source.GetCandidate(0) = OcrCharCandidate("\xD0\x81", 0.5f, 0.75f);
  source.SetFlag(true);
  source.SetQuadrangle(qz::common::Quadrangle({1, 2}, {3, 4}, {5, 6}, {7, 8}));
  OcrChar target;
  target.Resize(5);
  target = source;
  ASSERT_EQ(target.GetCandidatesCount(), 2);
  EXPECT_STREQ(target.GetCandidate(0).GetText().GetCStr(), "\xD0\x81");
  EXPECT_EQ(target.GetCandidate(0).GetSecondValue(), 0.75f);
  EXPECT_TRUE(target.GetFlag());
  EXPECT_EQ(target.GetQuadrangle()[3].y, 8);
  const OcrChar copy(source);
  EXPECT_EQ(copy.GetCandidatesCount(), 2);
  EXPECT_NE(&copy.GetCandidate(0), &source.GetCandidate(0));
}

TEST(PublicOcrString, FirstStringAndDeepCopies) {
  EXPECT_STREQ(qz::common::OcrString().GetFirstString().GetCStr(), "");
  auto* source = new qz::common::OcrString("\xD0\x98\xD0\x92\xD0\x90\xD0\x9D");  // ИВАН
  qz::common::OcrString copy(*source);
  qz::common::OcrString assigned;
  assigned = *source;
  delete source;
  EXPECT_STREQ(copy.GetFirstString().GetCStr(), "\xD0\x98\xD0\x92\xD0\x90\xD0\x9D");
  EXPECT_STREQ(assigned.GetFirstString().GetCStr(), "\xD0\x98\xD0\x92\xD0\x90\xD0\x9D");
  const qz::common::OcrString& alias = assigned;
  assigned = alias;
  EXPECT_EQ(static_cast<qz::ocr::OcrString>(assigned).cells.size(), 4u);
  assigned = qz::common::OcrString();
  EXPECT_TRUE(static_cast<qz::ocr::OcrString>(assigned).cells.empty());
}

TEST(PublicOcrString, FromInternalCells) {
  qz::ocr::OcrString cells;
  cells.cells.push_back(CellWith({{'1', 0.2f}, {'7', 0.8f}}));
  const qz::common::OcrString string(cells);
  cells.cells.clear();
  EXPECT_STREQ(string.GetFirstString().GetCStr(), "7");
  EXPECT_THROW(qz::common::OcrString("\x80"), std::invalid_argument);
  EXPECT_THROW(qz::common::OcrString(static_cast<const char*>(nullptr)), qz::common::InvalidArgumentException);
}

}  // namespace
