// The OCR field records: construction, copies and moves, the string
// operations, cell geometry, the confidence trail and the JSON form (checked
// against a rendering made independently by data/make_ocr_field_fixtures.py).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "common/json_document.h"
#include "common/json_emitter.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "common/testing/thrown.h"

namespace {

using qz::common::testing::ThrownText;
using qz::ocr::ConfidenceEntry;
using qz::ocr::ConfidenceInfo;
using qz::ocr::OcrCell;
using qz::ocr::OcrField;
using qz::ocr::OcrFieldCollection;
using qz::ocr::OcrString;
using qz::ocr::OcrVariant;

OcrCell CellWith(std::initializer_list<std::pair<std::uint16_t, float>> variants) {
  OcrCell cell;
  for (const auto& [value, confidence] : variants) cell.variants.push_back(OcrVariant{value, confidence, 0.0f});
  return cell;
}

OcrCell CellAt(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  OcrCell cell = CellWith({{'x', 1.0f}});
  cell.quad = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  return cell;
}

std::string Text(const OcrString& string) { return OcrString::GetBestString(string); }

// The code units of each cell's variants, in stored order, as "ab|c".
std::string VariantOrder(const OcrString& string) {
  std::string out;
  for (const OcrCell& cell : string.cells) {
    if (!out.empty()) out += '|';
    for (const OcrVariant& variant : cell.variants) out += static_cast<char>(variant.value);
  }
  return out;
}

template <typename Record>
std::string Json(const Record& record) {
  std::ostringstream out;
  {
    qz::yajl::Emitter emitter(&out);
    record.Serialize(emitter);
  }
  return out.str();
}

std::vector<std::int32_t> Corners(const OcrCell& cell) {
  const auto& q = cell.quad;
  return {q.a.x, q.a.y, q.b.x, q.b.y, q.c.x, q.c.y, q.d.x, q.d.y};
}

TEST(OcrField, DefaultsAndConstructors) {
  const OcrField field;
  EXPECT_TRUE(field.value.cells.empty());
  ASSERT_EQ(field.confidence.entries.size(), 1u);
  const ConfidenceEntry& entry = field.confidence.entries[0];
  EXPECT_EQ(entry.class_name, "");
  EXPECT_EQ(entry.type_name, "");
  EXPECT_EQ(entry.self_confidence, 1.0f);
  EXPECT_EQ(entry.cumulative_confidence, 1.0f);
  EXPECT_TRUE(field.attributes.empty());
  EXPECT_TRUE(field.is_accepted);
  EXPECT_FALSE(field.is_terminal);
  EXPECT_EQ(field.aux_pointer, nullptr);

  const ConfidenceInfo trail({ConfidenceEntry("Postprocessor", "levdict", 0.5f, 0.25f)});
  const OcrField plain(OcrString("AB"), trail);
  EXPECT_EQ(Text(plain.value), "AB");
  EXPECT_EQ(plain.confidence.entries[0].type_name, "levdict");
  EXPECT_TRUE(plain.is_accepted);
  EXPECT_FALSE(plain.is_terminal);
  const OcrField flagged(OcrString("C"), trail, false, true);
  EXPECT_FALSE(flagged.is_accepted);
  EXPECT_TRUE(flagged.is_terminal);
  const OcrField attributed(OcrString("D"), trail, {{"k", "v"}}, false, true);
  EXPECT_EQ(attributed.attributes.at("k"), "v");
  EXPECT_FALSE(attributed.is_accepted);
  EXPECT_TRUE(attributed.is_terminal);
}

OcrField FullField() {
  OcrField field(OcrString("AB"), ConfidenceInfo(), {{"a", "1"}}, false, true);
  field.confidence.Append("Postprocessor", "clone", 0.5);
  field.aux_pointer = std::make_shared<int>(7);
  field.value_candidates = {OcrString("X")};
  field.value_candidate_quads = {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}};
  field.value_candidate_index = {{"eng", 0}};
  field.aux_record_strings = {{{{{1, 1}, {2, 2}, {3, 3}, {4, 4}}, OcrString("Y")}}};
  field.aux_names = {"n"};
  field.aux_flag_1 = true;
  field.aux_flag_2 = true;
  return field;
}

void ExpectSameAsFull(const OcrField& field) {
  EXPECT_EQ(Json(field), Json(FullField()));
  EXPECT_EQ(Text(field.value_candidates.at(0)), "X");
  EXPECT_EQ(field.value_candidate_quads.at(0).d.y, 8);
  EXPECT_EQ(field.value_candidate_index.at("eng"), 0);
  EXPECT_EQ(Text(field.aux_record_strings.at(0).at(0).second), "Y");
  EXPECT_EQ(field.aux_names, std::vector<std::string>{"n"});
  EXPECT_TRUE(field.aux_flag_1 && field.aux_flag_2);
}

TEST(OcrField, CopiesShareOnlyTheAuxiliaryPointer) {
  const OcrField source = FullField();
  OcrField copy(source);
  ExpectSameAsFull(copy);
  EXPECT_EQ(copy.aux_pointer, source.aux_pointer);
  copy.value.cells[0].variants[0].value = 'Z';
  EXPECT_EQ(Text(source.value), "AB");

  OcrField assigned;
  assigned = source;
  ExpectSameAsFull(assigned);
  OcrField& alias = assigned;
  assigned = alias;
  ExpectSameAsFull(assigned);
}

TEST(OcrField, MovesEmptyTheSource) {
  OcrField source = FullField();
  const std::shared_ptr<void> pointer = source.aux_pointer;
  OcrField moved(std::move(source));
  ExpectSameAsFull(moved);
  EXPECT_EQ(moved.aux_pointer, pointer);
  EXPECT_TRUE(source.value.cells.empty());
  EXPECT_TRUE(source.confidence.entries.empty());
  EXPECT_TRUE(source.attributes.empty());
  EXPECT_EQ(source.aux_pointer, nullptr);
  EXPECT_TRUE(source.value_candidates.empty() && source.value_candidate_quads.empty() &&
              source.value_candidate_index.empty() && source.aux_record_strings.empty() && source.aux_names.empty());

  OcrField assigned;
  assigned = std::move(moved);
  ExpectSameAsFull(assigned);
  EXPECT_TRUE(moved.value.cells.empty());
  EXPECT_EQ(moved.aux_pointer, nullptr);
}

TEST(OcrCell, BestByConfidenceTakesTheEarliestOfEqualMaxima) {
  const OcrCell cell = CellWith({{'a', 0.5f}, {'b', 0.9f}, {'c', 0.9f}});
  EXPECT_EQ(&cell.GetBestByConfidence(), &cell.variants[1]);
  EXPECT_EQ(ThrownText<std::runtime_error>([] { OcrCell().GetBestByConfidence(); }),
            "OcrCell::GetBestByConfidence: no variants");
}

TEST(OcrString, SortIsStableAndByDescendingConfidence) {
  OcrString string;
  string.cells = {CellWith({{'a', 0.5f}, {'b', 0.9f}, {'c', 0.9f}}), CellWith({{'x', 0.1f}, {'y', 0.2f}}), OcrCell()};
  const OcrString sorted = OcrString::SortedByConfidence(string);
  EXPECT_EQ(VariantOrder(sorted), "bca|yx|");
  EXPECT_EQ(VariantOrder(string), "abc|xy|");
  EXPECT_EQ(&OcrString::SortVariantsByConfidence(string), &string);
  EXPECT_EQ(VariantOrder(string), "bca|yx|");
}

// Against std::stable_sort on the confidences, for short and long lists
// full of ties; the best variant is the sort's first.
TEST(OcrString, SortAgreesWithAStableSort) {
  std::mt19937 rng(3);
  for (int round = 0; round < 500; ++round) {
    OcrCell cell;
    const int count = static_cast<int>(rng() % 41);
    for (int i = 0; i < count; ++i) {
      cell.variants.push_back(OcrVariant{static_cast<std::uint16_t>(i), static_cast<float>(rng() % 5) / 4.0f, 0.0f});
    }
    std::vector<OcrVariant> expected = cell.variants;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const OcrVariant& a, const OcrVariant& b) { return a.confidence > b.confidence; });
    OcrString string;
    string.cells = {cell};
    OcrString::SortVariantsByConfidence(string);
    std::string got;
    std::string want;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      got += std::to_string(string.cells[0].variants[i].value) + " ";
      want += std::to_string(expected[i].value) + " ";
    }
    ASSERT_EQ(got, want);
    if (count > 0) {
      ASSERT_EQ(cell.GetBestByConfidence().value, expected[0].value);
    }
  }
}

TEST(OcrString, NotANumberRanksLast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  OcrString string;
  string.cells = {CellWith({{'a', nan}, {'b', 0.5f}, {'c', nan}, {'d', 0.7f}}), CellWith({{'x', nan}, {'y', nan}})};
  EXPECT_EQ(string.cells[0].GetBestByConfidence().value, 'd');
  EXPECT_EQ(Text(string), "dx");
  EXPECT_EQ(VariantOrder(OcrString::SortedByConfidence(string)), "dbac|xy");
}

TEST(OcrString, BestUtf16) {
  OcrString string;
  string.cells = {CellWith({{'a', 0.5f}, {'b', 0.9f}, {'c', 0.9f}}), CellWith({{0xE9, 0.3f}})};
  EXPECT_EQ(OcrString::GetBestUtf16(string), (std::vector<std::uint16_t>{'b', 0xE9}));
  EXPECT_EQ(OcrString::GetBestString(string), "b\xC3\xA9");
  EXPECT_EQ(VariantOrder(string), std::string("abc|") + static_cast<char>(0xE9));
  string.cells.push_back(OcrCell());
  EXPECT_THROW(OcrString::GetBestUtf16(string), std::out_of_range);
  EXPECT_EQ(OcrString::GetBestUtf16(OcrString()), std::vector<std::uint16_t>{});
}

TEST(OcrString, Substr) {
  const OcrString five("01234");
  const std::size_t npos = OcrString::npos;
  const std::tuple<std::size_t, std::size_t, const char*> cases[] = {
      {2, npos, "234"}, {2, 10, "234"}, {7, 1, ""}, {5, 1, ""}, {0, 0, ""}, {1, 2, "12"}, {4, npos - 1, "4"},
  };
  for (const auto& [start, count, expected] : cases) {
    EXPECT_EQ(Text(OcrString::Substr(five, start, count)), expected) << start << " " << count;
  }
}

TEST(OcrString, ConcatAndAppend) {
  EXPECT_TRUE(OcrString::Concat(OcrString(), OcrString()).cells.empty());
  EXPECT_EQ(Text(OcrString::Concat(OcrString("ab"), OcrString("c"))), "abc");
  OcrString string("ab");
  string.cells[1].quad.c = {9, 9};
  EXPECT_EQ(&string.Append(OcrString()), &string);
  EXPECT_EQ(Text(string), "ab");
  string.Append(OcrString("c"));
  EXPECT_EQ(Text(string), "abc");
  // Appending a string to itself doubles it, cells whole.
  string.Append(string);
  EXPECT_EQ(Text(string), "abcabc");
  EXPECT_EQ(string.cells[4].quad.c.x, 9);
}

TEST(OcrString, BoundingRectangles) {
  OcrCell tilted = CellWith({{'x', 1.0f}});
  tilted.quad = {{2, 3}, {9, 1}, {10, 12}, {1, 11}};
  const MinRect cell_rect = tilted.GetBoundingRect();
  EXPECT_EQ(std::vector<std::int32_t>({cell_rect.x, cell_rect.y, cell_rect.width, cell_rect.height}),
            std::vector<std::int32_t>({1, 1, 9, 11}));

  OcrString string;
  const MinRect none = string.GetBoundingRect();
  EXPECT_EQ(std::vector<std::int32_t>({none.x, none.y, none.width, none.height}), std::vector<std::int32_t>(4, 0));
  string.cells = {CellAt(10, 5, 20, 15), tilted, CellAt(-4, 7, 30, 8)};
  const MinRect all = string.GetBoundingRect();
  EXPECT_EQ(std::vector<std::int32_t>({all.x, all.y, all.width, all.height}),
            std::vector<std::int32_t>({-4, 1, 34, 14}));
  // A span wider than int32 saturates instead of overflowing.
  string.cells = {CellAt(INT32_MIN, 0, INT32_MAX, 1)};
  EXPECT_EQ(string.GetBoundingRect().width, INT32_MAX);
}

TEST(OcrString, ShiftCellsMovesEachBoundingBox) {
  OcrString string;
  string.cells = {CellAt(2, 3, 9, 12), CellWith({{'t', 1.0f}})};
  string.cells[1].quad = {{5, 0}, {8, 2}, {6, 9}, {1, 4}};
  string.ShiftCells({100, 50});
  EXPECT_EQ(Corners(string.cells[0]), std::vector<std::int32_t>({102, 53, 109, 53, 109, 62, 102, 62}));
  EXPECT_EQ(Corners(string.cells[1]), std::vector<std::int32_t>({101, 50, 108, 50, 108, 59, 101, 59}));
  EXPECT_EQ(string.cells[0].variants[0].value, 'x');
}

TEST(OcrString, ScaleCellsScalesOriginAndSizeApart) {
  OcrString string;
  string.cells = {CellAt(3, 3, 8, 8), CellAt(-3, 4, 5, 10)};
  string.ScaleCells(0.5f, 0.5f);
  // left = trunc(1.5) = 1, width = trunc(2.5) = 2: the right edge is 3, not
  // trunc(4.0).
  EXPECT_EQ(Corners(string.cells[0]), std::vector<std::int32_t>({1, 1, 3, 1, 3, 3, 1, 3}));
  // Truncation is toward zero: trunc(-1.5) = -1.
  EXPECT_EQ(Corners(string.cells[1]), std::vector<std::int32_t>({-1, 2, 3, 2, 3, 5, -1, 5}));
  string.ScaleCells(1e30f, 1.0f);
  EXPECT_EQ(string.cells[0].quad.b.x, INT32_MAX);
}

TEST(ConfidenceInfo, CumulativeConfidenceAndAppend) {
  ConfidenceInfo trail;
  EXPECT_EQ(trail.GetCumulativeConfidence(), 1.0f);
  trail.Append("Postprocessor", "levdict", 0.5);
  trail.Append("Postprocessor", "clone", 0.1);
  ASSERT_EQ(trail.entries.size(), 3u);
  EXPECT_EQ(trail.entries[2].class_name, "Postprocessor");
  EXPECT_EQ(trail.entries[2].type_name, "clone");
  EXPECT_EQ(trail.entries[2].self_confidence, 0.1f);
  EXPECT_EQ(trail.entries[2].cumulative_confidence, static_cast<float>(0.5 * 0.1));
  EXPECT_EQ(trail.GetCumulativeConfidence(), static_cast<float>(0.5 * 0.1));
  // An empty trail is no evidence: it reads as 0.0.
  ConfidenceInfo empty(std::vector<ConfidenceEntry>{});
  EXPECT_EQ(empty.GetCumulativeConfidence(), 0.0f);
  empty.Append("Postprocessor", "dummy", 1.0);
  EXPECT_EQ(empty.entries.at(0).cumulative_confidence, 0.0f);
}

TEST(OcrFieldCollection, GetField) {
  OcrFieldCollection fields;
  fields["surname"] = OcrField(OcrString("Doe"), ConfidenceInfo());
  EXPECT_EQ(Text(fields.GetField("surname").value), "Doe");
  const OcrFieldCollection& view = fields;
  EXPECT_EQ(&view.GetField("surname"), &fields.at("surname"));
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { fields.GetField("name"); }),
            "No such field in collection: name");
  EXPECT_EQ(fields.size(), 1u);
}

TEST(OcrJson, DefaultTrailAndEmptyCell) {
  EXPECT_EQ(Json(ConfidenceInfo()),
            "{\"type\":\"qz::ocr::ConfidenceInfo\",\"entries\":[{\"type\":\"qz::ocr::ConfidenceEntry\","
            "\"class_name\":\"\",\"type_name\":\"\",\"self_confidence\":[1.0,\"0x1p+0\"],"
            "\"cumulative_confidence\":[1.0,\"0x1p+0\"]}]}");
  EXPECT_EQ(Json(OcrCell()),
            "{\"type\":\"qz::ocr::OcrCell\",\"variants\":[],\"confidence\":[0.0,\"0x0p+0\"],"
            "\"quad\":[[0,0],[0,0],[0,0],[0,0]]}");
}

std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(QZ_MODULE_DIR) + "/tests/data/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

float FloatOfBits(const qz::yajl::Node& node) {
  const auto bits = static_cast<std::uint32_t>(node.AsDouble());
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

OcrField FieldOf(const qz::yajl::Node& node) {
  OcrString value;
  const qz::yajl::Node cells = node.Child("value");
  for (std::size_t i = 0; i < cells.Length(); ++i) {
    const qz::yajl::Node in = cells.At(i);
    OcrCell cell;
    const qz::yajl::Node variants = in.Child("variants");
    for (std::size_t v = 0; v < variants.Length(); ++v) {
      const qz::yajl::Node variant = variants.At(v);
      cell.variants.push_back(OcrVariant{static_cast<std::uint16_t>(variant.At(0).AsInt()),
                                         FloatOfBits(variant.At(1)), FloatOfBits(variant.At(2))});
    }
    std::vector<int> quad;
    in.Child("quad").ToVector(quad);
    cell.quad = {{quad.at(0), quad.at(1)}, {quad.at(2), quad.at(3)}, {quad.at(4), quad.at(5)}, {quad.at(6), quad.at(7)}};
    cell.confidence = FloatOfBits(in.Child("confidence"));
    value.cells.push_back(cell);
  }
  ConfidenceInfo trail;
  if (!node.Child("trail").IsNull()) {
    trail.entries.clear();
    const qz::yajl::Node entries = node.Child("trail");
    for (std::size_t i = 0; i < entries.Length(); ++i) {
      const qz::yajl::Node entry = entries.At(i);
      trail.entries.emplace_back(entry.At(0).AsString(), entry.At(1).AsString(), FloatOfBits(entry.At(2)),
                                 FloatOfBits(entry.At(3)));
    }
  }
  std::map<std::string, std::string> attributes;
  const qz::yajl::Node pairs = node.Child("attributes");
  for (std::size_t i = 0; i < pairs.Length(); ++i) attributes[pairs.At(i).At(0).AsString()] = pairs.At(i).At(1).AsString();
  return OcrField(value, trail, attributes, node.Child("is_accepted").AsBool(), node.Child("is_terminal").AsBool());
}

// Every number, key order, flag and character of the serialised table, as
// the independent rendering gives it; a lone surrogate is written as U+FFFD.
TEST(OcrJson, SerialisedTableMatchesTheIndependentRendering) {
  const qz::yajl::Document input(ReadData("ocr_fields.input.json"), "ocr_fields.input.json");
  const qz::yajl::Node table(input);
  std::ostringstream out;
  {
    qz::yajl::Emitter emitter(&out);
    emitter.OpenArray();
    for (std::size_t i = 0; i < table.Length(); ++i) FieldOf(table.At(i)).Serialize(emitter);
    emitter.CloseArray();
  }
  EXPECT_EQ(out.str(), ReadData("ocr_fields.expected.json"));
}

}  // namespace
