// The "common" and "test" field integrators over the real string integrators
// and rejector: frame weights by criterion (through a recording string
// integrator), their errors, the stability test against a float32 Python model
// of its distances and threshold rule, and the modelling log.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/focus_score.h"
#include "common/string_utils.h"
#include "fi_test_util.h"
#include "ocr/field_integration/test_field_integrator.h"
#include "piximg/record.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;
namespace fs = std::filesystem;

constexpr char kRejector[] =
    R"("weighting_rejector": {"mclass": "Rejector", "type": "common", "settings": {"cumulative_confidence_threshold": 0.5}})";
constexpr char kAttributes[] = R"("attributes_integrator": {"mclass": "OcrFieldIntegrator", "type": "frequency_attributes"})";
constexpr char kTestSettings[] = R"("threshold": 0.5, "min_frames": 1, "min_accumulated_weight": 0)";

std::string Settings(const std::string& string_integrator, const std::string& rest) {
  return "{\"internal_integrator\": {\"mclass\": \"OcrStringIntegrator\", \"type\": \"" + string_integrator + "\"}, " +
         kRejector + ", " + kAttributes + (rest.empty() ? "" : ", " + rest) + "}";
}

// Images that give two different focus scores, and one whose score fails.
struct Images {
  Images() {
    sharp = Make(true);
    flat = Make(false);
  }
  ~Images() {
    piximg::FreeImage(sharp);
    piximg::FreeImage(flat);
  }
  // Noise, or a gentle ramp in both directions.
  static PixImg Make(bool noise) {
    PixImg image{};
    EXPECT_EQ(piximg::SetupPrototype(image, 16, 16, 1, TYP_UINT8), 0);
    std::uint32_t state = 72;
    for (int y = 0; y < 16; ++y) {
      std::uint8_t* row = piximg::GetLine(image, y);
      for (int x = 0; x < 16; ++x) {
        state = state * 1664525u + 1013904223u;
        row[x] = noise ? static_cast<std::uint8_t>(state >> 24) : static_cast<std::uint8_t>(4 * x + 4 * y);
      }
    }
    return image;
  }
  static float Score(const PixImg& image) {
    float score = 0.0f;
    return EstimateFocusScoreWrapper(&score, image, 0.95f) == 0 ? score : 0.0f;
  }
  PixImg sharp{};
  PixImg flat{};
};

TEST(CommonFieldIntegrator, EachFrameReachesTheStringIntegratorWithItsCriterionsWeight) {
  RegisterRecordingIntegrator();
  Images images;
  const float sharp = Images::Score(images.sharp);
  const float flat = Images::Score(images.flat);
  ASSERT_NE(sharp, flat);
  const OcrField accepted = Attributed({{"k", "v"}}, "AB", 0.9f);
  const OcrField rejected = Attributed({}, "AB", 0.2f);
  OcrField graded = FieldOf(Str({Cell({{'A', 0.9f}, {'B', 0.1f}}), Cell({{'C', 0.3f}, {'D', 0.7f}}),
                                 Cell({{'E', 0.95f}})}),
                            {ConfidenceEntry("", "", 1.0f, 0.9f)});
  const struct {
    const char* integrator;
    const char* criterion;
    OcrField field;
    std::vector<PixImg> images;
    float weight;
  } cases[] = {
      {"common", "default", accepted, {}, 1.0f},
      {"common", "default", rejected, {}, 0.1f},
      {"common", "focus_score", rejected, {}, 0.0f},
      {"common", "focus_score", accepted, {images.sharp}, sharp},
      {"common", "focus_score", rejected, {images.sharp, images.flat, PixImg{}}, (sharp + flat + 0.0f) / 3.0f},
      {"common", "conf", graded, {}, 0.7f},
      {"common", "conf", Attributed({}, "", 0.2f), {}, 0.5f},
      {"test", "default", rejected, {}, 0.1f},
      {"test", "conf", graded, {}, 0.7f},
      {"test", "conf", Attributed({}, "AB", 0.2f), {}, 0.1f},
      {"test", "conf", Attributed({}, "", 0.9f), {}, 0.0f},
      {"test", "focus_score", rejected, {images.sharp, images.flat}, 0.1f * ((sharp + flat) / 2.0f)},
      {"test", "focus_score", accepted, {}, 0.0f},
  };
  for (const auto& c : cases) {
    const std::string rest = std::string("\"weighting_criterion\": \"") + c.criterion + "\"" +
                             (std::string(c.integrator) == "test" ? std::string(", ") + kTestSettings : "");
    const auto integrator = Integrator(c.integrator, Settings("fi_test_recording", rest));
    const FieldSession session = integrator->CreateSession({}, {});
    Recording().clear();
    const OcrField before = c.field;
    session->AddField(c.field, c.images, "name");
    // "test" then adds the frame again to clones for its stability test.
    ASSERT_EQ(Recording().size(), std::string(c.integrator) == "test" ? 2u : 1u);
    EXPECT_FLOAT_EQ(Recording()[0].weight, c.weight) << c.integrator << " " << c.criterion;
    // The string integrator sees the field as the rejector left it; the
    // caller's field is unchanged.
    const OcrField& seen = Recording()[0].field;
    EXPECT_EQ(seen.is_accepted, c.field.confidence.GetCumulativeConfidence() >= 0.5f);
    EXPECT_EQ(Trail(seen).back().rfind("Rejector/common/", 0), 0u);
    EXPECT_EQ(Json(c.field), Json(before));
    EXPECT_EQ(session->GetResult().field.attributes, c.field.attributes);
  }
}

TEST(CommonFieldIntegrator, ResultStateAndErrors) {
  const auto integrator = Integrator("common", Settings("dummy", ""));
  const FieldSession session = integrator->CreateSession({}, {});
  OcrFieldIntegrationResult result = session->GetResult();
  EXPECT_TRUE(result.field.value.cells.empty());
  EXPECT_TRUE(result.field.attributes.empty());
  EXPECT_EQ(result.has_value, 0);
  Add(*session, Attributed({{"k", "v"}}, "AB", 0.2f));
  result = session->GetResult();
  EXPECT_EQ(Best(result.field.value), "AB");
  EXPECT_TRUE(result.field.is_accepted) << "acceptance is the consumer's";
  EXPECT_EQ(result.field.attributes, (Attributes{{"k", "v"}}));
  EXPECT_EQ(result.has_value, 1);
  EXPECT_FLOAT_EQ(result.weight, 0.1f);
  EXPECT_EQ(Trail(result.field).back(), "Rejector/common/1/0.2");
  session->SetTerminal(true);
  EXPECT_TRUE(session->GetResult().is_terminal);
  EXPECT_EQ(session->GetCount(), 1u);
  session->Reset();
  EXPECT_EQ(session->GetCount(), 0u);
  EXPECT_TRUE(session->GetResult().field.attributes.empty());
  // Only the two required entries: no attributes.
  const auto bare = Integrator(
      "common", R"({"internal_integrator": {"mclass": "OcrStringIntegrator", "type": "dummy"},)" + std::string(kRejector) + "}");
  const FieldSession plain = bare->CreateSession({}, {});
  Add(*plain, Attributed({{"k", "v"}}, "A"));
  EXPECT_TRUE(plain->GetResult().field.attributes.empty());
  EXPECT_EQ(ErrorOf([] { Integrator("common", std::string("{") + kRejector + "}"); }),
            "[config][settings][internal_integrator]: calling MaybeChild(type) from non-existing node");

  // An unknown criterion fails every frame before the rejector runs.
  for (const char* type : {"common", "test"}) {
    RegisterRecordingIntegrator();
    const std::string rest = std::string("\"weighting_criterion\": \"Conf\"") +
                             (std::string(type) == "test" ? std::string(", ") + kTestSettings : "");
    const FieldSession bad = Kept(Integrator(type, Settings("fi_test_recording", rest))).CreateSession({}, {});
    Recording().clear();
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(ErrorOf([&] { Add(*bad, Attributed({{"k", "v"}}, "A")); }),
                "Undefined type of weighting criterion \"Conf\"");
    }
    EXPECT_TRUE(Recording().empty());
    EXPECT_EQ(bad->GetCount(), 0u);
    EXPECT_TRUE(bad->GetResult().field.attributes.empty());
  }
  const FieldSession conf =
      Kept(Integrator("common", Settings("dummy", R"("weighting_criterion": "conf")"))).CreateSession({}, {});
  OcrField hollow = Attributed({}, "AB");
  hollow.value.cells[1].variants.clear();
  EXPECT_EQ(ErrorOf([&] { Add(*conf, hollow); }), "OcrCell::GetBestByConfidence: no variants");
  EXPECT_EQ(conf->GetCount(), 0u);
}

TEST(TestFieldIntegrator, CellAndEditDistances) {
  EXPECT_FLOAT_EQ(OcrStringEditDistance(Str({Cell({{'A', 0.9f}})}), Str({Cell({{'A', 0.6f}})})), 0.15f);
  EXPECT_FLOAT_EQ(OcrStringEditDistance(Str({Cell({{'A', 0.9f}})}), Str({Cell({{'B', 0.6f}})})), 0.75f);
  EXPECT_FLOAT_EQ(OcrStringEditDistance(Str({Cell({{'A', 0.9f}})}), Str("")), 0.95f);
  EXPECT_EQ(OcrStringEditDistance(Str("ABC"), Str("ABC")), 0.0f);
  EXPECT_EQ(NormalizedOcrStringEditDistance(Str("ABC"), Str("ABC")), 0.0f);
  EXPECT_EQ(NormalizedOcrStringEditDistance(Str(""), Str("")), 0.0f) << "two empty values are equal";
  EXPECT_FLOAT_EQ(NormalizedOcrStringEditDistance(Str("AB"), Str("")), 2.0f * 2.0f / (2.0f + 2.0f));
  // One certain variant per cell: Levenshtein's distance.
  std::ifstream in(kFiData + "levenshtein_pairs.tsv");
  std::string line;
  int pairs = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> parts;
    qz::utils::SplitString(parts, line, '\t');
    const auto text = [](const std::string& s) { return s == "-" ? std::string() : s; };
    EXPECT_EQ(OcrStringEditDistance(Str(text(parts[0])), Str(text(parts[1]))), std::stof(parts[2])) << line;
    ++pairs;
  }
  EXPECT_EQ(pairs, 40);
}

OcrString ParseValue(const std::string& text) {
  OcrString value;
  if (text == "-") return value;
  std::vector<std::string> cells;
  qz::utils::SplitString(cells, text, ',');
  for (const std::string& cell_text : cells) {
    std::vector<std::string> variants;
    qz::utils::SplitString(variants, cell_text, '/');
    OcrCell cell;
    for (const std::string& v : variants) {
      cell.variants.push_back(OcrVariant{Code(v[0]), std::strtof(v.c_str() + 2, nullptr), 0.0f});
    }
    value.cells.push_back(cell);
  }
  return value;
}

TEST(TestFieldIntegrator, TerminalOnTheFramesTheFloat32ModelSays) {
  std::ifstream in(kFiData + "edit_distance.tsv");
  std::string line;
  int cases = 0;
  int terminal_frames = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> parts;
    qz::utils::SplitString(parts, line, '\t');
    ASSERT_EQ(parts.size(), 6u);
    const std::string settings =
        std::string(R"({"internal_integrator": {"mclass": "OcrStringIntegrator", "type": "dummy"},
                        "weighting_rejector": {"mclass": "Rejector", "type": "common",
                                               "settings": {"cumulative_confidence_threshold": 0.0}},
                        "thresholding_type": ")") +
        parts[0] + "\", \"threshold\": " + parts[1] + ", \"min_frames\": " + parts[2] +
        ", \"min_accumulated_weight\": 1}";
    const FieldSession session = Kept(Integrator("test", settings)).CreateSession({}, {});
    std::vector<std::string> frames;
    qz::utils::SplitString(frames, parts[3], ' ');
    std::string flags;
    for (const std::string& frame : frames) {
      session->AddField(FieldOf(ParseValue(frame)), {}, "f");
      flags += session->GetResult().is_terminal ? '1' : '0';
    }
    EXPECT_EQ(flags, parts[4]) << line;
    terminal_frames += static_cast<int>(std::count(flags.begin(), flags.end(), '1'));
    ++cases;
  }
  EXPECT_EQ(cases, 60);
  EXPECT_GT(terminal_frames, 20);
}

TEST(TestFieldIntegrator, TheFlagLatchesAndMinFramesHolds) {
  const std::string base = R"({"internal_integrator": {"mclass": "OcrStringIntegrator", "type": "dummy"},)" +
                           std::string(kRejector) + R"(, "threshold": 0.0, "min_accumulated_weight": 0, "min_frames": )";
  const FieldSession session = Kept(Integrator("test", base + "3}")).CreateSession({}, {});
  for (int i = 0; i < 2; ++i) {
    Add(*session, Attributed({}, "AB"));
    EXPECT_FALSE(session->GetResult().is_terminal);
  }
  Add(*session, Attributed({}, "AB"));
  EXPECT_TRUE(session->GetResult().is_terminal);
  Add(*session, Attributed({}, "XYZ"));
  EXPECT_TRUE(session->GetResult().is_terminal) << "latched";
  EXPECT_EQ(Best(session->GetResult().field.value), "XYZ");
  session->Reset();
  EXPECT_TRUE(session->GetResult().is_terminal) << "Reset keeps the result";
  EXPECT_EQ(Best(session->GetResult().field.value), "XYZ");
  EXPECT_EQ(session->GetCount(), 0u);
  Add(*session, Attributed({}, "Q"));
  EXPECT_TRUE(session->GetResult().is_terminal);

  const FieldSession never = Kept(Integrator("test", base + "-1}")).CreateSession({}, {});
  for (int i = 0; i < 4; ++i) Add(*never, Attributed({}, "AB"));
  EXPECT_FALSE(never->GetResult().is_terminal);
  // SetTerminal reaches the string session, not the session's own flag.
  never->SetTerminal(true);
  EXPECT_FALSE(never->GetResult().is_terminal);
  Add(*never, Attributed({}, "AB"));
  EXPECT_FALSE(never->GetResult().is_terminal);

  EXPECT_EQ(ErrorOf([&] { Integrator("test", base + R"(1, "thresholding_type": "Levenshtein"})"); }),
            "Unknown thresholding type \"Levenshtein\"");
  EXPECT_NE(ErrorOf([&] { Integrator("test", base + R"("1"})"); }).find("node not an int"), std::string::npos);
}

// A folder of its own for each test's logs.
struct LogFolder {
  LogFolder() : path(fs::temp_directory_path() / ("fi_log_" + std::to_string(::getpid()) + "_" + std::to_string(++n))) {
    fs::remove_all(path);
  }
  ~LogFolder() { fs::remove_all(path); }
  std::string Read(const std::string& name) const {
    std::ifstream in(path / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static inline int n = 0;
  fs::path path;
};

TEST(TestFieldIntegrator, TheModellingLog) {
  LogFolder folder;
  const std::string settings = R"({"internal_integrator": {"mclass": "OcrStringIntegrator", "type": "dummy"},)" +
                               std::string(kRejector) +
                               R"(, "threshold": 0.25, "min_frames": 2, "min_accumulated_weight": 0})";
  const auto integrator = Integrator("test", settings);
  const std::map<std::string, std::string> options = {{"modellingMask", "a|integrator"},
                                                      {"debugDirectory", folder.path.string()}};
  {
    const FieldSession session = integrator->CreateSession(options, {{"document_type", "card"}});
    session->AddField(Attributed({}, "AB"), {}, "number");
    session->AddField(Attributed({}, "AC"), {}, "number");
    const std::string file = (folder.path / "integrator_data_number-card.json").string();
    session->Reset();
    const qz::yajl::Document document(folder.Read("integrator_data_number-card.json"), "log");
    const qz::yajl::Node data = qz::yajl::Node(document).Child("data");
    ASSERT_EQ(data.Length(), 4u);
    EXPECT_EQ(data.At(0).Child("value").AsString(), "AB");
    EXPECT_EQ(data.At(0).Child("ldist").AsDouble(), 0.0);
    EXPECT_EQ(data.At(0).Child("threshold").AsDouble(), 0.25);
    EXPECT_EQ(data.At(1).Child("value").AsString(), "AC");
    EXPECT_EQ(data.At(1).Child("ldist").AsDouble(), 0.5) << "distances 1 and 0 over two frames";
    EXPECT_EQ(data.At(2).AsString(), "wtf&!");
    EXPECT_EQ(data.At(3).AsString(), "reset");
    EXPECT_EQ(std::system(("jq -e . " + file + " > /dev/null").c_str()), 0);
    // The next frame rewrites the file.
    session->AddField(Attributed({}, "Z"), {}, "number");
  }
  const qz::yajl::Document again(folder.Read("integrator_data_number-card.json"), "log");
  ASSERT_EQ(qz::yajl::Node(again).Child("data").Length(), 1u);
  EXPECT_EQ(qz::yajl::Node(again).Child("data").At(0).Child("value").AsString(), "Z");

  // "integrators" is another item; unsafe names and unwritable folders write
  // nothing and fail nothing; a NaN distance is not written.
  const FieldSession other =
      integrator->CreateSession({{"modellingMask", "integrators"}, {"debugDirectory", folder.path.string()}}, {});
  other->AddField(Attributed({}, "A"), {}, "other");
  EXPECT_FALSE(fs::exists(folder.path / "integrator_data_other.json"));
  const fs::path inner = folder.path / "inner";
  for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{{"../x", ""}, {"x", "../y"}}) {
    std::map<std::string, std::string> context;
    if (!type.empty()) context["document_type"] = type;
    const FieldSession unsafe =
        integrator->CreateSession({{"modellingMask", "integrator"}, {"debugDirectory", inner.string()}}, context);
    EXPECT_NO_THROW(unsafe->AddField(Attributed({}, "A"), {}, name));
  }
  EXPECT_FALSE(fs::exists(folder.path / "x.json"));
  EXPECT_FALSE(fs::exists(folder.path / "integrator_data_x-.json"));
  EXPECT_FALSE(fs::exists(inner)) << "no log was opened";
  const FieldSession nowhere =
      integrator->CreateSession({{"modellingMask", "integrator"}, {"debugDirectory", "/proc/no/such/dir"}}, {});
  EXPECT_NO_THROW(nowhere->AddField(Attributed({}, "A"), {}, "f"));
  EXPECT_NO_THROW(nowhere->Reset());

  const FieldSession nan = integrator->CreateSession(options, {});
  OcrField strange = FieldOf(Str({Cell({{'A', NAN}})}));
  nan->AddField(strange, {}, "nan");
  EXPECT_NO_THROW(nan->AddField(strange, {}, "nan"));
  nan->Reset();
  const qz::yajl::Document logged(folder.Read("integrator_data_nan.json"), "log");
  EXPECT_EQ(qz::yajl::Node(logged).Child("data").At(0).Child("value").AsString(), "A");
}

TEST(FieldIntegrators, FieldsWithoutCellsOrTrailsNeverCrash) {
  Bundle bundle(false, false);
  OcrField empty_trail = Attributed({{"a", "1"}}, "AB");
  empty_trail.confidence.entries.clear();
  OcrField hollow = Attributed({{"a", "2"}});
  hollow.value.cells.push_back(OcrCell{});
  const std::vector<std::pair<std::string, std::string>> configs = {
      {"common", Settings("dummy", "")},
      {"test", Settings("dummy", R"("threshold": 1, "min_frames": 1, "min_accumulated_weight": 0)")},
      {"test", Settings("dummy", R"("thresholding_type": "normalized_levenshtein", "threshold": 1, "min_frames": 1,
                                    "min_accumulated_weight": 0)")},
      {"dummy", "{}"},
      {"frequency_attributes", "{}"},
      {"average_attributes", "{}"},
      {"priority_attributes", R"({"priority": ["1"], "attribute": "a"})"},
      {"merge_attributes", R"({"attribute": "a", "mode": "unique"})"},
      {"last_value_attributes", "{}"},
  };
  for (const auto& [type, settings] : configs) {
    const FieldSession session = Kept(Integrator(type, settings)).CreateSession({}, {});
    for (const OcrField& field : {empty_trail, hollow, Attributed({})}) {
      EXPECT_NO_THROW(session->AddField(field, {}, "f")) << type;
      EXPECT_NO_THROW(session->GetResult()) << type;
    }
  }
}

}  // namespace
