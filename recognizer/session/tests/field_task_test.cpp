#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "common/json_document.h"
#include "piximg/record.h"
#include "recognizer/session/field_task.h"
#include "recognizer/session/tests/test_support.h"

namespace tolvex_internal::testing {
namespace {

using qz::utils::OverlayType;

// Records the layer it was given; gives the field an image when asked to.
class FakeWorkflowSession : public qz::fpw::FieldProcessingWorkflowSession {
 public:
  FakeWorkflowSession() : FieldProcessingWorkflowSession(std::make_shared<qz::fpw::SessionOptions>()) {}
  void ProcessField(qz::fpw::PhysicalField& field, const std::unique_ptr<qz::fpw::DocumentField>&,
                    const PixImg& image, std::shared_ptr<qz::fe::DocFeaturesInfo>) override {
    ++calls;
    channels = image.channels;
    if (give_image) field.GetImage()->AddImageOverlay<std::uint8_t>(image, OverlayType::VIS);
  }
  int calls = 0;
  int channels = 0;
  bool give_image = true;
};

std::unique_ptr<qz::fpw::DocumentField> Field(const std::string& spectrum) {
  RegisterAll();
  std::string text = R"({"workflow": {"mclass": "FieldProcessingWorkflow", "type": "dummy"})";
  if (!spectrum.empty()) text += R"(, "lead_spectrum_type": ")" + spectrum + "\"";
  const qz::yajl::Document document(text + "}", "field.json");
  auto field = std::make_unique<qz::fpw::DocumentField>();
  field->Configure(qz::yajl::Node(document), qz::arch::FilePath(), {"doc", "page", "name"});
  return field;
}

class FieldTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PixImg frame = ReadFrame("frames/frame3.bin", 9, 7, 3);
    piximg::ImageGuard guard(frame);
    qz::utils::GuardedPixImgList images;
    PrepareSnapshotRgbImage({}, overlays_, frame, {0, 0, 9, 7}, images);
  }
  std::shared_ptr<qz::utils::ImageOverlaysContainer> overlays_ = qz::utils::ImageOverlaysContainer::Create();
  FakeWorkflowSession session_;
  const std::string name_ = "surname";
};

TEST_F(FieldTaskTest, TheFieldIsRecognisedFromTheLayerItsConfigurationNames) {
  const struct {
    const char* spectrum;
    int channels;
  } cases[] = {{"", 3}, {"vis", 3}, {"vis_grayscale", 1}, {"rgb", 3}};
  for (const auto& c : cases) {
    const auto config = Field(c.spectrum);
    qz::fpw::PhysicalField field(qz::fpw::PhysicalField::kTextField, name_, {}, {});
    session_.calls = 0;
    FieldProcessingTask(config, field, overlays_, session_, name_)();
    EXPECT_EQ(session_.calls, 1) << c.spectrum;
    EXPECT_EQ(session_.channels, c.channels) << c.spectrum;
  }
}

TEST_F(FieldTaskTest, AMissingLayerLeavesTheFieldAlone) {
  const auto config = Field("uv");
  qz::fpw::PhysicalField field(qz::fpw::PhysicalField::kTextField, name_, {}, {});
  FieldProcessingTask(config, field, overlays_, session_, name_)();
  EXPECT_EQ(session_.calls, 0);
  EXPECT_EQ(field.GetImage()->GetLeadOverlayType(), OverlayType::COUNT);
}

TEST_F(FieldTaskTest, OnlyValueFieldsMayEndWithoutAnImage) {
  session_.give_image = false;
  const auto config = Field("vis");
  for (const std::int32_t type : {0, 1, 2, 3, 4}) {
    qz::fpw::PhysicalField field(type, name_, {}, {});
    const std::string message = ErrorOf([&] { FieldProcessingTask(config, field, overlays_, session_, name_)(); });
    EXPECT_EQ(message, type == qz::fpw::PhysicalField::kValueField
                           ? "<no exception>"
                           : "PhysicalField surname does not contain valid image after processing")
        << type;
  }
}

class Identity : public qz::geo::PlaneTransformF {
 public:
  qz::pnt2<float> MapPoint(const qz::pnt2<float>& p) const override { return p; }
  std::array<float, 3> MapHomogeneous(float x, float y, float w) const override { return {x, y, w}; }
};

// The largest factor whose moved corner still truncates inside: found by
// stepping the factor on a fine grid, independently of the bisection.
double LargestFittingFactor(double limit, const std::function<bool(double)>& fits) {
  double best = 0.0;
  for (int step = 0; step <= 1000000; ++step) {
    const double factor = limit * step / 1000000.0;
    if (fits(factor)) best = factor;
  }
  return best;
}

TEST(ExtensionFitting, TheBisectionEndsWithinHalfAPixelOfTheLargestFittingFactor) {
  const Identity identity;
  const MinQuad base = {{10, 20}, {50, 22}, {50, 42}, {10, 40}};
  const struct {
    bool top;
    double factor;
  } cases[] = {{true, 2.0}, {true, 1.06}, {false, 5.0}, {false, 2.9}};
  for (const auto& c : cases) {
    MinQuad enlarged = base;
    double factor = c.factor;
    const double tolerance = 0.5 / 20.0;  // both side edges are 20 long
    const double result = c.top ? FitTopExtension(base, enlarged, factor, 100, 100, identity)
                                : FitBottomExtension(base, enlarged, factor, 100, 100, identity);
    EXPECT_EQ(result, factor);
    // Top: y = 20 - trunc(20 f) and 22 - trunc(20 f) stay > -1; bottom:
    // y = 42 + trunc(20 f) and 40 + trunc(20 f) stay < 101.
    const double largest = LargestFittingFactor(c.factor, [&](double f) {
      const double moved = std::trunc(20 * f);
      return c.top ? 20 - moved > -1 : 42 + moved < 101;
    });
    EXPECT_LE(std::abs(result - largest), tolerance) << result << " vs " << largest;
    if (c.top) {
      EXPECT_EQ(enlarged.a.y, 20 - static_cast<int>(std::trunc(20 * result)));
      EXPECT_EQ(enlarged.c.y, 42);  // the other edge stays
    } else {
      EXPECT_EQ(enlarged.c.y, 42 + static_cast<int>(std::trunc(20 * result)));
      EXPECT_EQ(enlarged.a.y, 20);
    }
  }
}

TEST(ExtensionFitting, SmallOrNonFiniteFactorsComeBackUnchanged) {
  const Identity identity;
  const MinQuad base = {{10, 20}, {50, 20}, {50, 40}, {10, 40}};
  for (const double start : {0.025, 0.0, -3.0, std::nan(""), HUGE_VAL}) {
    MinQuad enlarged = base;
    double factor = start;
    const double result = FitTopExtension(base, enlarged, factor, 100, 100, identity);
    EXPECT_TRUE(result == start || (std::isnan(result) && std::isnan(start)));
    EXPECT_EQ(enlarged.a.y, 20);
  }
  // A degenerate edge has no half pixel to fit within.
  const MinQuad point = {{5, 5}, {5, 5}, {5, 5}, {5, 5}};
  MinQuad enlarged = point;
  double factor = 4.0;
  EXPECT_EQ(FitBottomExtension(point, enlarged, factor, 10, 10, identity), 4.0);
}

TEST(StaggeringGenerator, OffsetsHaveTheDrawnIntegerLength) {
  StaggeringGenerator generator;
  generator.SetDistances(0, 0);
  for (int i = 0; i < 20; ++i) {
    const auto offset = generator.NextStaggeringOffset();
    EXPECT_EQ(offset.first, 0.0);
    EXPECT_EQ(std::abs(offset.second), 0.0);
  }
  generator.SetDistances(3, 3);
  std::set<double> xs;
  for (int i = 0; i < 200; ++i) {
    const auto [dx, dy] = generator.NextStaggeringOffset();
    EXPECT_EQ(dx, std::trunc(dx));
    EXPECT_LE(std::abs(dx), 3.0);
    EXPECT_EQ(std::abs(dy), std::sqrt(9 - dx * dx));
    xs.insert(dx);
  }
  EXPECT_EQ(xs.size(), 7u);  // every dx in [-3, 3] comes up
  generator.SetDistances(StaggeringGenerator::kMaxDistance - 1, StaggeringGenerator::kMaxDistance);
  for (int i = 0; i < 50; ++i) {
    const auto [dx, dy] = generator.NextStaggeringOffset();
    const double length = std::round(std::hypot(dx, dy));
    EXPECT_GE(length, StaggeringGenerator::kMaxDistance - 1.0);
    EXPECT_LE(length, StaggeringGenerator::kMaxDistance);
  }
}

TEST(StaggeringGenerator, EqualSeedsGiveEqualOffsets) {
  StaggeringGenerator first, second;
  first.SetDistances(2, 40);
  second.SetDistances(2, 40);
  first.Seed(2147483647ull + 12345);
  second.Seed(12345);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(first.NextStaggeringOffset(), second.NextStaggeringOffset());
  // Seed 0 is taken as 1, the engine's first state.
  StaggeringGenerator fresh, zero;
  fresh.SetDistances(2, 40);
  zero.SetDistances(2, 40);
  zero.Seed(0);
  EXPECT_EQ(fresh.NextStaggeringOffset(), zero.NextStaggeringOffset());
  EXPECT_EQ(&GetStaggeringGenerator(), &GetStaggeringGenerator());
}

TEST(StaggeringGenerator, DistancesOutsideTheSafeRangeAreRefusedWhenRead) {
  const std::string refused = "StaggeringGenerator: distances must satisfy 0 <= minimum <= maximum <= 46340";
  const struct {
    SessionOptions options;
    std::string message;
  } cases[] = {
      {{}, ""},
      {{{"staggeringDistMin", "3"}, {"staggeringDistMax", "46340"}}, ""},
      {{{"staggeringDistMin", "1"}, {"staggeringDistMax", "0"}}, refused},  // would divide by zero
      {{{"staggeringDistMax", "46341"}}, refused},                         // its square overflows 32 bits
      {{{"staggeringDistMin", "-1"}, {"staggeringDistMax", "2"}}, refused},
      {{{"staggeringDistMax", "99999999999999999999"}}, "StaggeringGenerator: staggeringDistMax must be a decimal integer"},
      {{{"staggeringDistMin", "2x"}}, "StaggeringGenerator: staggeringDistMin must be a decimal integer"},
      {{{"staggeringDistMin", ""}}, "StaggeringGenerator: staggeringDistMin must be a decimal integer"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { ReadStaggeringDistances(c.options); }), c.message.empty() ? "<no exception>" : c.message);
  }
  StaggeringGenerator generator;
  EXPECT_EQ(ErrorOf([&] { generator.SetDistances(5, 4); }), refused);
}

}  // namespace
}  // namespace tolvex_internal::testing
