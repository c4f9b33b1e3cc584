// Band geometry and band images: quadrangles and sizes of integer and
// relative bands, the cut images against ImageMagick crops and OpenCV warps,
// and the extraction's errors.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <future>

#include "piximg/record.h"
#include "piximg/testing/cv_mats.h"
#include "zpw/roi_extractor_info.h"
#include "zpw/tests/test_support.h"

namespace qz::zpw {
namespace {

using qz::utils::ImageOverlaysContainer;
using qz::utils::OverlayType;
using testing::ErrorOf;
using testing::FieldsWorkflow;
using testing::MakeRoi;
using testing::MakeZone;

std::unique_ptr<DocumentZoneConfiguration> Zone(const std::string& members) {
  return MakeZone("{\"workflow\": " + FieldsWorkflow("{}") + ", " + members + "}");
}

std::string Text(const MinQuad2d& q) {
  char text[200];
  std::snprintf(text, sizeof text, "(%g, %g) (%g, %g) (%g, %g) (%g, %g)", q.a.x, q.a.y, q.b.x, q.b.y, q.c.x, q.c.y,
                q.d.x, q.d.y);
  return text;
}

std::string Sizes(const RoiExtractorInfo& roi) {
  std::string text;
  for (const MinSize& s : roi.GetBandSizes()) text += std::to_string(s.width) + "x" + std::to_string(s.height) + " ";
  return text;
}

// The band container of band i of the zone over the frame, led by VIS.
FrameContainer Band(const RoiExtractorInfo& roi, const std::unique_ptr<DocumentZoneConfiguration>& zone,
                    FrameContainer& frame, std::size_t i, bool multithreading = true) {
  FrameContainer band = ImageOverlaysContainer::Create();
  band->SetSize(roi.GetBandSizes()[i].width, roi.GetBandSizes()[i].height);
  band->SetLeadOverlayType(OverlayType::VIS);
  EXPECT_TRUE(roi.ZoneImage(band, zone, frame, i, multithreading));
  return band;
}

TEST(BandGeometry, QuadrangleAndSizeOfIntegerBands) {
  const auto horizontal = Zone(R"("band": [10, 50, 110, 50, 20])");
  const RoiExtractorInfo roi = MakeRoi(horizontal, {240, 160});
  EXPECT_EQ(Text(roi.GetBandQuadrangles(horizontal)[0]), "(10, 40) (110, 40) (110, 60) (10, 60)");
  EXPECT_EQ(Sizes(roi), "100x20 ");

  // Drawn downwards the band turns by -90 degrees: its top edge lies on the
  // right of the centre line.
  const auto vertical = Zone(R"("band": [50, 10, 50, 70, 8])");
  const RoiExtractorInfo roi_vertical = MakeRoi(vertical, {240, 160});
  EXPECT_EQ(Text(roi_vertical.GetBandQuadrangles(vertical)[0]), "(54, 10) (54, 70) (46, 70) (46, 10)");
  EXPECT_EQ(Sizes(roi_vertical), "60x8 ");

  const auto flipped = Zone(R"("band": [10, 50, 110, 50, 20], "flip_horizontally": true)");
  EXPECT_EQ(Text(MakeRoi(flipped, {240, 160}).GetBandQuadrangles(flipped)[0]),
            "(110, 40) (10, 40) (10, 60) (110, 60)");
}

TEST(BandGeometry, RelativeBandsScaleWithTheTemplateOrTheRelativeSize) {
  const auto zone = Zone(R"("relative_rect": [0.1, 0.2, 0.5, 0.1])");
  RoiExtractorInfo roi = MakeRoi(zone, {200, 100});
  EXPECT_EQ(Text(roi.GetBandQuadrangles(zone)[0]), "(20, 20) (120, 20) (120, 30) (20, 30)");
  EXPECT_EQ(Sizes(roi), "100x10 ");
  roi.SetRelativeSize({1000, 500});
  roi.ComputeBandSizes(zone);
  EXPECT_EQ(Text(roi.GetBandQuadrangles(zone)[0]), "(100, 100) (600, 100) (600, 150) (100, 150)");
  EXPECT_EQ(Sizes(roi), "500x50 ");
}

TEST(BandGeometry, BandSizes) {
  EXPECT_EQ(Sizes(MakeRoi(Zone(R"("bands": [[0, 0, 3, 4, 7], [0, 0, 10, 0, 2]])"), {240, 160})), "5x7 10x2 ");
  EXPECT_EQ(Sizes(MakeRoi(Zone(R"("bands": [[0, 0, 3, 4, 7], [0, 0, 10, 0, 2]], "size_override": [64, 16])"),
                          {240, 160})),
            "64x16 64x16 ");
  // At the frame's resolution: a template transform scaling by 2 doubles the
  // band and keeps its aspect.
  const auto keep = Zone(R"("band": [10, 50, 110, 50, 20], "keep_original_resolution": true)");
  qz::geo::ProjectiveTransformF twice;
  twice[0][0] = 2.0f;
  twice[1][1] = 2.0f;
  EXPECT_EQ(Sizes(MakeRoi(keep, {240, 160}, &twice)), "200x40 ");
  // A relative band thinner than a template pixel would cut nothing.
  const auto thin = Zone(R"("relative_rect": [0, 0, 1, 0.001])");
  EXPECT_EQ(ErrorOf([&] { MakeRoi(thin, {240, 160}); }),
            "RoiExtractorInfo::ComputeBandSizes: zone tpl:zone band 0: the band image would be empty (240x0)");
  const auto huge = Zone(R"("relative_rect": [0, 0, 1e12, 0.5])");
  EXPECT_EQ(ErrorOf([&] { MakeRoi(huge, {240, 160}); }),
            "RoiExtractorInfo::ComputeBandSizes: zone tpl:zone band 0: the band's end points leave the 32-bit range");
}

TEST(BandGeometry, BandTransformAndRectangleHelpers) {
  const auto zone = Zone(R"("bands": [[10, 50, 110, 50, 20], [0, 0, 0, 0, 5]])");
  const RoiExtractorInfo roi;
  PixImg zone_image{};
  zone_image.width = 50;
  zone_image.height = 10;
  qz::geo::ProjectiveTransformD transform;
  ASSERT_TRUE(roi.GetBandTransform(transform, &zone_image, zone, 0));
  const qz::pnt2<double> corner = transform.MapPoint({50.0, 10.0});
  EXPECT_NEAR(corner.x, 110.0, 1e-9);
  EXPECT_NEAR(corner.y, 60.0, 1e-9);
  // A band of no length has no homography.
  EXPECT_FALSE(roi.GetBandTransform(transform, &zone_image, zone, 1));
  EXPECT_EQ(ErrorOf([&] { roi.GetBandTransform(transform, &zone_image, zone, 2); }),
            "Bad zone band index 2 for zone tpl:zone");

  EXPECT_EQ(testing::Corners(RectToQuad({5, 6, 1, 1})), "(5, 6) (5, 6) (5, 6) (5, 6)");
  const MinRect rect = QuadToRect(RectToQuad({5, 6, 1, 1}));
  EXPECT_EQ(std::vector<int>({rect.x, rect.y, rect.width, rect.height}), std::vector<int>({5, 6, 1, 1}));
  EXPECT_EQ(testing::Corners(RectToQuad({2, 3, 10, 4})), "(2, 3) (11, 3) (11, 6) (2, 6)");
}

TEST(BandImages, UprightBandsEqualImageMagickCrops) {
  FrameContainer frame = testing::LoadFrame("frame.png");
  const auto zone = Zone(R"("bands": [[10, 50, 110, 50, 20], [30, 120, 230, 120, 30]])");
  const RoiExtractorInfo roi = MakeRoi(zone, {240, 160});
  for (const bool multithreading : {true, false}) {
    for (std::size_t i = 0; i < 2; ++i) {
      FrameContainer band = Band(roi, zone, frame, i, multithreading);
      piximg::ImageGuard crop(testing::LoadPng(i == 0 ? "band_a.png" : "band_b.png"));
      EXPECT_TRUE(testing::SamePixels(band->GetLeadOverlayRef(), crop.get())) << i;
    }
  }
  const auto flipped = Zone(R"("band": [10, 50, 110, 50, 20], "flip_horizontally": true)");
  FrameContainer band = Band(MakeRoi(flipped, {240, 160}), flipped, frame, 0);
  piximg::ImageGuard mirrored(testing::LoadPng("band_a_flop.png"));
  EXPECT_TRUE(testing::SamePixels(band->GetLeadOverlayRef(), mirrored.get()));
}

// OpenCV's warp over the same quadrangle: OpenCV samples at whole pixel
// coordinates where the band samples pixel centres, so its matrix is the
// band's shifted by half a pixel on both sides.
cv::Mat OpenCvBand(const cv::Mat& frame, const MinQuad2d& quad, MinSize size, int interpolation) {
  const cv::Point2f from[4] = {{0, 0}, {float(size.width), 0}, {float(size.width), float(size.height)},
                               {0, float(size.height)}};
  const cv::Point2f to[4] = {{float(quad.a.x), float(quad.a.y)}, {float(quad.b.x), float(quad.b.y)},
                             {float(quad.c.x), float(quad.c.y)}, {float(quad.d.x), float(quad.d.y)}};
  cv::Mat band_to_frame = cv::getPerspectiveTransform(from, to);
  const cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
  const cv::Mat unshift = (cv::Mat_<double>(3, 3) << 1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
  cv::Mat result;
  cv::warpPerspective(frame, result, unshift * band_to_frame * shift, cv::Size(size.width, size.height),
                      interpolation | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar::all(255));
  return result;
}

int InteriorDifference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat difference;
  cv::absdiff(a(cv::Rect(1, 1, a.cols - 2, a.rows - 2)), b(cv::Rect(1, 1, b.cols - 2, b.rows - 2)), difference);
  double largest = 0;
  cv::minMaxLoc(difference.reshape(1), nullptr, &largest);
  return static_cast<int>(largest);
}

TEST(BandImages, RotatedAndProjectiveBandsAgreeWithOpenCv) {
  FrameContainer frame = testing::LoadFrame("smooth.png");
  const cv::Mat frame_mat = piximg_test::MatOf(frame->GetRef(OverlayType::VIS));
  const qz::geo::ProjectiveTransformF perspective(
      qz::quad2<float>{{4.0f, 7.0f}, {230.0f, 2.0f}, {236.0f, 150.0f}, {9.0f, 158.0f}}, {240.0f, 160.0f},
      {0.0f, 0.0f});
  const qz::geo::ProjectiveTransformF identity;
  for (const qz::geo::ProjectiveTransformF* transform : {&identity, &perspective}) {
    const auto zone = Zone(R"("bands": [[20, 40, 200, 95, 26], [200, 20, 40, 140, 31]])");
    const RoiExtractorInfo roi = MakeRoi(zone, {240, 160}, transform);
    const std::vector<MinQuad2d> quads = roi.GetBandQuadrangles(zone);
    for (std::size_t i = 0; i < quads.size(); ++i) {
      FrameContainer band = Band(roi, zone, frame, i);
      const cv::Mat expected = OpenCvBand(frame_mat, quads[i], roi.GetBandSizes()[i], cv::INTER_LINEAR);
      EXPECT_LE(InteriorDifference(piximg_test::MatOf(band->GetLeadOverlayRef()), expected), 1) << i;
    }
  }
}

TEST(BandImages, ValidityMaskIsFullOnlyWhereTheBandIsInsideTheFrame) {
  FrameContainer frame = testing::LoadFrame("frame.png");
  // Rows 150 to 169 of the frame: the last ten lie outside it.
  const auto zone = Zone(R"("band": [0, 160, 240, 160, 20])");
  const RoiExtractorInfo roi = MakeRoi(zone, {240, 160});
  FrameContainer band = Band(roi, zone, frame, 0);
  const PixImg& mask = band->GetRef(OverlayType::MASK);
  ASSERT_EQ(mask.height, 20);
  for (int y = 0; y < 20; ++y) {
    const std::uint8_t* row = piximg::GetLine<std::uint8_t>(mask, y);
    for (int x = 0; x < 240; ++x) ASSERT_EQ(row[x], y < 10 ? 255 : 0) << x << "," << y;
  }
}

TEST(BandImages, ExtractionErrors) {
  FrameContainer frame = testing::LoadFrame("frame.png");
  const auto zone = Zone(R"("band": [10, 50, 110, 50, 20])");
  const RoiExtractorInfo roi = MakeRoi(zone, {240, 160});
  FrameContainer band = ImageOverlaysContainer::Create();
  band->SetSize(100, 20);
  EXPECT_EQ(ErrorOf([&] { roi.ZoneImage(band, zone, frame, 1, true); }), "Bad band index 1 for zone tpl:zone");

  // A frame overlay of 16-bit samples.
  FrameContainer wide = ImageOverlaysContainer::Create();
  wide->SetSize(240, 160);
  wide->SetLeadOverlayType(OverlayType::VIS);
  wide->SetParentImpl(frame, [](const PixImg&, PixImg& dst, const OverlayType&) {
    if (piximg::SetupPrototype(dst, 240, 160, 3, TYP_UINT16) < 0) throw std::runtime_error("no image");
  });
  FrameContainer from_wide = Band(roi, zone, wide, 0);
  EXPECT_EQ(ErrorOf([&] { from_wide->GetLeadOverlayRef(); }),
            "non-uint8 image in Overlay::Parent::RoiExtractorInfo::ZoneImage\n");

  // A band collapsed to a point by the template transform.
  qz::geo::ProjectiveTransformF collapse;
  collapse[0][0] = 0.0f;
  collapse[1][1] = 0.0f;
  RoiExtractorInfo collapsed = MakeRoi(zone, {240, 160});
  collapsed.SetTemplateTransform(collapse);
  FrameContainer degenerate = Band(collapsed, zone, frame, 0);
  EXPECT_EQ(ErrorOf([&] { degenerate->GetLeadOverlayRef(); }), "Cannot compute transform in ZoneImage\n");

  // A source record that holds no consistent image: the warp refuses it, and
  // the band reports the failed call instead of keeping an unwritten image.
  static std::uint8_t pixels[16];
  frame->AddHorizontal(
      [](const PixImg&, PixImg& dst) {
        dst = PixImg{TYP_UINT8, 4, 4, 1, 1, 0, pixels, nullptr};
      },
      OverlayType::VIS, OverlayType::SATUR_SUPPRESS, false);
  FrameContainer broken = Band(roi, zone, frame, 0);
  const std::string error = ErrorOf([&] { broken->GetRef(OverlayType::SATUR_SUPPRESS); });
  EXPECT_EQ(error.rfind("Call of [", 0), 0u) << error;
  EXPECT_NE(error.find("failed with error CONTRACT_VIOLATION"), std::string::npos) << error;
}

TEST(BandImages, LeadOfTheBandIsAskedWithoutLockingInsideItsGenerator) {
  FrameContainer frame = testing::LoadFrame("frame.png");
  const auto zone = Zone(R"("band": [10, 50, 110, 50, 20])");
  const RoiExtractorInfo roi = MakeRoi(zone, {240, 160});
  FrameContainer band = Band(roi, zone, frame, 0);
  // Producing the lead itself asks the band for its lead's state from within
  // the lead slot's own generator.
  auto produced = std::async(std::launch::async, [&] { return band->GetLeadOverlayRef().width; });
  ASSERT_EQ(produced.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(produced.get(), 100);

  // Once a workflow replaced the lead image, further overlays come at its
  // size.
  piximg::ImageGuard smaller;
  ASSERT_EQ(piximg::SetupPrototype(smaller.get(), 50, 10, 3, TYP_UINT8), 0);
  ASSERT_EQ(band->AddWorkingOverlay<std::uint8_t>(smaller.get(), true), 0);
  const PixImg& grey = band->GetRef(OverlayType::MASK);
  EXPECT_EQ(grey.width, 50);
  EXPECT_EQ(grey.height, 10);
}

TEST(BandImages, TemplateImageAndFullImage) {
  FrameContainer frame = testing::LoadFrame("frame.png");
  qz::geo::ProjectiveTransformF shift;
  shift[0][2] = 10.0f;
  shift[1][2] = 40.0f;
  RoiExtractorInfo roi;
  roi.SetTemplateTransform(shift);
  FrameContainer tpl_image = ImageOverlaysContainer::Create();
  tpl_image->SetSize(100, 20);
  tpl_image->SetLeadOverlayType(OverlayType::VIS);
  roi.TemplateImage(tpl_image, frame, false);
  piximg::ImageGuard crop(testing::LoadPng("band_a.png"));
  EXPECT_TRUE(testing::SamePixels(tpl_image->GetLeadOverlayRef(), crop.get()));

  piximg::ImageGuard full;
  ASSERT_EQ(piximg::SetupPrototype(full.get(), 100, 20, 3, TYP_UINT8), 0);
  roi.FullImage(full.get(), frame->GetRef(OverlayType::VIS));
  EXPECT_TRUE(testing::SamePixels(full.get(), crop.get()));
}

TEST(BandGeometry, DocumentFields) {
  RoiExtractorInfo roi;
  qz::fpw::DocumentField first, second;
  roi.AddField("name", &first);
  roi.AddField("name", &second);
  EXPECT_EQ(roi.GetFields().at("name"), &first);
  EXPECT_TRUE(roi.HasField("name"));
  EXPECT_FALSE(roi.HasField("other"));
  EXPECT_EQ(roi.GetFieldPpmm("name"), 10.0f);
  EXPECT_EQ(roi.GetFieldScale("name"), 1.0f);
  EXPECT_EQ(ErrorOf([&] { roi.GetFieldScale("other"); }), "map::at");
}

}  // namespace
}  // namespace qz::zpw
