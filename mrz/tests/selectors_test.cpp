// "mrz_lines_selector" with the MRZ formatter loaded through a bundle's
// component cache, and "anypassport_mrz_lines_selector".

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "arch/component_storage.h"
#include "attributes_union.h"
#include "mrz_test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

// A folder bundle holding the sample bundle's MRZ types and a formatter
// configuration, with its own component cache.
class SelectorBundle : public TempBundle {
 public:
  SelectorBundle() : TempBundle("mrz_selector") {
    const std::filesystem::path engine = std::filesystem::path(QZ_SOURCE_DIR) / "data/bundle/engines/mrz";
    std::filesystem::copy(engine / "types", Root() / "types");
    std::filesystem::copy(engine / "mrz_types.json", Root() / "mrz_types.json");
    Write("formatter.json", std::string(R"({"mclass": "Postprocessor", "type": "mrz_formatter", "settings": {
        "mrz_types": "mrz_types.json", "attributes_integrator": )") + kAttributesUnion + "}}");
    Write("counter.json", R"({"mclass": "Postprocessor", "type": "test_counting", "settings": {}})");
  }
  qz::arch::FilePath Path(bool lazy) const { return TempBundle::Path("", storage_, lazy); }

 private:
  std::shared_ptr<qz::arch::ComponentStorage> storage_ = std::make_shared<qz::arch::ComponentStorage>();
};

// Counts its calls and never accepts a window.
std::atomic<int> counted_calls{0};
class CountingFormatter final : public Postprocessor {
 public:
  CountingFormatter(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "test_counting"; }
  void Postprocess(OcrFieldCollection&, const Options&) const override { ++counted_calls; }
  std::unique_ptr<Postprocessor> Create(const qz::yajl::Node& s, const qz::arch::FilePath& p) const override {
    return std::make_unique<CountingFormatter>(s, p);
  }
};

std::unique_ptr<Postprocessor> Selector(const SelectorBundle& bundle, const std::string& formatter = "formatter.json",
                                        bool lazy = false) {
  RegisterAttributesUnion();
  qz::arch::RegisterImpl<Postprocessor, CountingFormatter>("test_counting");
  return Make("mrz_lines_selector",
              R"({"formatter": ")" + formatter + R"(", "output_fields": ["mrz2_line1", "mrz2_line2"]})",
              bundle.Path(lazy));
}

OcrField LineAt(const std::string& text, int x0, int y0) {
  return OcrField(Noisy(text, 0.9f, x0, y0), ConfidenceInfo({ConfidenceEntry("x", "y", 0.3f, 0.3f)}), {{"a", "b"}},
                  false, true);
}

TEST(MrzLinesSelector, PicksTheMrzLinesAmongOtherText) {
  const SelectorBundle bundle;
  const auto selector = Selector(bundle);
  // A text line above the MRZ, wider than it, and a space cell at each end of
  // the MRZ lines; names that sort against the lines' order.
  OcrFieldCollection fields = {{"c", LineAt("PASSPORT PASSEPORT UTOPIA AND MORE TEXT HERE XX", -20, 0)},
                               {"b", LineAt(" " + kTd3[0] + " ", -10, 40)},
                               {"a", LineAt(" " + kTd3[1] + " ", -10, 70)}};
  selector->Postprocess(fields, {});
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(Text(fields.at("mrz2_line1")), kTd3[0]);
  EXPECT_EQ(Text(fields.at("mrz2_line2")), kTd3[1]);
  const OcrField& line = fields.at("mrz2_line1");
  ASSERT_EQ(line.confidence.entries.size(), 1u);
  EXPECT_EQ(line.confidence.entries[0].cumulative_confidence, 1.0f);
  EXPECT_TRUE(line.attributes.empty());
  EXPECT_TRUE(line.is_accepted);
  EXPECT_FALSE(line.is_terminal);
}

TEST(MrzLinesSelector, LinesAreClippedToTheBaseLine) {
  const SelectorBundle bundle;
  const auto selector = Selector(bundle);
  // The top line (the base) spans x 0 to 439; the lower line has two stray
  // cells beyond each side. A cell whose right edge touches the left edge is
  // taken, one whose left edge is the right edge is not.
  OcrFieldCollection fields = {{"top", LineAt(kTd3[0], 0, 0)}, {"low", LineAt("QQ" + kTd3[1] + "QQ", -20, 30)}};
  fields.at("low").value.cells[1].quad = {{-9, 30}, {0, 30}, {0, 49}, {-9, 49}};
  fields.at("low").value.cells[1].variants = {{'<', 0.9f, 0}};
  fields.at("low").value.cells[46].quad = {{439, 30}, {448, 30}, {448, 49}, {439, 49}};
  selector->Postprocess(fields, {});
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(Text(fields.at("mrz2_line2")), "<" + kTd3[1]);
}

TEST(MrzLinesSelector, WithoutAnMrzTheLinesComeBackSortedAndUnclipped) {
  const SelectorBundle bundle;
  const auto selector = Selector(bundle);
  OcrFieldCollection fields = {{"a", LineAt("LOWEST", 0, 90)}, {"b", LineAt("  TOP  ", 0, 0)},
                               {"mrz2_line1", LineAt("MIDDLE", 0, 50)}, {"d", LineAt("SAME TOP", 0, 0)}};
  selector->Postprocess(fields, {});
  // b and d share the top and keep their names' order; the line that was
  // "mrz2_line1" keeps that name and replaces the one given it.
  EXPECT_EQ(Contents(fields), (Lines{"a=LOWEST", "mrz2_line1=MIDDLE", "mrz2_line2=SAME TOP"}));

  fields = {{"x", LineAt("ONLY", 0, 0)}};
  selector->Postprocess(fields, {});
  EXPECT_TRUE(fields.empty());
}

TEST(MrzLinesSelector, TheFormatterRunsAtMostNTimesTheWindows) {
  const SelectorBundle bundle;
  const auto selector = Selector(bundle, "counter.json");
  OcrFieldCollection fields;
  for (int i = 0; i < 5; ++i) fields["l" + std::to_string(i)] = LineAt("LINE", 0, i * 30);
  counted_calls = 0;
  selector->Postprocess(fields, {});
  EXPECT_EQ(counted_calls.load(), 5 * 4);
  EXPECT_EQ(fields.size(), 5u);
}

TEST(MrzLinesSelector, AFormatterThatCannotBeLoaded) {
  const SelectorBundle bundle;
  EXPECT_NE(ErrorOf([&] { Selector(bundle, "missing.json"); }).find("Failed to load component from path \"missing.json\" : "),
            std::string::npos);
  const auto lazy = Selector(bundle, "missing.json", true);
  OcrFieldCollection fields = {{"a", LineAt("A", 0, 0)}, {"b", LineAt("B", 0, 9)}};
  EXPECT_NE(ErrorOf([&] { lazy->Postprocess(fields, {}); }).find("Failed to load component from path"),
            std::string::npos);
  EXPECT_EQ(Contents(fields), (Lines{"a=A", "b=B"}));
  EXPECT_NE(ErrorOf([&] { Make("mrz_lines_selector", R"({"output_fields": []})", bundle.Path(false)); })
                .find("node not a string"),
            std::string::npos);
  EXPECT_NE(ErrorOf([&] { Make("mrz_lines_selector", R"({"formatter": "formatter.json"})", bundle.Path(false)); })
                .find("no such child: output_fields"),
            std::string::npos);
}

std::unique_ptr<Postprocessor> Anypassport(const std::string& outputs) {
  return Make("anypassport_mrz_lines_selector", R"({"output_fields": )" + outputs + "}", {});
}

OcrFieldCollection Stack(const std::vector<std::pair<std::size_t, float>>& lines) {
  OcrFieldCollection fields;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    fields[std::string(1, char('z' - i))] = LineAt(std::string(lines[i].first, 'A'), 0, static_cast<int>(i) * 30);
    for (OcrCell& cell : fields[std::string(1, char('z' - i))].value.cells) cell.variants[0].confidence = lines[i].second;
  }
  return fields;
}

TEST(AnypassportMrzLinesSelector, LengthTestFromTheBottomThenConfidence) {
  const auto two = Anypassport(R"(["l1", "l2"])");
  const struct {
    std::vector<std::pair<std::size_t, float>> lines;
    Lines expected;
  } cases[] = {
      {{{44, 0.9f}, {44, 0.9f}, {44, 0.9f}}, {"l1=" + std::string(44, 'A'), "l2=" + std::string(44, 'A')}},
      {{{10, 0.9f}, {44, 0.9f}, {44, 0.9f}, {43, 0.9f}}, {"l1=" + std::string(44, 'A'), "l2=" + std::string(44, 'A')}},
      // No pair of 44: the best mean per cell, the short confident lines.
      {{{44, 0.5f}, {45, 0.5f}, {3, 0.9f}, {3, 0.9f}}, {"l1=AAA", "l2=AAA"}},
      // Equal means: the lower window.
      {{{2, 0.5f}, {3, 0.5f}, {4, 0.5f}}, {"l1=AAA", "l2=AAAA"}},
      // Nothing above 0: the top window.
      {{{2, 0.0f}, {3, 0.0f}, {4, 0.0f}}, {"l1=AA", "l2=AAA"}},
      {{{5, 0.1f}, {6, 0.2f}}, {"l1=AAAAA", "l2=AAAAAA"}},
      {{{5, 0.1f}}, {}},
  };
  for (const auto& c : cases) {
    OcrFieldCollection fields = Stack(c.lines);
    two->Postprocess(fields, {});
    EXPECT_EQ(Contents(fields), c.expected);
  }
  // Three lines required: only the window's first two are measured.
  OcrFieldCollection fields = Stack({{44, 0.9f}, {44, 0.9f}, {7, 0.9f}, {9, 0.9f}});
  Anypassport(R"(["l1", "l2", "l3"])")->Postprocess(fields, {});
  EXPECT_EQ(fields.at("l3").value.cells.size(), 7u);
}

TEST(AnypassportMrzLinesSelector, FewerThanTwoOutputNamesNeverReadPastTheLines) {
  OcrFieldCollection fields = Stack({{44, 0.9f}, {44, 0.5f}, {44, 0.7f}});
  Anypassport(R"(["only"])")->Postprocess(fields, {});
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields.begin()->first, "only");
  fields = Stack({{30, 0.9f}, {44, 0.5f}});
  Anypassport(R"(["only"])")->Postprocess(fields, {});
  EXPECT_EQ(fields.at("only").value.cells.size(), 30u);  // the confidence fallback
  fields = Stack({{44, 0.9f}, {44, 0.5f}});
  Anypassport("[]")->Postprocess(fields, {});
  EXPECT_TRUE(fields.empty());
}

TEST(AnypassportMrzLinesSelector, ABlankCellInAScoredWindowLeavesTheCollectionUnchanged) {
  OcrFieldCollection fields = Stack({{5, 0.9f}, {6, 0.9f}, {7, 0.9f}});
  fields.at("y").value.cells[2].variants.clear();
  EXPECT_EQ(ErrorOf([&] { Anypassport(R"(["l1", "l2"])")->Postprocess(fields, {}); }),
            "OcrCell::GetBestByConfidence: no variants");
  EXPECT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields.at("z").confidence.entries[0].class_name, "x");
}

}  // namespace
