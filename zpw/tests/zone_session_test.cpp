// The zone session base: bands through a stand-in workflow into template
// coordinates, the merge rules, the verdict attributes and the finger field,
// and the zone checks on detector masks installed on the test frame.

#include <gtest/gtest.h>

#include <tuple>

#include "piximg/copy.h"
#include "piximg/record.h"
#include "zpw/tests/test_support.h"

namespace qz::zpw {
namespace {

using qz::fpw::PhysicalField;
using qz::fpw::PhysicalFieldMap;
using qz::utils::ImageOverlaysContainer;
using qz::utils::OverlayType;
using testing::Corners;
using testing::ErrorOf;
using testing::FieldsWorkflow;
using testing::MakeRoi;
using testing::MakeZone;
using testing::Options;
using testing::RunZone;

const Options kForensics = {{"enableForensics", "true"}};

std::unique_ptr<DocumentZoneConfiguration> Zone(const std::string& workflow_settings, const std::string& members) {
  return MakeZone("{\"workflow\": " + FieldsWorkflow(workflow_settings) + ", " + members + "}");
}

// A number as a configuration writes it.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// A field "name" of the kind with the quadrangle x0..x1, y0..y1 (inclusive).
std::string Field(const std::string& name, int x0, int y0, int x1, int y1, int type = 0) {
  return "{\"name\": \"" + name + "\", \"type\": " + std::to_string(type) + ", \"quad\": [[" + std::to_string(x0) +
         ", " + std::to_string(y0) + "], [" + std::to_string(x1) + ", " + std::to_string(y0) + "], [" +
         std::to_string(x1) + ", " + std::to_string(y1) + "], [" + std::to_string(x0) + ", " + std::to_string(y1) +
         "]]}";
}

// Installs on the frame a detector overlay of the frame's size: zero, with
// the given rectangles set to their values.
void InstallMask(FrameContainer& frame, OverlayType type, std::vector<std::tuple<MinRect, std::uint8_t>> rects) {
  frame->AddHorizontal(
      [rects](const PixImg& src, PixImg& dst) {
        if (piximg::SetupPrototype(dst, src.width, src.height, 1, TYP_UINT8) < 0 ||
            piximg::ZeroFill<std::uint8_t>(dst) < 0)
          throw std::runtime_error("no mask");
        for (const auto& [rect, value] : rects) {
          PixImg region{};
          if (piximg::GetRegion(region, dst, rect.x, rect.y, rect.width, rect.height) < 0 ||
              piximg::Fill<std::uint8_t>(region, &value) < 0)
            throw std::runtime_error("bad rectangle");
        }
      },
      OverlayType::VIS, type, false);
}

class ZoneSession : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::RegisterAll();
    testing::SeenByStandIns().Clear();
  }
  FrameContainer frame_ = testing::LoadFrame("frame.png");
};

TEST_F(ZoneSession, FieldsComeBackInTemplateCoordinatesWithTheTemplateTransform) {
  const auto zone = Zone("{\"fields\": [" + Field("a", 0, 0, 99, 19) + "]}", R"("band": [10, 50, 110, 50, 20])");
  const qz::geo::ProjectiveTransformF perspective(
      qz::quad2<float>{{4.0f, 7.0f}, {230.0f, 2.0f}, {236.0f, 150.0f}, {9.0f, 158.0f}}, {240.0f, 160.0f},
      {0.0f, 0.0f});
  const qz::geo::ProjectiveTransformF identity;
  for (const qz::geo::ProjectiveTransformF* transform : {&identity, &perspective}) {
    const RoiExtractorInfo roi = MakeRoi(zone, {240, 160}, transform);
    const PhysicalFieldMap fields = RunZone(zone, frame_, roi);
    ASSERT_EQ(fields.size(), 1u);
    const PhysicalField& a = fields.at("a");
    EXPECT_EQ(Corners(a.GetQuadrangle()), "(10, 40) (109, 40) (109, 59) (10, 59)");
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(a.GetTransform()[r][c], (*transform)[r][c]);
    EXPECT_EQ(a.GetName(), "tpl");
    EXPECT_TRUE(a.GetOcrField().attributes.empty());
  }
  // The band the workflow read is the ImageMagick crop of the band.
  piximg::ImageGuard crop(testing::LoadPng("band_a.png"));
  EXPECT_TRUE(testing::SamePixels(testing::SeenByStandIns().images[0], crop.get()));
}

TEST_F(ZoneSession, CornersRoundHalfAwayFromZero) {
  // Thickness 5 puts the band's edges half a pixel off the grid: -2.5 and 2.5.
  const auto zone = Zone("{\"fields\": [" + Field("a", 0, 0, 50, 5) + "]}", R"("band": [0, 0, 100, 0, 5])");
  const PhysicalFieldMap fields = RunZone(zone, frame_, MakeRoi(zone, {240, 160}));
  EXPECT_EQ(Corners(fields.at("a").GetQuadrangle()), "(0, -3) (50, -3) (50, 3) (0, 3)");
}

TEST_F(ZoneSession, TheFirstBandsFieldOfANameWinsAndFlipMirrorsBack) {
  const auto zone = Zone("{\"fields\": [" + Field("a", 0, 0, 9, 9) + "]}",
                         R"("bands": [[10, 50, 110, 50, 20], [30, 120, 230, 120, 30]])");
  const PhysicalFieldMap fields = RunZone(zone, frame_, MakeRoi(zone, {240, 160}));
  EXPECT_EQ(Corners(fields.at("a").GetQuadrangle()), "(10, 40) (19, 40) (19, 49) (10, 49)");
  ASSERT_EQ(testing::SeenByStandIns().images.size(), 2u);
  piximg::ImageGuard second(testing::LoadPng("band_b.png"));
  EXPECT_TRUE(testing::SamePixels(testing::SeenByStandIns().images[1], second.get()));

  const auto flipped = Zone("{\"fields\": [" + Field("a", 0, 0, 9, 9) + "]}",
                            R"("band": [10, 50, 110, 50, 20], "flip_horizontally": true)");
  const PhysicalFieldMap mirrored = RunZone(flipped, frame_, MakeRoi(flipped, {240, 160}));
  // x = 0 of the mirrored band image is x = 100 of the band.
  EXPECT_EQ(Corners(mirrored.at("a").GetQuadrangle()), "(110, 40) (101, 40) (101, 49) (110, 49)");
  piximg::ImageGuard flop(testing::LoadPng("band_a_flop.png"));
  EXPECT_TRUE(testing::SamePixels(testing::SeenByStandIns().images.back(), flop.get()));
}

TEST_F(ZoneSession, UnsupportedFieldsFailTheZone) {
  const std::string band = R"("band": [10, 50, 110, 50, 20])";
  const auto zone = Zone("{\"fields\": [" + Field("a", 0, 0, 9, 9) + ", " + Field("b", 0, 0, 9, 9) +
                             "], \"supported\": [\"a\"]}",
                         band);
  EXPECT_EQ(ErrorOf([&] { RunZone(zone, frame_, MakeRoi(zone, {240, 160})); }),
            "ZoneProcessingWorkflowSession::ProcessZone: returned field 'b\" which is not present in "
            "GetZoneSupportedFields()");
  const auto none = Zone("{\"fields\": [" + Field("a", 0, 0, 9, 9) + "], \"supported\": []}", band);
  EXPECT_EQ(ErrorOf([&] { RunZone(none, frame_, MakeRoi(none, {240, 160})); }),
            "ZoneProcessingWorkflowSession::ProcessZone: returned field 'a\" which is not present in "
            "GetZoneSupportedFields()");
  // A rejected band is not compared with the supported set.
  const auto rejected = Zone("{\"fields\": [" + Field("a", 0, 0, 9, 9) + "], \"supported\": [], \"reject\": true}",
                             band);
  EXPECT_TRUE(RunZone(rejected, frame_, MakeRoi(rejected, {240, 160})).empty());
}

TEST_F(ZoneSession, ARejectedBandKeepsOnlyTheFingerField) {
  InstallMask(frame_, OverlayType::FINGERS_DETECTOR, {{{10, 40, 50, 20}, 255}});
  const auto zone = Zone("{\"fields\": [" + Field("a", 0, 0, 9, 9) + "], \"reject\": true}",
                         R"("band": [10, 50, 110, 50, 20], "output_finger_field_name": "fingers")");
  const PhysicalFieldMap fields = RunZone(zone, frame_, MakeRoi(zone, {240, 160}), kForensics);
  ASSERT_EQ(fields.size(), 1u);
  const PhysicalField& finger = fields.at("fingers");
  EXPECT_EQ(finger.GetType(), PhysicalField::kValueField);
  EXPECT_EQ(finger.GetName(), "tpl");
  EXPECT_EQ(qz::ocr::OcrString::GetBestString(finger.GetOcrField().value), "true");
  EXPECT_EQ(Corners(finger.GetQuadrangle()), "(0, 0) (0, 0) (0, 0) (0, 0)");
  ASSERT_EQ(finger.GetOcrField().confidence.entries.size(), 1u);
  EXPECT_EQ(finger.GetOcrField().confidence.entries[0].cumulative_confidence, 1.0f);
}

TEST_F(ZoneSession, ValueFieldsSourceImageModeAndMissingLayers) {
  const std::string fields = "{\"fields\": [" + Field("v", 3, 4, 5, 6, 3) + ", " + Field("t", 0, 0, 9, 9) + "]}";
  const auto zone = Zone(fields, R"("band": [10, 50, 110, 50, 20])");
  const PhysicalFieldMap merged = RunZone(zone, frame_, MakeRoi(zone, {240, 160}));
  EXPECT_EQ(Corners(merged.at("v").GetQuadrangle()), "(3, 4) (5, 4) (5, 6) (3, 6)");
  EXPECT_EQ(merged.at("v").GetTransform()[0][2], 0.0f);

  // The whole frame goes to the workflow and nothing is moved; the validity
  // check has no mask to read there and is off.
  const auto source = Zone(fields, R"("band": [10, 50, 110, 50, 20], "use_source_image": true,
                                      "validity_fraction": 0.5)");
  const PhysicalFieldMap unmoved = RunZone(source, frame_, MakeRoi(source, {240, 160}), kForensics);
  EXPECT_EQ(Corners(unmoved.at("t").GetQuadrangle()), "(0, 0) (9, 0) (9, 9) (0, 9)");
  EXPECT_EQ(unmoved.at("t").GetOcrField().attributes.count("zone_is_valid"), 0u);
  EXPECT_EQ(testing::SeenByStandIns().images.back().width, 240);

  // A zone led by a layer the frame lacks yields nothing, without error.
  const auto uv = Zone(fields, R"("band": [10, 50, 110, 50, 20], "lead_spectrum_type": "uv")");
  testing::SeenByStandIns().Clear();
  EXPECT_TRUE(RunZone(uv, frame_, MakeRoi(uv, {240, 160})).empty());
  EXPECT_TRUE(testing::SeenByStandIns().images.empty());

  // No band sizes: nothing is done.
  RoiExtractorInfo empty;
  EXPECT_TRUE(RunZone(zone, frame_, empty).empty());
}

TEST_F(ZoneSession, GreyZonesAndTheConfirmedFlag) {
  const auto zone = Zone(R"({"fields": [], "confirm": false})",
                         R"("band": [10, 50, 110, 50, 20], "reduce_image_channels": true)");
  const RoiExtractorInfo roi = MakeRoi(zone, {240, 160});
  qz::tplfinder::Template tpl = roi.GetTemplate();
  RunZone(zone, frame_, roi, {}, &tpl);
  EXPECT_FALSE(tpl.confirmed);
  EXPECT_EQ(testing::SeenByStandIns().images[0].channels, 1);
}

// The checks' settings, the band covering frame rows 40 to 59 and columns 10
// to 109 (2000 pixels).
const std::string kBand = R"("band": [10, 50, 110, 50, 20])";
const std::string kOneField = "{\"fields\": [" + Field("a", 0, 0, 9, 9) + "]}";

std::map<std::string, std::string> Attributes(const PhysicalFieldMap& fields) {
  return fields.at("a").GetOcrField().attributes;
}

TEST_F(ZoneSession, VerdictsOnlyWithForensicsExactlyTrue) {
  InstallMask(frame_, OverlayType::FINGERS_DETECTOR, {{{10, 40, 50, 20}, 255}});
  InstallMask(frame_, OverlayType::HIGHLIGHT_DETECTOR, {{{60, 40, 50, 20}, 255}});
  const auto zone = Zone(kOneField, kBand + R"(, "validity_fraction": 0.5, "output_finger_field_name": "fingers",
                                                "highlight_rejection": "core")");
  const RoiExtractorInfo roi = MakeRoi(zone, {240, 160});
  for (const char* value : {"", "false", "True", "true ", "1"}) {
    const Options options = value[0] == '\0' ? Options{} : Options{{"enableForensics", value}};
    const PhysicalFieldMap fields = RunZone(zone, frame_, roi, options);
    EXPECT_TRUE(Attributes(fields).empty()) << value;
    EXPECT_EQ(fields.count("fingers"), 0u) << value;
  }
  const PhysicalFieldMap fields = RunZone(zone, frame_, roi, kForensics);
  EXPECT_EQ(Attributes(fields),
            (std::map<std::string, std::string>{{"finger_is_found", "true"}, {"hlt_is_found", "true"},
                                                {"zone_is_valid", "true"}}));
  EXPECT_EQ(fields.count("fingers"), 1u);
}

TEST_F(ZoneSession, Validity) {
  struct Case {
    const char* band;
    double fraction;
    const char* verdict;
  };
  const Case cases[] = {
      {"[10, 50, 110, 50, 20]", 1.0, "false"},   // ratio 1.0 is at most 1.0
      {"[10, 50, 110, 50, 20]", 0.99, "true"},
      {"[0, 160, 240, 160, 20]", 0.5, "false"},  // half the band is outside the frame
      {"[0, 160, 240, 160, 20]", 0.4, "true"},
  };
  for (const Case& c : cases) {
    const auto zone = Zone(kOneField, std::string("\"band\": ") + c.band + ", \"validity_fraction\": " +
                                          Number(c.fraction));
    EXPECT_EQ(Attributes(RunZone(zone, frame_, MakeRoi(zone, {240, 160}), kForensics)).at("zone_is_valid"),
              c.verdict)
        << c.band << " " << c.fraction;
  }
}

TEST_F(ZoneSession, ValidityOfABandOfMoreThanSixteenMillionPixels) {
  piximg::ImageGuard page;
  ASSERT_EQ(piximg::SetupPrototype(page.get(), 5000, 4000, 1, TYP_UINT8), 0);
  ASSERT_EQ(piximg::ZeroFill<std::uint8_t>(page.get()), 0);
  FrameContainer frame = testing::MakeFrame(page.get());
  const auto zone = Zone(kOneField, R"("band": [0, 2000, 5000, 2000, 4000], "validity_fraction": 0.99,
                                       "lead_spectrum_type": "vis_grayscale")");
  const PhysicalFieldMap fields = RunZone(zone, frame, MakeRoi(zone, {5000, 4000}), kForensics);
  // 5000 x 4000 x 255 overflows 32 bits: a wrapped total would read 0.158.
  EXPECT_EQ(Attributes(fields).at("zone_is_valid"), "true");
}

TEST_F(ZoneSession, ABandWithoutPixelsIsAnError) {
  const auto zone = Zone(kOneField, kBand + R"(, "validity_fraction": 0.5)");
  RoiExtractorInfo roi = MakeRoi(zone, {240, 160});
  roi.SetBandSizes({{0, 20}});
  EXPECT_EQ(ErrorOf([&] { RunZone(zone, frame_, roi, kForensics); }),
            "RoiExtractorInfo::ZoneImage: band 0 of zone tpl:zone has no pixels (0x20)");
}

TEST_F(ZoneSession, FingersOnTheBand) {
  struct Case {
    std::uint8_t value;
    double fraction;
    const char* verdict;
  };
  // The mask covers 10 x 10 of the band's 2000 pixels: 0.05.
  const Case cases[] = {{255, 0.05, "false"}, {255, 0.04, "true"}, {200, 0.04, "true"}, {199, 0.0, "false"}};
  for (const Case& c : cases) {
    FrameContainer frame = testing::LoadFrame("frame.png");
    InstallMask(frame, OverlayType::FINGERS_DETECTOR, {{{60, 45, 10, 10}, c.value}});
    const auto zone = Zone(kOneField, kBand + R"(, "output_finger_field_name": "fingers", "finger_fraction": )" +
                                          Number(c.fraction));
    const PhysicalFieldMap fields = RunZone(zone, frame, MakeRoi(zone, {240, 160}), kForensics);
    EXPECT_EQ(Attributes(fields).at("finger_is_found"), c.verdict) << int(c.value) << " " << c.fraction;
    EXPECT_EQ(qz::ocr::OcrString::GetBestString(fields.at("fingers").GetOcrField().value), c.verdict);
  }
}

TEST_F(ZoneSession, FingersOnTheFields) {
  struct Case {
    int finger_x;          // band column where the finger starts
    int min_field_count;
    const char* fields;
    const char* verdict;
  };
  // The text field covers band columns 0 to 9; dilated by 15 it reaches
  // column 24.
  const std::string text_field = Field("a", 0, 0, 9, 9);
  const std::string value_field = Field("v", 0, 0, 99, 19, 3);
  const Case cases[] = {
      {24, 1, "a", "true"},     // touches the dilated box
      {29, 1, "a", "false"},    // 20 pixels away from the box
      {29, 0, "a", "true"},     // the analysis is off
      {29, 2, "a", "true"},     // fewer text fields than asked for
      {29, 1, "a,v", "false"},  // value fields do not count
  };
  for (const Case& c : cases) {
    FrameContainer frame = testing::LoadFrame("frame.png");
    InstallMask(frame, OverlayType::FINGERS_DETECTOR, {{{10 + c.finger_x, 40, 20, 20}, 255}});
    const std::string fields = std::string(c.fields) == "a" ? text_field : text_field + ", " + value_field;
    const auto zone = Zone("{\"fields\": [" + fields + "]}",
                           kBand + R"(, "output_finger_field_name": "fingers", "finger_fraction": 0.01,
                                       "min_field_count": )" + std::to_string(c.min_field_count));
    const PhysicalFieldMap merged = RunZone(zone, frame, MakeRoi(zone, {240, 160}), kForensics);
    EXPECT_EQ(Attributes(merged).at("finger_is_found"), c.verdict) << c.finger_x << " " << c.min_field_count;
  }
}

TEST_F(ZoneSession, FingersOnTheFieldsOfAMirroredBand) {
  // The band is cut mirrored: band image columns 0 to 9, where the field
  // lies, are frame columns 101 to 110, where the finger lies.
  InstallMask(frame_, OverlayType::FINGERS_DETECTOR, {{{101, 40, 10, 20}, 255}});
  const auto zone = Zone("{\"fields\": [" + Field("a", 0, 0, 9, 19) + "]}",
                         kBand + R"(, "flip_horizontally": true, "output_finger_field_name": "fingers",
                                     "finger_fraction": 0.01, "min_field_count": 1)");
  const PhysicalFieldMap fields = RunZone(zone, frame_, MakeRoi(zone, {240, 160}), kForensics);
  EXPECT_EQ(Attributes(fields).at("finger_is_found"), "true");
  EXPECT_EQ(Corners(fields.at("a").GetQuadrangle()), "(110, 40) (101, 40) (101, 59) (110, 59)");
}

TEST_F(ZoneSession, Highlights) {
  struct Case {
    const char* rejection;
    std::uint8_t value;
    const char* brightness;  // the template's "brt_off_scale", "" for none
    const char* verdict;
  };
  // 10% of the band holds the value.
  const Case cases[] = {
      {"core", 200, "", "false"},   {"full", 200, "", "true"},   {"full", 126, "", "false"},
      {"core", 255, "", "true"},    {"full", 200, "true", "false"}, {"full", 200, "false", "true"},
  };
  for (const Case& c : cases) {
    FrameContainer frame = testing::LoadFrame("frame.png");
    InstallMask(frame, OverlayType::HIGHLIGHT_DETECTOR, {{{10, 40, 10, 20}, c.value}});
    const auto zone = Zone(kOneField, kBand + R"(, "highlight_rejection": ")" + std::string(c.rejection) + "\"");
    const RoiExtractorInfo roi = MakeRoi(zone, {240, 160});
    qz::tplfinder::Template tpl = roi.GetTemplate();
    if (c.brightness[0] != '\0') tpl.attributes["brt_off_scale"] = c.brightness;
    EXPECT_EQ(Attributes(RunZone(zone, frame, roi, kForensics, &tpl)).at("hlt_is_found"), c.verdict)
        << c.rejection << " " << int(c.value) << " " << c.brightness;
  }
  // Glare outside the frame does not count.
  FrameContainer frame = testing::LoadFrame("frame.png");
  InstallMask(frame, OverlayType::HIGHLIGHT_DETECTOR, {{{0, 0, 240, 160}, 255}});
  const auto outside = Zone(kOneField, R"("band": [0, 0, 240, 0, 20], "highlight_rejection": "core",
                                          "acceptable_highlight_fraction": 0.5)");
  EXPECT_EQ(Attributes(RunZone(outside, frame, MakeRoi(outside, {240, 160}), kForensics)).at("hlt_is_found"),
            "false");
}

// A session that needs the zone geometry: it overrides the six-argument form
// and has no five-argument one.
class GeometrySession : public ZoneProcessingWorkflowSession {
 public:
  using ZoneProcessingWorkflowSession::ZoneProcessingWorkflowSession;
  using ZoneProcessingWorkflowSession::ProcessCroppedZone;
  void ProcessCroppedZone(PhysicalFieldMap& fields, const std::unique_ptr<DocumentZoneConfiguration>& zone,
                          FrameContainer&, qz::ocr::ConfidenceInfo&, qz::tplfinder::Template&,
                          const RoiExtractorInfo& roi) override {
    const MinSize size = roi.GetBandSizes()[0];
    fields.try_emplace("g", PhysicalField(0, zone->GetTemplateName(), {}, {{0, 0}, {size.width, 0},
                                                                           {size.width, size.height},
                                                                           {0, size.height}}));
  }
  void ProcessCroppedZone(PhysicalFieldMap&, const std::unique_ptr<DocumentZoneConfiguration>&, FrameContainer&,
                          qz::ocr::ConfidenceInfo&, qz::tplfinder::Template&) override {
    throw std::runtime_error("Default ProcessCroppedZone is not implemented for GeometrySession");
  }
  std::set<std::string> GetZoneSupportedFields() const override { return {"g"}; }
};

TEST_F(ZoneSession, ASessionNeedingTheGeometryIsServedThroughTheSixArgumentForm) {
  const auto zone = Zone(kOneField, kBand);
  const RoiExtractorInfo roi = MakeRoi(zone, {240, 160});
  GeometrySession session(std::make_shared<Options>());
  PhysicalFieldMap fields;
  qz::tplfinder::Template tpl;
  session.Process(fields, frame_, roi, zone, tpl);
  EXPECT_EQ(Corners(fields.at("g").GetQuadrangle()), "(10, 40) (110, 40) (110, 60) (10, 60)");
  qz::ocr::ConfidenceInfo confidence;
  EXPECT_EQ(ErrorOf([&] { session.ProcessCroppedZone(fields, zone, frame_, confidence, tpl); }),
            "Default ProcessCroppedZone is not implemented for GeometrySession");
}

TEST_F(ZoneSession, FeedbackIsMappedEachTimeItIsRead) {
  GeometrySession session(nullptr);
  EXPECT_EQ(session.GetFeedback(), nullptr);
  session.ResetFeedback();
  ASSERT_NE(session.GetFeedback(), nullptr);
  EXPECT_TRUE(session.GetFeedback()->empty());
  qz::geo::ProjectiveTransformD shift;
  shift[0][2] = 5.0;
  session.SetFeedbackTransform(shift);
  (*session.GetFeedback())["q"] = MinQuad2d{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_EQ(session.GetFeedback()->at("q").a.x, 5.0);
  EXPECT_EQ(session.GetFeedback()->at("q").a.x, 10.0);
  session.ResetFeedback();
  EXPECT_TRUE(session.GetFeedback()->empty());
}

TEST_F(ZoneSession, WarpsInOneOrTwoThreadsGiveTheSameBands) {
  const auto zone = Zone(kOneField, R"("band": [20, 40, 200, 95, 26])");
  const RoiExtractorInfo roi = MakeRoi(zone, {240, 160});
  RunZone(zone, frame_, roi, {{"enableMultiThreading", "true"}});
  RunZone(zone, frame_, roi, {{"enableMultiThreading", "false"}});
  const auto& images = testing::SeenByStandIns().images;
  ASSERT_EQ(images.size(), 2u);
  EXPECT_TRUE(testing::SamePixels(images[0], images[1]));
}

}  // namespace
}  // namespace qz::zpw
