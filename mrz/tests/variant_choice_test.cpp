// Variant choice, confidence steps on fields, reading word lists, and the
// Latin-to-Cyrillic letter table.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mrz/mrz_cyrillic.h"
#include "mrz/mrz_variant_choice.h"
#include "mrz_test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

OcrCell Abc(float sa, float sb, float sc) {
  OcrCell cell;
  cell.variants = {{'A', 0.6f, sa}, {'B', 0.3f, sb}, {'C', 0.1f, sc}};
  cell.quad = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  cell.aux_values = {42};
  cell.confidence = 0.5f;
  return cell;
}

TEST(ApplyVariantChoice, ZeroesEarlierVariantsAndRenormalises) {
  OcrString string;
  string.cells = {Abc(0, 0, 0), Abc(2, 1, 0), Abc(0, 0, 0)};
  const int choice[] = {1, 1, 0};
  EXPECT_NEAR(ApplyVariantChoice(string, choice), (0.3 + 0.3 + 0.6) / 3, 1e-7);
  const std::vector<OcrVariant>& plain = string.cells[0].variants;
  EXPECT_EQ(plain[0].value, 'A');
  EXPECT_FLOAT_EQ(plain[0].confidence, 0.0f);
  EXPECT_FLOAT_EQ(plain[1].confidence, 0.75f);
  EXPECT_FLOAT_EQ(plain[2].confidence, 0.25f);
  // Scores 2, 1, 0 with A zeroed: a softmax over 0, 1, 0.
  const std::vector<OcrVariant>& scored = string.cells[1].variants;
  const double e = std::exp(1.0);
  EXPECT_NEAR(scored[0].confidence, 1 / (e + 2), 1e-6);
  EXPECT_NEAR(scored[1].confidence, e / (e + 2), 1e-6);
  EXPECT_NEAR(scored[2].confidence, 1 / (e + 2), 1e-6);
  EXPECT_FLOAT_EQ(scored[0].score, 0.0f);
  EXPECT_FLOAT_EQ(scored[1].score, 1.0f);
  // Choice 0 only renormalises. Every cell keeps its geometry and second list.
  EXPECT_FLOAT_EQ(string.cells[2].variants[0].confidence, 0.6f);
  for (const OcrCell& cell : string.cells) {
    EXPECT_EQ(cell.confidence, 1.0f);
    EXPECT_EQ(cell.quad.c.x, 5);
    EXPECT_EQ(cell.aux_values, std::vector<std::uint32_t>{42});
  }
}

TEST(ApplyVariantChoice, EmptyStringsAndMissingVariants) {
  OcrString empty;
  EXPECT_EQ(ApplyVariantChoice(empty, nullptr), 1.0);
  OcrString string;
  string.cells = {Abc(0, 0, 0), Abc(0, 0, 0)};
  const OcrString before = string;
  for (const int bad : {3, -1}) {
    const int choice[] = {1, bad};
    EXPECT_THROW(ApplyVariantChoice(string, choice), std::out_of_range);
    EXPECT_FLOAT_EQ(string.cells[0].variants[0].confidence, before.cells[0].variants[0].confidence);
  }
}

TEST(ApplyJointVariantChoice, SlicesTheChoiceOverTheStrings) {
  OcrString first, second;
  first.cells = {Abc(0, 0, 0)};
  second.cells = {Abc(0, 0, 0), Abc(0, 0, 0)};
  EXPECT_NEAR(ApplyJointVariantChoice({2, 1, 0}, {&first, &second}), (0.1 + 0.3 + 0.6) / 3, 1e-7);
  EXPECT_FLOAT_EQ(first.cells[0].variants[2].confidence, 1.0f);
  EXPECT_FLOAT_EQ(second.cells[0].variants[1].confidence, 0.75f);
  EXPECT_EQ(ApplyJointVariantChoice({}, {}), 1.0);
  EXPECT_THROW(ApplyJointVariantChoice({0}, {&first, &second}), std::out_of_range);
  EXPECT_THROW(ApplyJointVariantChoice({0, 0, 7}, {&first, &second}), std::out_of_range);
  EXPECT_FLOAT_EQ(second.cells[0].variants[1].confidence, 0.75f);  // nothing changed
}

TEST(AppendConfidenceToFields, AppendsTheStepToEveryField) {
  OcrField a(OcrString("A"), ConfidenceInfo({ConfidenceEntry("", "", 1.0f, 0.8f)}));
  OcrField b(OcrString("B"), ConfidenceInfo(std::vector<ConfidenceEntry>{}));
  AppendConfidenceToFields({&a, &b}, "wrdgen", "mrz", 0.5);
  ASSERT_EQ(a.confidence.entries.size(), 2u);
  EXPECT_EQ(a.confidence.entries[1].class_name, "wrdgen");
  EXPECT_EQ(a.confidence.entries[1].type_name, "mrz");
  EXPECT_FLOAT_EQ(a.confidence.entries[1].self_confidence, 0.5f);
  EXPECT_FLOAT_EQ(a.confidence.entries[1].cumulative_confidence, 0.4f);
  EXPECT_FLOAT_EQ(b.confidence.entries.at(0).cumulative_confidence, 0.0f);  // an empty trail is no evidence
}

TEST(ReadUtf8TextLines, SplitsAtLineFeedsOnly) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mrz_lines_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; };
  write("lf.txt", "A\nB\n");
  write("crlf.txt", "A\r\nB");
  write("words.txt", "\xd0\x98\xd0\x92\n\nZ \n");
  write("bad.txt", "A\n\xff\n");
  const auto path = [&](const std::string& name) {
    return qz::arch::FilePath(new qz::arch::RootedFileLoader(dir.string()), name, {}, false, false);
  };
  std::vector<std::wstring> lines = {L"stale"};
  ReadUtf8TextLines(lines, path("lf.txt"));
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"A", L"B"}));
  ReadUtf8TextLines(lines, path("crlf.txt"));
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"A\r", L"B"}));
  ReadUtf8TextLines(lines, path("words.txt"));
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"\u0418\u0412", L"", L"Z "}));
  EXPECT_ANY_THROW(ReadUtf8TextLines(lines, path("bad.txt")));
  EXPECT_ANY_THROW(ReadUtf8TextLines(lines, path("missing.txt")));
  EXPECT_EQ(lines.size(), 3u);  // unchanged by the failures
  std::filesystem::remove_all(dir);
}

TEST(MrzCharToCyrillic, ThirtyThreeLettersAndNothingElse) {
  const std::u16string latin = u"ABVGDE2JZIQKLMNOPRSTUFHC34WXY9678";
  const std::u16string cyrillic = u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
  ASSERT_EQ(latin.size(), 33u);
  for (std::size_t i = 0; i < latin.size(); ++i) {
    EXPECT_EQ(MrzCharToCyrillic(latin[i]), cyrillic[i]) << char(latin[i]);
    EXPECT_TRUE(IsMrzTransliterable(latin[i]));
  }
  int mapped = 0;
  for (std::uint32_t code = 0; code <= 0xffff; ++code) mapped += IsMrzTransliterable(static_cast<std::uint16_t>(code));
  EXPECT_EQ(mapped, 33);
  for (const char16_t same : std::u16string(u"<015a\u0410")) EXPECT_EQ(MrzCharToCyrillic(same), same);
}

}  // namespace
