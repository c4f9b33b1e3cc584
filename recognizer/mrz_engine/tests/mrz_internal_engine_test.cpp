// The segmenting MRZ engine with stand-in OCR engines that answer from the
// renderer's ground truth (tests/data/make_mrz_zones.py): preparation, the
// passes and their rejections, the orientation choice, the line fields and
// their quadrangles, the MRZ search's outcomes and the errors.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

#include "recognizer/mrz_engine/mrz_internal_engine.h"
#include "arch/file_loader.h"
#include "piximg/record.h"
#include "piximg/rotate.h"
#include "piximgio/image_file_io.h"

namespace {

using namespace tolvex_internal;
using qz::utils::ImageOverlaysContainer;
using qz::utils::OverlayType;

const std::filesystem::path kData = std::filesystem::path(QZ_SOURCE_DIR) / "recognizer/mrz_engine/tests/data";

struct Glyph {
  char ch;
  double x, y;
};

// An image the stand-ins know, with the characters' centres on it.
struct KnownImage {
  PixImg image{};
  std::vector<Glyph> glyphs;
  bool turned = false;
};

std::vector<KnownImage> known;  // set by each test before the engine runs

// Where the cell's pixels lie in a known image: (image index, x, y), or -1.
std::tuple<int, int, int> Locate(const PixImg& cell) {
  if (cell.width <= 0 || cell.height <= 0) return {-1, 0, 0};
  for (std::size_t k = 0; k < known.size(); ++k) {
    const PixImg& img = known[k].image;
    if (img.channels != cell.channels) continue;
    for (int y = 0; y + cell.height <= img.height; ++y)
      for (int x = 0; x + cell.width <= img.width; ++x) {
        bool same = true;
        for (int r = 0; r < cell.height && same; ++r)
          same = std::memcmp(piximg::GetLine<std::uint8_t>(img, y + r) + x * img.channels,
                             piximg::GetLine<std::uint8_t>(cell, r), static_cast<std::size_t>(cell.width) * cell.channels) == 0;
        if (same) return {static_cast<int>(k), x, y};
      }
  }
  return {-1, 0, 0};
}

// Answers the character whose centre lies in the cell, confidence 0.9.
class TruthOcr final : public qz::ocr::OcrEngine {
 public:
  TruthOcr(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "test_truth_ocr"; }
  qz::ocr::OcrCell RecognizeCell(const PixImg& cell, bool) const override {
    qz::ocr::OcrCell out;
    const auto [k, x, y] = Locate(cell);
    char best = '?';
    double best_d = 1e300;
    if (k >= 0)
      for (const Glyph& g : known[k].glyphs)
        if (g.x >= x && g.x < x + cell.width && g.y >= y && g.y < y + cell.height) {
          const double d = std::hypot(g.x - x - cell.width / 2.0, g.y - y - cell.height / 2.0);
          if (d < best_d) best_d = d, best = g.ch;
        }
    out.variants.push_back({static_cast<std::uint16_t>(best), 0.9f, 0.0f});
    out.confidence = 0.9f;
    return out;
  }
  void RecognizeString(qz::ocr::OcrString&, const PixImg&, int, int, bool, bool) const override {}
  std::unique_ptr<qz::ocr::OcrEngine> Create(const qz::yajl::Node& s, const qz::arch::FilePath& p) const override {
    return std::make_unique<TruthOcr>(s, p);
  }
};

// Scores how upside-down a cell looks: 1 for cells of a turned image.
class TurnedOcr final : public qz::ocr::OcrEngine {
 public:
  TurnedOcr(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "test_turned_ocr"; }
  qz::ocr::OcrCell RecognizeCell(const PixImg& cell, bool) const override {
    const int k = std::get<0>(Locate(cell));
    qz::ocr::OcrCell out;
    out.variants.push_back({'x', (k >= 0 && known[k].turned) ? 1.0f : 0.0f, 0.0f});
    return out;
  }
  void RecognizeString(qz::ocr::OcrString&, const PixImg&, int, int, bool, bool) const override {}
  std::unique_ptr<qz::ocr::OcrEngine> Create(const qz::yajl::Node& s, const qz::arch::FilePath& p) const override {
    return std::make_unique<TurnedOcr>(s, p);
  }
};

// A finder session that reports a fixed result.
class FixedFinder final : public qz::tplfinder::TplFinderSession {
 public:
  explicit FixedFinder(qz::tplfinder::TplFinderResult result) : result_(std::move(result)) {}
  void ProcessStreamFrame(std::shared_ptr<ImageOverlaysContainer>&, qz::tplfinder::TplFinderResult& r) override {
    r.variants = result_.variants;
  }
  void Reset() override {}

 private:
  qz::tplfinder::TplFinderResult result_;
};

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class MrzEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qz::arch::RegisterImpl<qz::ocr::OcrEngine, TruthOcr>("test_truth_ocr");
    qz::arch::RegisterImpl<qz::ocr::OcrEngine, TurnedOcr>("test_turned_ocr");
  }
  void TearDown() override {
    for (KnownImage& k : known) piximg::FreeImage(k.image);
    known.clear();
  }
  static std::string Settings() { return ReadText(kData / "engine.json"); }
  static std::string WithOrientation(const std::string& s) {
    return Replace(s, "\"ocr_engine\"",
                   "\"orientation_ocrengine\": {\"mclass\": \"OcrEngine\", \"type\": \"test_turned_ocr\", "
                   "\"settings\": {}}, \"ocr_engine\"");
  }
  static std::unique_ptr<MrzInternalEngine> Engine(const std::string& text) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("mrz_engine_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "engine.json") << text;
    auto engine = std::make_unique<MrzInternalEngine>(
        qz::arch::FilePath(new qz::arch::RootedFileLoader(dir.string()), "engine.json", {}, false, false));
    std::filesystem::remove_all(dir);
    return engine;
  }

  // The specimen zone, noised, optionally turned by 180 degrees; registered
  // with the stand-ins as an upright image and a turned one.
  static std::shared_ptr<ImageOverlaysContainer> SpecimenZone(const std::string& name, bool turn) {
    PixImg image{};
    const std::string png = (kData / ("icao_example_" + name + ".png")).string();
    EXPECT_EQ(piximgio::ReadFilePrototype(&image, png.c_str(), 0), 0);
    EXPECT_EQ(piximg::AllocImage(image, 16), 0);
    EXPECT_EQ(piximgio::LoadFile(&image, png.c_str(), 0), 0);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 6.0);
    for (int y = 0; y < image.height; ++y) {
      std::uint8_t* row = piximg::GetLine<std::uint8_t>(image, y);
      for (int x = 0; x < image.width; ++x) row[x] = static_cast<std::uint8_t>(std::clamp(row[x] + noise(rng), 0.0, 255.0));
    }
    KnownImage upright, turned;
    upright.image = image;
    std::ifstream truth(kData / ("icao_example_" + name + ".txt"));
    int line, index;
    Glyph g;
    while (truth >> line >> index >> g.ch >> g.x >> g.y) {
      upright.glyphs.push_back(g);
      turned.glyphs.push_back({g.ch, image.width - g.x, image.height - g.y});
    }
    EXPECT_EQ(piximg::ClonePrototype(turned.image, image), 0);
    EXPECT_EQ(piximg::RotateBy90<std::uint8_t>(&turned.image, &image, 2), 0);
    turned.turned = true;
    const PixImg zone_image = turn ? turned.image : upright.image;
    known.push_back(upright);
    known.push_back(turned);
    auto zone = ImageOverlaysContainer::Create();
    EXPECT_EQ(zone->AddImageOverlay<std::uint8_t>(zone_image, OverlayType::GRAYSCALE), 0);
    return zone;
  }

  static qz::fpw::PhysicalFieldMap Run(const MrzInternalEngine& engine, std::shared_ptr<ImageOverlaysContainer> zone,
                                       const std::set<std::string>& allowed, bool rotation = false) {
    auto preprocessed = ImageOverlaysContainer::Create();
    bool found = false;
    MinQuad2d quad{};
    return engine.ProcessImage(zone, preprocessed, found, quad, allowed, "mrz_zone", rotation, false, nullptr, false,
                               false);
  }
};

const std::set<std::string> kAllowed = {"mrz.mrp", "mrz.td2", "mrz.td1"};
const char* kTd3[] = {"P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<", "L898902C36UTO7408122F1204159ZE184226B<<<<<10"};
const char* kTd1[] = {"I<UTOD231458907<<<<<<<<<<<<<<<", "7408122F1204159UTO<<<<<<<<<<<6",
                      "ERIKSSON<<ANNA<MARIA<<<<<<<<<<"};

std::string Text(const qz::fpw::PhysicalField& field) {
  return qz::ocr::OcrString::GetBestString(field.GetOcrField().value);
}

// The quadrangle's bounding box holds the centres of the line's glyphs.
void ExpectQuadOnLine(const qz::fpw::FieldQuad& q, const std::vector<Glyph>& glyphs, std::size_t first,
                      std::size_t count) {
  const int x0 = std::min({q.a.x, q.b.x, q.c.x, q.d.x}), x1 = std::max({q.a.x, q.b.x, q.c.x, q.d.x});
  const int y0 = std::min({q.a.y, q.b.y, q.c.y, q.d.y}), y1 = std::max({q.a.y, q.b.y, q.c.y, q.d.y});
  for (std::size_t i = first; i < first + count; ++i) {
    EXPECT_GE(glyphs[i].x, x0);
    EXPECT_LE(glyphs[i].x, x1);
    EXPECT_GE(glyphs[i].y, y0);
    EXPECT_LE(glyphs[i].y, y1);
  }
  EXPECT_LT(y1 - y0, 40);  // one line, not the zone
}

TEST_F(MrzEngineTest, ReadsTwoLineSpecimen) {
  const auto engine = Engine(Settings());
  const auto fields = Run(*engine, SpecimenZone("td3", false), kAllowed);
  ASSERT_EQ(fields.size(), 2u);
  ASSERT_TRUE(fields.count("mrz2_line1") && fields.count("mrz2_line2"));
  for (int i = 0; i < 2; ++i) {
    const qz::fpw::PhysicalField& f = fields.at("mrz2_line" + std::to_string(i + 1));
    EXPECT_EQ(f.GetType(), 0);
    EXPECT_EQ(f.GetName(), "mrz_zone");
    ASSERT_EQ(f.GetOcrField().value.cells.size(), 44u);
    EXPECT_EQ(Text(f), kTd3[i]);
    ExpectQuadOnLine(f.GetQuadrangle(), known[0].glyphs, 44 * i, 44);
    const PixImg& line = f.GetImage()->GetLeadOverlayRef();
    const MinRect box = f.GetOcrField().value.GetBoundingRect();
    EXPECT_LE(box.x + box.width, line.width);
    EXPECT_LE(box.y + box.height, line.height);
  }
}

TEST_F(MrzEngineTest, SecondPassOnTheCentreReadsTheSameLines) {
  const auto engine = Engine(Replace(Settings(), "\"do_second_pass\": false", "\"do_second_pass\": true"));
  ASSERT_TRUE(engine->GetData().segmentation_settings.do_second_pass);
  const auto fields = Run(*engine, SpecimenZone("td3", false), kAllowed);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(Text(fields.at("mrz2_line1")), kTd3[0]);
  EXPECT_EQ(Text(fields.at("mrz2_line2")), kTd3[1]);
}

TEST_F(MrzEngineTest, ReadsThreeLineSpecimen) {
  const auto engine = Engine(Settings());
  const auto fields = Run(*engine, SpecimenZone("td1", false), kAllowed);
  ASSERT_EQ(fields.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const qz::fpw::PhysicalField& f = fields.at("mrz3_line" + std::to_string(i + 1));
    EXPECT_EQ(Text(f), kTd1[i]);
    ExpectQuadOnLine(f.GetQuadrangle(), known[0].glyphs, 30 * i, 30);
  }
}

TEST_F(MrzEngineTest, TurnedMrzIsReadThroughTheRotatedPass) {
  const auto engine = Engine(WithOrientation(Settings()));
  const auto fields = Run(*engine, SpecimenZone("td3", true), kAllowed, true);
  ASSERT_EQ(fields.size(), 2u) << (fields.count("mrz_status") ? fields.at("mrz_status").GetOcrField().attributes.at("reason") : "");
  for (int i = 0; i < 2; ++i) {
    const qz::fpw::PhysicalField& f = fields.at("mrz2_line" + std::to_string(i + 1));
    EXPECT_EQ(Text(f), kTd3[i]);
    // On the turned zone: the line lies where the turned glyphs are, and
    // corner 0 is where the line starts to read (its right end there).
    const qz::fpw::FieldQuad& q = f.GetQuadrangle();
    ExpectQuadOnLine(q, known[1].glyphs, 44 * i, 44);
    EXPECT_GT(q.a.x, q.b.x);
    EXPECT_GT(q.a.y, q.d.y);
    EXPECT_NEAR(q.a.x, known[1].glyphs[44 * i].x, 30);
  }
  // Without rotation allowed, the turned zone is read upside down.
  const auto upright_only = Run(*engine, SpecimenZone("td3", true), kAllowed, false);
  if (upright_only.count("mrz2_line1")) {
    EXPECT_NE(Text(upright_only.at("mrz2_line1")), kTd3[0]);
  }
}

std::map<std::string, std::string> Status(const qz::fpw::PhysicalFieldMap& fields) {
  EXPECT_EQ(fields.size(), 1u);
  const auto it = fields.find("mrz_status");
  if (it == fields.end()) return {};
  EXPECT_EQ(it->second.GetType(), 3);
  return it->second.GetOcrField().attributes;
}

TEST_F(MrzEngineTest, RejectionStatus) {
  // One pass, nothing to match.
  const auto engine = Engine(Settings());
  auto status = Status(Run(*engine, SpecimenZone("td3", false), {"mrz.rus.visa"}));
  EXPECT_EQ(status["reason"], "rejected at segmentation phase; ");
  EXPECT_EQ(status["countRejection"], "1");
  EXPECT_EQ(status["mrz_rotate_number"], "countRejection");

  // Two passes, both rejected by the focus threshold.
  const auto strict = Engine(WithOrientation(
      Replace(Settings(), "\"focus_threshold\": 0, \"garbage", "\"focus_threshold\": 256, \"garbage")));
  status = Status(Run(*strict, SpecimenZone("td3", false), kAllowed, true));
  EXPECT_EQ(status["reason"], "rejected by focus score threshold; rejected by focus score threshold; ");
  EXPECT_EQ(status["countRejection"], "2");
  EXPECT_EQ(status["mrz_rotate_number"], "countRejection");

  // A sanity threshold of 0 rejects every cut, however regular.
  const auto insane = Engine(Replace(Settings(), "\"segm_dev_thresh\": 0.3", "\"segm_dev_thresh\": 0.0"));
  status = Status(Run(*insane, SpecimenZone("td1", false), kAllowed));
  EXPECT_EQ(status["reason"], "rejected by rectangles sanity check; ");
}

TEST_F(MrzEngineTest, PreparationSizesAndChannels) {
  const auto engine = Engine(Settings());
  const auto prepare = [&](int width, int height, int channels) {
    PixImg image{};
    EXPECT_EQ(piximg::SetupPrototype(image, width, height, channels, TYP_UINT8), 0);
    for (int y = 0; y < height; ++y) std::memset(piximg::GetLine<std::uint8_t>(image, y), 200, width * channels);
    auto zone = ImageOverlaysContainer::Create();
    if (channels == 1)
      EXPECT_EQ(zone->AddImageOverlay<std::uint8_t>(image, OverlayType::GRAYSCALE), 0);
    else
      EXPECT_EQ(zone->AddWorkingOverlay<std::uint8_t>(image, true), 0);
    piximg::FreeImage(image);
    auto preprocessed = ImageOverlaysContainer::Create();
    bool found = true;
    MinQuad2d quad{};
    int candidates = -1;
    engine->PreprocessImage(preprocessed, zone, false, nullptr, found, quad, candidates);
    EXPECT_FALSE(found);
    if (channels != 1) return std::make_pair(preprocessed->GetWidth(), preprocessed->GetHeight());
    const PixImg& p = preprocessed->GetLeadOverlayRef();
    EXPECT_EQ(p.channels, 1);
    return std::make_pair(p.width, p.height);
  };
  EXPECT_EQ(prepare(1000, 250, 1), std::make_pair(800, 200));
  EXPECT_EQ(prepare(1001, 300, 1), std::make_pair(667, 200));
  EXPECT_EQ(prepare(1000, 250, 4).first, 800);
  try {
    prepare(100, 50, 2);
    ADD_FAILURE() << "two channels accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "MrzInternalEngine::PreprocessImage: incorrect number of channels");
  }
}

TEST_F(MrzEngineTest, SearchOutcomes) {
  const auto engine = Engine(Settings());
  auto zone = SpecimenZone("td3", false);
  const auto run = [&](std::shared_ptr<qz::tplfinder::TplFinderSession> session) {
    auto preprocessed = ImageOverlaysContainer::Create();
    bool found = false;
    MinQuad2d quad{};
    return engine->ProcessImage(zone, preprocessed, found, quad, kAllowed, "mrz_zone", false, true, session, false,
                                false);
  };
  try {
    run(nullptr);
    ADD_FAILURE() << "no session accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "perform_mrz_search is true, but ffe or session is nullptr");
  }
  const auto reject = [](const std::string& count) {
    qz::tplfinder::TplFinderResult r;
    qz::tplfinder::Template t;
    t.type.str = "mrz_reject";
    t.attributes["text_lines_candidates_count"] = count;
    r.variants.push_back({t});
    return std::make_shared<FixedFinder>(r);
  };
  auto status = Status(run(reject("3")));
  EXPECT_EQ(status["reason"], "MRZ lines were rejected: 3");
  EXPECT_TRUE(run(reject("abc")).empty());

  // A found quadrangle: the zone's MRZ rectified to the template size and
  // read there; the line quadrangles come back in zone pixels.
  const PixImg& z = known[0].image;
  qz::tplfinder::TplFinderResult r;
  qz::tplfinder::Template t;
  t.type.str = "mrz:2_lines";
  t.type.size = {2 * z.width, 2 * z.height};
  t.quad.quad = {{0, 0}, {double(z.width), 0}, {double(z.width), double(z.height)}, {0, double(z.height)}};
  r.variants.push_back({t});
  const auto fields = run(std::make_shared<FixedFinder>(r));
  ASSERT_TRUE(fields.count("mrz2_line2"));
  ExpectQuadOnLine(fields.at("mrz2_line2").GetQuadrangle(), known[0].glyphs, 44, 44);
  // Two templates in the variant: not found, nothing returned.
  r.variants.front().push_back(t);
  EXPECT_TRUE(run(std::make_shared<FixedFinder>(r)).empty());
}

TEST_F(MrzEngineTest, ZoneWithoutImage) {
  const auto engine = Engine(Settings());
  auto zone = ImageOverlaysContainer::Create();
  auto preprocessed = ImageOverlaysContainer::Create();
  bool found = false;
  MinQuad2d quad{};
  try {
    engine->ProcessImage(zone, preprocessed, found, quad, kAllowed, "z", false, false, nullptr, false, false);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "MrzInternalEngine::ProcessSnapshot failed: snapshot image is not initialized");
  }
}

}  // namespace
