// The segmenting MRZ engine's settings file and its segmentation: Doc 9303
// specimen zones rendered in OCR-B (tests/data/segmentation/make_zones.py) at
// three resolutions, noised here and brought to the 200-pixel standard
// height as the engine brings them; the settings file's errors; the line
// equalisation's repairs.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "mrz/mrz_internal_engine_data.h"
#include "mrz/mrz_segmentator.h"
#include "mrz_test_util.h"
#include "piximg/record.h"
#include "piximg/scale.h"
#include "piximgio/image_file_io.h"

namespace {

using namespace tolvex_internal;

// An OCR engine that answers nothing: the settings file needs one.
class NullOcrEngine final : public qz::ocr::OcrEngine {
 public:
  NullOcrEngine(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "test_null_ocr"; }
  qz::ocr::OcrCell RecognizeCell(const PixImg&, bool) const override { return {}; }
  void RecognizeString(qz::ocr::OcrString&, const PixImg&, int, int, bool, bool) const override {}
  std::unique_ptr<qz::ocr::OcrEngine> Create(const qz::yajl::Node& s, const qz::arch::FilePath& p) const override {
    return std::make_unique<NullOcrEngine>(s, p);
  }
};

const std::filesystem::path kData = std::filesystem::path(QZ_SOURCE_DIR) / "mrz/tests/data/segmentation";

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SegmentationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qz::arch::RegisterImpl<qz::ocr::OcrEngine, NullOcrEngine>("test_null_ocr");
  }
  // Engine data from the test settings with `edit` applied to the text.
  static std::unique_ptr<MrzInternalEngineData> Data(const std::string& text) {
    qz::ocr::testing::TempBundle bundle("mrz_segm_data");
    bundle.Write("engine.json", text);
    return std::make_unique<MrzInternalEngineData>(bundle.Path("engine.json"));
  }
  static std::string Settings() { return ReadText(kData / "engine.json"); }
  static std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
  static std::string ErrorOf(const std::string& text) {
    try {
      Data(text);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(SegmentationTest, SettingsFileReadsEverySection) {
  const auto data = Data(Settings());
  ASSERT_EQ(data->subtype_settings.size(), 3u);
  const MrzSubtypeSettings& td1 = data->subtype_settings.at(TD_1);
  EXPECT_EQ(td1.type, TD_1);
  EXPECT_EQ(td1.lines_count, 3);
  EXPECT_EQ(td1.line_length, 30);
  EXPECT_EQ(td1.standard_height, 200);
  const MrzSegmentationSettings& s = data->segmentation_settings;
  EXPECT_EQ(s.step, 50);
  EXPECT_DOUBLE_EQ(s.sp_twolined_margin, 0.03);
  EXPECT_DOUBLE_EQ(s.sp_threelined_margin, 0.0);
  ASSERT_EQ(s.doc_types.size(), 3u);
  EXPECT_EQ(s.doc_types[2].type, TD_1);
  EXPECT_EQ(s.doc_types[2].nGaps, 31);
  EXPECT_EQ(s.doc_types[0].lambda1, 0.1f);
  EXPECT_TRUE(data->rejection_settings.garbage_filtering_enabled);
  EXPECT_EQ(data->rejection_settings.field_reject_threshold.at("mrz2_line1"), 0.5);
  ASSERT_NE(data->ocr_engine, nullptr);
  EXPECT_EQ(data->ocr_engine->GetName(), "test_null_ocr");
  EXPECT_EQ(data->orientation_ocrengine, nullptr);

  const auto margins = Data(Replace(Replace(Settings(), "\"do_second_pass\": false", "\"do_second_pass\": true, "
                                            "\"sp_twolined_margin\": 0.05, \"sp_threelined_margin\": 0.02"),
                                    "\"ocr_engine\"", "\"orientation_ocrengine\": {\"mclass\": \"OcrEngine\", "
                                    "\"type\": \"test_null_ocr\", \"settings\": {}}, \"ocr_engine\""));
  EXPECT_TRUE(margins->segmentation_settings.do_second_pass);
  EXPECT_DOUBLE_EQ(margins->segmentation_settings.sp_twolined_margin, 0.05);
  EXPECT_DOUBLE_EQ(margins->segmentation_settings.sp_threelined_margin, 0.02);
  EXPECT_NE(margins->orientation_ocrengine, nullptr);

  // Empty subtypes and document types still build.
  const auto empty = Data(Replace(Replace(Settings(), "\"doc_types\": [", "\"doc_types\": [], \"x\": ["),
                                  "\"supported_docsubtypes\": {", "\"supported_docsubtypes\": {}, \"y\": {"));
  EXPECT_TRUE(empty->subtype_settings.empty());
  EXPECT_TRUE(empty->segmentation_settings.doc_types.empty());
}

TEST_F(SegmentationTest, SettingsFileErrors) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  const std::string fn = "tolvex_internal::MrzInternalEngineData::MrzInternalEngineData(const qz::arch::FilePath&)";
  const auto failed = [&](const std::string& call) {
    return "Call of [" + call + "] from [" + fn + ":";
  };
  const Case cases[] = {
      {"missing section", Replace(Settings(), "\"segmentation_settings\"", "\"segmentation\""),
       "failed to load engine.json: segmentation_settings"},
      {"missing subtypes", Replace(Settings(), "\"supported_docsubtypes\"", "\"subtypes\""),
       "failed to load engine.json: supported_docsubtypes"},
      {"missing rejection", Replace(Settings(), "\"rejection_settings\"", "\"rejection\""),
       "failed to load engine.json: rejection_settings"},
      {"missing image check", Replace(Settings(), "\"image_check_settings\"", "\"image_check\""),
       "failed to load engine.json: image_check_settings"},
      {"missing engine", Replace(Settings(), "\"ocr_engine\"", "\"ocr\""), "failed to load engine.json: ocr_engine"},
      {"lower-case subtype", Replace(Settings(), "\"TD_1\": {", "\"td_1\": {"),
       failed("new_subtype_settings.Configure(subtypes_node[subtype_str], subtype_str)")},
      {"missing doc_types", Replace(Settings(), "\"doc_types\"", "\"types\""),
       failed("segmentation_settings.Configure(config[\"segmentation_settings\"])")},
      {"mistyped rejection", Replace(Settings(), "\"garbage_filtering_enabled\": true", "\"garbage_filtering_enabled\": 3"),
       failed("rejection_settings.Configure(config[\"rejection_settings\"])")},
      {"missing threshold", Replace(Settings(), "\"intensity_threshold\"", "\"intensity\""),
       failed("image_check_settings.Configure(config[\"image_check_settings\"])")},
  };
  for (const Case& c : cases) {
    const std::string error = ErrorOf(c.text);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    if (c.error.rfind("Call of", 0) == 0) {
      EXPECT_NE(error.find("failed with error BAD_ARGS"), std::string::npos) << error;
    }
  }
}

TEST_F(SegmentationTest, SettingsTheSegmentationCannotUseAreRefusedAtConstruction) {
  const auto bad = Data(Replace(Settings(), "\"nGaps\": 31", "\"nGaps\": 1"));
  EXPECT_THROW(MrzSegmentator{*bad}, std::runtime_error);
  const auto zero_step = Data(Replace(Settings(), "\"step\": 50", "\"step\": 0"));
  EXPECT_THROW(MrzSegmentator{*zero_step}, std::runtime_error);
  const auto no_gap = Data(Replace(Settings(), "\"gapLine\": 13", "\"gapLine\": 0"));
  EXPECT_THROW(MrzSegmentator{*no_gap}, std::runtime_error);
}

// ---- segmentation of rendered zones -------------------------------------------

struct Glyph {
  int line;
  char ch;
  double x, y;
};

struct Zone {
  piximg::ImageGuard image;  // at the standard height
  std::vector<Glyph> glyphs;  // centres in the standard image
};

// The zone, noised with the seed and scaled to height 200 as the engine
// prepares a zone it did not search.
void LoadZone(const std::string& name, unsigned seed, Zone& zone) {
  piximg::ImageGuard native;
  const std::string png = (kData / (name + ".png")).string();
  ASSERT_EQ(piximgio::ReadFilePrototype(&native.get(), png.c_str(), 0), 0);
  ASSERT_EQ(piximg::AllocImage(native.get(), 16), 0);
  ASSERT_EQ(piximgio::LoadFile(&native.get(), png.c_str(), 0), 0);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 8.0);
  for (int y = 0; y < native->height; ++y) {
    std::uint8_t* row = piximg::GetLine<std::uint8_t>(native.get(), y);
    for (int x = 0; x < native->width; ++x) row[x] = static_cast<std::uint8_t>(std::clamp(row[x] + noise(rng), 0.0, 255.0));
  }
  const int height = 200;
  const int width = static_cast<int>(native->width * 200.0 / native->height + 0.5);
  ASSERT_EQ(piximg::CloneResizedPrototype(zone.image.get(), native.get(), width, height), 0);
  ASSERT_EQ((piximg::Scale<std::uint8_t, QO_PIXEL>(zone.image.get(), native.get())), 0);
  std::ifstream truth(kData / (name + ".txt"));
  Glyph g;
  int index;
  while (truth >> g.line >> index >> g.ch >> g.x >> g.y) {
    g.x *= static_cast<double>(width) / native->width;
    g.y *= static_cast<double>(height) / native->height;
    zone.glyphs.push_back(g);
  }
  ASSERT_FALSE(zone.glyphs.empty());
}

bool Inside(const MinRect& r, double x, double y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

const std::set<std::string> kAllowed = {"mrz.mrp", "mrz.td2", "mrz.td1"};

struct ZoneCase {
  const char* name;
  int doc_type_index;
  int lines;
  int chars;
};

class RenderedZoneTest : public SegmentationTest, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(RenderedZoneTest, LinesAndCellsMatchTheRenderedGlyphs) {
  const ZoneCase& c = GetParam();
  const auto data = Data(Settings());
  const MrzSegmentator segmentator(*data);
  for (unsigned seed : {1u, 2u}) {
    Zone zone;
    LoadZone(c.name, seed, zone);
    MrzSegmentationResult result;
    ASSERT_EQ(segmentator.Segmentation(zone.image.get(), result, kAllowed), 0);
    ASSERT_TRUE(result.found) << c.name;
    EXPECT_EQ(result.doc_type_index, c.doc_type_index);
    EXPECT_EQ(result.line_count, c.lines);
    EXPECT_EQ(result.char_count, c.chars);
    ASSERT_EQ(segmentator.EqualizeSegmentedLines(result), 0);
    ASSERT_EQ(static_cast<int>(result.char_rects.size()), c.lines);
    for (int l = 0; l < c.lines; ++l) EXPECT_EQ(static_cast<int>(result.char_rects[l].size()), c.chars) << "line " << l;
    int index = 0;
    for (const Glyph& g : zone.glyphs) {
      const int position = index++ % c.chars;
      int holders = 0;
      for (const auto& line : result.char_rects)
        for (const MinRect& r : line) holders += Inside(r, g.x, g.y);
      EXPECT_EQ(holders, 1) << c.name << " glyph " << g.ch << " at " << g.x << "," << g.y;
      if (g.line < static_cast<int>(result.char_rects.size()) &&
          position < static_cast<int>(result.char_rects[g.line].size())) {
        const MinRect& r = result.char_rects[g.line][position];
        EXPECT_TRUE(Inside(r, g.x, g.y)) << c.name << " line " << g.line << " position " << position << " cell "
                                        << r.x << "," << r.y << " " << r.width << "x" << r.height << " glyph "
                                        << g.x << "," << g.y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Specimens, RenderedZoneTest,
                         ::testing::Values(ZoneCase{"td3_150", 0, 2, 44}, ZoneCase{"td3_200", 0, 2, 44},
                                           ZoneCase{"td3_300", 0, 2, 44}, ZoneCase{"td2_150", 1, 2, 36},
                                           ZoneCase{"td2_200", 1, 2, 36}, ZoneCase{"td2_300", 1, 2, 36},
                                           ZoneCase{"td1_150", 2, 3, 30}, ZoneCase{"td1_200", 2, 3, 30},
                                           ZoneCase{"td1_300", 2, 3, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SegmentationTest, RefusalsAndReturnCodes) {
  const auto data = Data(Settings());
  const MrzSegmentator segmentator(*data);
  Zone zone;
  LoadZone("td3_200", 3, zone);

  // A three-channel image: -1 and the result untouched.
  piximg::ImageGuard rgb;
  ASSERT_EQ(piximg::SetupPrototype(rgb.get(), 40, 20, 3, TYP_UINT8), 0);
  MrzSegmentationResult untouched;
  untouched.found = true;
  untouched.line_count = 7;
  EXPECT_EQ(segmentator.Segmentation(rgb.get(), untouched, kAllowed), -1);
  EXPECT_TRUE(untouched.found);
  EXPECT_EQ(untouched.line_count, 7);

  // Allowed types that match nothing: 0 and nothing found.
  MrzSegmentationResult none;
  none.found = true;
  EXPECT_EQ(segmentator.Segmentation(zone.image.get(), none, {"mrz.rus.visa"}), 0);
  EXPECT_FALSE(none.found);

  // Only TD1 allowed on a TD3 zone: refused.
  MrzSegmentationResult refused;
  EXPECT_EQ(segmentator.Segmentation(zone.image.get(), refused, {"mrz.td1"}), 0);
  EXPECT_FALSE(refused.found);

  // An empty document-type list: -7.
  const auto empty = Data(Replace(Settings(), "\"doc_types\": [", "\"doc_types\": [], \"x\": ["));
  const MrzSegmentator no_types(*empty);
  MrzSegmentationResult r;
  EXPECT_EQ(no_types.Segmentation(zone.image.get(), r, kAllowed), -7);

  // An image too small for any type refuses them without reading outside it.
  piximg::ImageGuard tiny;
  ASSERT_EQ(piximg::SetupPrototype(tiny.get(), 9, 9, 1, TYP_UINT8), 0);
  std::fill_n(piximg::GetLine<std::uint8_t>(tiny.get(), 0), 0, 0);
  for (int y = 0; y < 9; ++y) std::fill_n(piximg::GetLine<std::uint8_t>(tiny.get(), y), 9, 128);
  MrzSegmentationResult small;
  EXPECT_EQ(segmentator.Segmentation(tiny.get(), small, kAllowed), 0);
  EXPECT_FALSE(small.found);
}

// ---- line equalisation ------------------------------------------------------------

std::vector<MinRect> Row(int count, int y, int x0 = 10, int pitch = 20, int width = 18) {
  std::vector<MinRect> cells;
  for (int i = 0; i < count; ++i) cells.push_back({x0 + i * pitch, y, width, 40});
  return cells;
}

MrzSegmentationResult TwoLines(std::vector<MinRect> a, std::vector<MinRect> b, int chars) {
  MrzSegmentationResult r;
  r.found = true;
  r.line_count = 2;
  r.char_count = chars;
  r.char_rects = {std::move(a), std::move(b)};
  return r;
}

TEST_F(SegmentationTest, EqualisationLeavesWhatItNeedNotRepair) {
  const auto data = Data(Settings());
  const MrzSegmentator s(*data);
  MrzSegmentationResult not_found = TwoLines(Row(3, 0), Row(5, 50), 44);
  not_found.found = false;
  EXPECT_EQ(s.EqualizeSegmentedLines(not_found), 0);
  EXPECT_EQ(not_found.char_rects[1].size(), 5u);
  MrzSegmentationResult three = TwoLines(Row(3, 0), Row(5, 50), 30);
  three.line_count = 3;
  EXPECT_EQ(s.EqualizeSegmentedLines(three), 0);
  EXPECT_EQ(three.char_rects[1].size(), 5u);
  MrzSegmentationResult one = TwoLines(Row(3, 0), Row(3, 50), 44);
  one.line_count = 1;
  EXPECT_EQ(s.EqualizeSegmentedLines(one), -1);
  // Short 44-character lines: split candidates that would reach before the
  // line's start are skipped.
  std::vector<MinRect> wide = {{0, 0, 18, 40}, {20, 0, 36, 40}, {56, 0, 36, 40}, {92, 0, 18, 40}};
  MrzSegmentationResult shortl = TwoLines(wide, Row(4, 50), 44);
  EXPECT_EQ(s.EqualizeSegmentedLines(shortl), 0);
}

TEST_F(SegmentationTest, EqualisationSplitsAWidePairAndDropsASpuriousCell) {
  const auto data = Data(Settings());
  const MrzSegmentator s(*data);
  // Line 1 is right; line 0 starts with a spurious cell, then cuts characters
  // 0-2 as two wide cells.
  const std::vector<MinRect> ref = Row(44, 60);
  std::vector<MinRect> bad = {{-12, 0, 14, 40}, {10, 0, 30, 40}, {40, 0, 30, 40}};
  for (int i = 3; i < 44; ++i) bad.push_back({10 + i * 20, 0, 18, 40});
  ASSERT_EQ(bad.size(), 44u);
  MrzSegmentationResult r = TwoLines(bad, ref, 44);
  ASSERT_EQ(s.EqualizeSegmentedLines(r), 0);
  ASSERT_EQ(r.char_rects[0].size(), 44u);
  ASSERT_EQ(r.char_rects[1].size(), 44u);
  EXPECT_EQ(r.char_rects[0][0].x, 10);  // the split's first third
  EXPECT_EQ(r.char_rects[0][0].width, 20);
  EXPECT_EQ(r.char_rects[0][1].x, 30);
  EXPECT_EQ(r.char_rects[0][2].x, 50);
  EXPECT_EQ(r.char_rects[0][3].x, 70);
}

TEST_F(SegmentationTest, EqualisationMergesHalvesOrCutsTheLongerLine) {
  const auto data = Data(Settings());
  const MrzSegmentator s(*data);
  // 36 characters, line 1 cuts character 10 as two narrow halves.
  std::vector<MinRect> halves = Row(36, 60);
  halves[10] = {210, 60, 9, 40};
  halves.insert(halves.begin() + 11, MinRect{219, 60, 9, 40});
  MrzSegmentationResult merged = TwoLines(Row(36, 0), halves, 36);
  ASSERT_EQ(s.EqualizeSegmentedLines(merged), 0);
  ASSERT_EQ(merged.char_rects[1].size(), 36u);
  EXPECT_EQ(merged.char_rects[1][10].x, 212);
  EXPECT_EQ(merged.char_rects[1][10].width, 14);
  EXPECT_EQ(merged.char_rects[1][11].x, 230);

  // 30 characters with a spurious cell at the left of line 0: the window
  // closest to line 1 is kept.
  std::vector<MinRect> extra = Row(30, 0);
  extra.insert(extra.begin(), MinRect{-10, 0, 18, 40});
  MrzSegmentationResult cut = TwoLines(extra, Row(30, 60), 30);
  ASSERT_EQ(s.EqualizeSegmentedLines(cut), 0);
  ASSERT_EQ(cut.char_rects[0].size(), 30u);
  EXPECT_EQ(cut.char_rects[0][0].x, 10);
}

}  // namespace
