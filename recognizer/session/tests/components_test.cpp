#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "common/json_document.h"
#include "recognizer/session/barcode_payment_postprocessor.h"
#include "recognizer/session/barcode_rejector.h"
#include "recognizer/session/jpn_insurer_segmentator.h"
#include "recognizer/session/recognizer_components.h"
#include "recognizer/session/static_tables.h"
#include "recognizer/session/tests/test_support.h"

namespace tolvex_internal::testing {
namespace {

// A common segmentator that answers the cells its settings list, each
// [x, y, width, height, code].
class ScriptedSegmentator : public qz::linesgm::LineSegmentator {
 public:
  ScriptedSegmentator(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
    const qz::yajl::Node cells = settings.Child("cells");
    for (std::size_t i = 0; i < cells.Length(); ++i) {
      std::vector<int> v;
      cells.At(i).ToVector(v);
      qz::ocr::OcrCell cell;
      cell.quad = {{v[0], v[1]}, {v[0] + v[2], v[1]}, {v[0] + v[2], v[1] + v[3]}, {v[0], v[1] + v[3]}};
      if (v[4] != 0) cell.variants = {{static_cast<std::uint16_t>(v[4]), 0.9f, 1.0f}};
      cells_.push_back(cell);
    }
  }
  std::string GetName() const override { return "scripted"; }
  void Process(qz::ocr::OcrString& result, qz::ocr::ConfidenceInfo& confidence, const PixImg&,
               const qz::linesgm::FontParameters*, const qz::linesgm::BaseLines*, const std::string&, bool,
               const std::vector<std::uint16_t>&) const override {
    result.cells = cells_;
    confidence.entries = {{"LineSegmentator", "scripted", 0.75f, 0.75f}};
  }
  void Process(std::vector<qz::ocr::OcrString>&, qz::ocr::ConfidenceInfo&, const PixImg&,
               const qz::linesgm::FontParameters*, const qz::linesgm::BaseLines*, const std::string&, bool,
               const std::vector<std::uint16_t>&) const override {}
  std::unique_ptr<qz::linesgm::LineSegmentator> Create(const qz::yajl::Node& settings,
                                                       const qz::arch::FilePath& path) const override {
    return std::make_unique<ScriptedSegmentator>(settings, path);
  }

 private:
  std::vector<qz::ocr::OcrCell> cells_;
};

std::unique_ptr<qz::linesgm::LineSegmentator> Insurer(const std::string& cells) {
  RegisterAll();
  qz::arch::RegisterImpl<qz::linesgm::LineSegmentator, ScriptedSegmentator>("scripted");
  const qz::yajl::Document document(
      R"({"mclass": "LineSegmentator", "type": "jpn_insurer", "settings": {"common_linesgm": )"
      R"({"mclass": "LineSegmentator", "type": "scripted", "settings": {"cells": )" + cells + "}}}}",
      "insurer.json");
  return qz::linesgm::LineSegmentator::CreateFromConfig(qz::yajl::Node(document), qz::arch::FilePath());
}

MinRect Box(const qz::ocr::OcrCell& cell) { return cell.GetBoundingRect(); }

TEST(JpnInsurerSegmentator, EightCellsBetweenTheFirstAndLastDigitShapedCells) {
  // A separator and a square cell around the digits; the worked layout.
  const auto segmentator =
      Insurer(R"([[0, 0, 10, 20, 49], [30, 2, 10, 20, 45], [50, 0, 10, 10, 50], [110, 7, 12, 18, 51],
                  [130, 0, 0, 20, 52]])");
  EXPECT_EQ(segmentator->GetName(), "jpn_insurer");
  qz::ocr::OcrString result;
  qz::ocr::ConfidenceInfo confidence;
  segmentator->Process(result, confidence, PixImg{}, nullptr, nullptr, "", false, {});
  ASSERT_EQ(result.cells.size(), 8u);
  const MinRect expected[8] = {{0, 0, 10, 20},  {15, 1, 12, 20}, {31, 2, 12, 20}, {47, 3, 12, 20},
                               {62, 4, 12, 20}, {78, 5, 12, 20}, {94, 6, 12, 20}, {110, 7, 12, 18}};
  for (int k = 0; k < 8; ++k) {
    const MinRect box = Box(result.cells[k]);
    EXPECT_EQ(std::vector<int>({box.x, box.y, box.width, box.height}),
              std::vector<int>({expected[k].x, expected[k].y, expected[k].width, expected[k].height}))
        << k;
    ASSERT_EQ(result.cells[k].variants.size(), 1u);
    EXPECT_EQ(result.cells[k].variants[0].value, u'~');
    EXPECT_EQ(result.cells[k].variants[0].confidence, 0.0f);
    EXPECT_EQ(result.cells[k].confidence, 1.0f);
  }
  // The common segmentator's confidence replaces the caller's.
  ASSERT_EQ(confidence.entries.size(), 1u);
  EXPECT_EQ(confidence.entries[0].type_name, "scripted");
}

TEST(JpnInsurerSegmentator, LayoutsThatDoNotFitFailSoftly) {
  const struct {
    const char* what;
    const char* cells;
  } cases[] = {
      {"one digit-shaped cell", R"([[0, 0, 10, 20, 49], [50, 0, 10, 10, 50]])"},
      {"left edges 70 apart, 10 wide", R"([[0, 0, 10, 20, 49], [70, 0, 10, 20, 50]])"},
      {"no cells", "[]"},
      {"separators only", R"([[0, 0, 10, 20, 45], [90, 0, 10, 20, 32], [200, 0, 10, 20, 46]])"},
  };
  for (const auto& c : cases) {
    const auto segmentator = Insurer(c.cells);
    qz::ocr::OcrString result(std::string("stale"));
    qz::ocr::ConfidenceInfo confidence;  // one entry of 1.0
    segmentator->Process(result, confidence, PixImg{}, nullptr, nullptr, "", false, {});
    EXPECT_TRUE(result.cells.empty()) << c.what;
    ASSERT_EQ(confidence.entries.size(), 2u) << c.what;
    EXPECT_EQ(confidence.entries[1].class_name, "LineSegmentator");
    EXPECT_EQ(confidence.entries[1].type_name, "jpn_insurer");
    EXPECT_EQ(confidence.entries[1].self_confidence, 0.0f);
    EXPECT_EQ(confidence.entries[1].cumulative_confidence, 0.0f);
  }
  // 80 apart fits, and the list form appends one string per call.
  const auto segmentator = Insurer(R"([[0, 0, 10, 20, 49], [80, 0, 10, 20, 50]])");
  std::vector<qz::ocr::OcrString> results(1);
  qz::ocr::ConfidenceInfo confidence;
  segmentator->Process(results, confidence, PixImg{}, nullptr, nullptr, "", false, {});
  const auto failing = Insurer(R"([[0, 0, 10, 20, 49]])");
  failing->Process(results, confidence, PixImg{}, nullptr, nullptr, "", false, {});
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1].cells.size(), 8u);
  EXPECT_TRUE(results[2].cells.empty());
}

TEST(JpnInsurerSegmentator, FromAComponentFile) {
  Insurer("[]");  // registers the scripted segmentator
  for (const Bundle& bundle : {Bundle::Folder(), Bundle::Zip()}) {
    const auto segmentator = JpnInsurerSegmentator::CreateFromFile(bundle.Path("segmentation/insurer.json", false));
    qz::ocr::OcrString result;
    qz::ocr::ConfidenceInfo confidence;
    segmentator->Process(result, confidence, PixImg{}, nullptr, nullptr, "", false, {});
    EXPECT_EQ(result.cells.size(), 8u);
  }
}

TEST(JpnInsurerSegmentator, TheCommonSegmentatorIsRequired) {
  RegisterAll();
  const qz::yajl::Document document(R"({"mclass": "LineSegmentator", "type": "jpn_insurer", "settings": {}})", "x");
  EXPECT_NE(ErrorOf([&] { qz::linesgm::LineSegmentator::CreateFromConfig(qz::yajl::Node(document), {}); }),
            "<no exception>");
}

TEST(RecognizerComponents, KeysAreRegisteredOnceAndCreatedByKey) {
  RegisterAll();
  EXPECT_EQ(GetRecognizerComponentKeys(),
            (std::vector<std::string>{"jpn_insurer", "barcode_payment", "barcodes", "tolvex_engine"}));
  const qz::yajl::Document settings(R"({"threshold_1D": 40, "threshold_2D": 60})", "rejector");
  auto rejector = qz::arch::CreateRegistered<qz::ocr::Rejector>("barcodes", qz::yajl::Node(settings), {});
  const auto* barcodes = dynamic_cast<const BarcodeRejector*>(rejector.get());
  ASSERT_NE(barcodes, nullptr);
  EXPECT_EQ(barcodes->GetThreshold1D(), 40);
  EXPECT_EQ(barcodes->GetThreshold2D(), 60);
  // A second registration of the key keeps the first token.
  const auto* token = qz::arch::GetRegistry<qz::ocr::Rejector>().Find("barcodes");
  ASSERT_NE(token, nullptr);
  RegisterRecognizerComponents();
  EXPECT_EQ(qz::arch::GetRegistry<qz::ocr::Rejector>().Find("barcodes"), token);

  const struct {
    const char* settings;
    const char* message;
  } cases[] = {
      {R"({"threshold_1D": 40})", "BarcodeRejector: no threshold_2D parameter in the config"},
      {"{}", "BarcodeRejector: no threshold_2D parameter in the config"},
      {R"({"threshold_2D": 40})", "BarcodeRejector: no threshold_1D parameter in the config"},
  };
  for (const auto& c : cases) {
    const qz::yajl::Document bad(c.settings, "rejector");
    EXPECT_EQ(ErrorOf([&] { qz::arch::CreateRegistered<qz::ocr::Rejector>("barcodes", qz::yajl::Node(bad), {}); }),
              c.message);
  }
  qz::ocr::OcrField field;
  EXPECT_EQ(ErrorOf([&] { rejector->Reject(field); }), "Rejector barcodes: judging fields is not available");
}

TEST(BarcodePaymentPostprocessor, EveryInstanceHoldsTheSameTables) {
  RegisterAll();
  const qz::yajl::Document one("{}", "a"), two(R"({"anything": [1, 2]})", "b");
  auto first = qz::arch::CreateRegistered<qz::ocr::Postprocessor>("barcode_payment", qz::yajl::Node(one), {});
  auto second = qz::arch::CreateRegistered<qz::ocr::Postprocessor>("barcode_payment", qz::yajl::Node(two), {});
  const auto& a = dynamic_cast<const qz::ocr::BarcodePaymentPostprocessor&>(*first);
  const auto& b = dynamic_cast<const qz::ocr::BarcodePaymentPostprocessor&>(*second);
  EXPECT_EQ(a.GetMaxDetailLengths(), b.GetMaxDetailLengths());
  EXPECT_EQ(a.GetRequiredDetails(), b.GetRequiredDetails());
  EXPECT_EQ(a.GetName(), "barcode_payment");
  const std::map<std::string, std::size_t> lengths = {
      {"Name", 160},    {"PersonalAcc", 20}, {"BankName", 45},   {"BIC", 9},          {"CorrespAcc", 20},
      {"Sum", 18},      {"Purpose", 210},    {"PayeeINN", 12},   {"PayerINN", 12},    {"DrawerStatus", 2},
      {"KPP", 9},       {"CBC", 20},         {"OKTMO", 11},      {"PaytReason", 2},   {"TaxPeriod", 10},
      {"DocNo", 15},    {"DocDate", 10},     {"TaxPaytKind", 2}};
  EXPECT_EQ(a.GetMaxDetailLengths(), lengths);
  EXPECT_EQ(a.GetMaxDetailLengths().count("LastName"), 0u);
  EXPECT_EQ(a.GetRequiredDetails(), (std::vector<std::string>{"Name", "PersonalAcc", "BankName", "BIC", "CorrespAcc"}));
  qz::ocr::OcrFieldCollection fields;
  fields["payload"];
  EXPECT_EQ(ErrorOf([&] { a.Postprocess(fields, {}); }),
            "Postprocessor barcode_payment: payload reading is not available");
  EXPECT_EQ(fields.size(), 1u);
}

TEST(StaticTables, KppCodes) {
  const std::vector<std::string>& codes = KppTwoDigitCodes();
  EXPECT_EQ(codes.size(), 55u);
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
  std::vector<std::string> absent;
  for (int n = 0; n < 100; ++n) {
    const std::string code = (n < 10 ? "0" : "") + std::to_string(n);
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) absent.push_back(code);
  }
  const std::vector<std::string> expected_absent = {
      "00", "09", "11", "13", "15", "20", "21", "22", "23", "24", "25", "38", "39", "46", "47", "48",
      "54", "55", "56", "57", "58", "59", "64", "65", "66", "67", "68", "69", "77", "78", "79", "85",
      "86", "88", "89", "90", "91", "92", "93", "94", "95", "96", "97", "98", "99"};
  EXPECT_EQ(absent, expected_absent);
}

TEST(StaticTables, LatinToCyrillicMap) {
  EXPECT_EQ(LatinToCyrillicMap().size(), 33u);
  for (char letter = 'A'; letter <= 'Z'; ++letter) EXPECT_TRUE(IsLatinToCyrillicKey(letter)) << letter;
  for (const char digit : std::string("0123456789")) {
    EXPECT_EQ(IsLatinToCyrillicKey(digit), std::string("2346789").find(digit) != std::string::npos) << digit;
  }
  EXPECT_EQ(TranslateLatinToCyrillic(u'2'), u'\u0401');
  EXPECT_EQ(TranslateLatinToCyrillic(u'Q'), u'\u0419');
  EXPECT_EQ(TranslateLatinToCyrillic(u'C'), u'\u0426');
  EXPECT_EQ(TranslateLatinToCyrillic(u'8'), u'\u042F');
  for (const std::uint16_t same : {u'1', u'5', u'0', u'a', u'\u0410'}) EXPECT_EQ(TranslateLatinToCyrillic(same), same);
  // Every value is a distinct Cyrillic capital.
  std::set<std::uint16_t> values;
  for (const auto& [key, value] : LatinToCyrillicMap()) {
    EXPECT_TRUE(value == 0x0401 || (value >= 0x0410 && value <= 0x042F)) << key;
    values.insert(value);
  }
  EXPECT_EQ(values.size(), 33u);
}

TEST(StaticTables, BarcodeInterpreterConstants) {
  const WifiPayloadConstants& wifi = GetWifiPayloadConstants();
  EXPECT_EQ(wifi.prefix, "WIFI:");
  ASSERT_EQ(wifi.keys.size(), 8u);
  EXPECT_EQ(wifi.keys.front(), (std::pair<std::string, std::string>{"Authentication type", "T"}));
  std::vector<std::string> long_keys;
  for (const auto& [field, key] : wifi.keys) {
    if (key.size() > 1) long_keys.push_back(key);
  }
  EXPECT_EQ(long_keys, std::vector<std::string>{"PH2"});
  EXPECT_EQ(GetPhonePayloadConstants().schemes, (std::vector<std::string>{"tel", "fax", "modem"}));
  EXPECT_EQ(GetSmsPayloadConstants().separators, (std::vector<char>{'?', ';', '&'}));
  EXPECT_EQ(GetSmsPayloadConstants().schemes,
            (std::vector<std::string>{"sms", "facetime", "facetime-audio", "smsto"}));
  EXPECT_EQ(GetUrlPayloadConstants().prefixes, (std::vector<std::string>{"http://", "https://"}));
  EXPECT_EQ(GetUrlPayloadConstants().log_channel, "bar::interpreter::url");
}

}  // namespace
}  // namespace tolvex_internal::testing
