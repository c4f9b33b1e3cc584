// Rectangle attributes: the texts are compared whole, as written without any
// white space; the band geometry against the system library's BandQuad.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/testing/thrown.h"
#include "recognizer/session/utils/rect_attributes.h"
#include "recognizer/session/utils/rect_helpers.h"

namespace {

using namespace tolvex_internal::utils;
using qz::common::testing::ThrownText;

template <typename Call>
std::string InvalidArgument(Call call) {
  return ThrownText<std::invalid_argument>(call);
}

struct Band {
  std::int32_t x0, y0, x1, y1, thickness;
};

TEST(RectAttributes, OneListScaledAndNamedBySpectrum) {
  // (-3) x 0.5 truncates toward zero: -1.
  EXPECT_EQ(RectsToJsonAttribute("z", {{3, 3, 5, 5}}, "vis", 0.5f, 2.0f), R"({"z":{"rects":[[1,6,2,10]]}})");
  EXPECT_EQ(RectsToJsonAttribute("z", {{-3, 0, 1, 1}}, "vis", 0.5f, 1.0f), R"({"z":{"rects":[[-1,0,0,1]]}})");
  EXPECT_EQ(RectsToJsonAttribute("photo", {{10, 20, 300, 400}, {0, 0, 5, 5}}, "uv", 1.0f, 1.0f),
            R"({"photo_uv":{"rects":[[10,20,300,400],[0,0,5,5]]}})");
  EXPECT_EQ(RectsToJsonAttribute("photo", {{1, 2, 3, 4}}, "ovd", 1.0f, 1.0f), R"({"photo_ovd":{"rects":[[1,2,3,4]]}})");
  EXPECT_EQ(RectsToJsonAttribute("photo", {{1, 2, 3, 4}}, "ir", 1.0f, 1.0f), R"({"photo_ir":{"rects":[[1,2,3,4]]}})");
  EXPECT_EQ(RectsToJsonAttribute("photo", {}, "ir", 1.0f, 1.0f), "");
  // The spectrum is checked first, also for an empty list.
  EXPECT_EQ(InvalidArgument([] { RectsToJsonAttribute("z", {}, "VIS", 1.0f, 1.0f); }), "Unknown spectrum type: \"VIS\"");
  EXPECT_EQ(InvalidArgument([] { RectsToJsonAttribute("z", {{1, 1, 1, 1}}, "", 1.0f, 1.0f); }),
            "Unknown spectrum type: \"\"");
  EXPECT_EQ(InvalidArgument([] { RectsToJsonAttribute("z", {{2000000000, 0, 1, 1}}, "vis", 4.0f, 1.0f); }),
            "Scaled rectangle outside the 32-bit range");
  EXPECT_EQ(InvalidArgument([] { RectsToJsonAttribute("z", {{1, 0, 1, 1}}, "vis", NAN, 1.0f); }),
            "Scaled rectangle outside the 32-bit range");
}

TEST(RectAttributes, BandsAndQuadrangles) {
  const MinQuad2d page = BandToQuad(Band{0, 50, 100, 50, 20});
  const qz::pnt2<double> corners[4] = {page.a, page.b, page.c, page.d};
  const double expected[4][2] = {{0, 40}, {100, 40}, {100, 60}, {0, 60}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(corners[i].x, expected[i][0], 1e-9);
    EXPECT_NEAR(corners[i].y, expected[i][1], 1e-9);
  }
  EXPECT_EQ(BandToJsonAttribute("page", Band{0, 50, 100, 50, 20}, "vis", 1.0f, 1.0f),
            R"({"page":{"rects":[[0,40,100,20]]}})");
  // Oblique bands: the deterministic functions agree with the system's.
  for (const Band& b : {Band{3, 7, 120, 80, 15}, Band{50, 10, 5, 90, 9}, Band{0, 0, -40, 0, 6}}) {
    const MinQuad2d det = BandToQuad(b);
    const MinQuad2d libm = BandQuad(b.x0, b.y0, b.x1, b.y1, b.thickness);
    EXPECT_NEAR(det.a.x, libm.a.x, 1e-9);
    EXPECT_NEAR(det.a.y, libm.a.y, 1e-9);
    EXPECT_NEAR(det.c.x, libm.c.x, 1e-9);
    EXPECT_NEAR(det.c.y, libm.c.y, 1e-9);
  }
  // The bounding rectangle carries no "+1" and its maxima start at 0.
  EXPECT_EQ(QuadToJsonAttribute("q", MinQuad{{2, 3}, {12, 3}, {12, 9}, {2, 9}}, "vis", 1.0f, 1.0f),
            R"({"q":{"rects":[[2,3,10,6]]}})");
  const MinRect negative = BoundingRectOfQuad(MinQuad2d{{-10, -10}, {-5, -10}, {-5, -4}, {-10, -4}});
  EXPECT_EQ(negative.x, -10);
  EXPECT_EQ(negative.width, 10);
}

TEST(RectAttributes, ZoneBandsBecomeCheckedZones) {
  qz::ocr::OcrField field;
  AddZoneBandsAttribute(field, "page", std::vector<Band>{{0, 50, 100, 50, 20}}, "vis");
  EXPECT_EQ(field.attributes.at("checked_zones"), R"({"page":{"rects":[[0,40,100,20]]}})");
  for (const std::vector<Band>& bands : {std::vector<Band>{}, std::vector<Band>{{0, 0, 1, 0, 1}, {0, 0, 1, 0, 1}}}) {
    EXPECT_EQ(InvalidArgument([&] { AddZoneBandsAttribute(field, "T", bands, "vis"); }),
              "Zone on template \"T\" has invalid size of bands!");
  }
  EXPECT_EQ(InvalidArgument([&] { AddZoneBandsAttribute(field, "T", std::vector<Band>{{0, 0, 1, 0, 1}}, "UV"); }),
            "Unknown spectrum type: \"UV\"");
  EXPECT_EQ(field.attributes.at("checked_zones"), R"({"page":{"rects":[[0,40,100,20]]}})");
}

TEST(RectAttributes, MergeSortsListsAndKeepsEachRectangleOnce) {
  EXPECT_EQ(ParseRectsAttribute({"", R"({"b":{"rects":[[1,2,3,4]]}})",
                                 R"({"B":{"rects":[[1,2,3,4],[5,6,7,8]]},"b":{"rects":[[1,2,3,4]]}})"}),
            R"({"B":{"rects":[[1,2,3,4],[5,6,7,8]]},"b":{"rects":[[1,2,3,4]]}})");
  EXPECT_EQ(ParseRectsAttribute({}), "");
  EXPECT_EQ(ParseRectsAttribute({"", ""}), "");
  EXPECT_EQ(ParseRectsAttribute({R"({"a":{"rects":[]}})", "{}"}), "");
  // Order of first sight within a list, across texts.
  EXPECT_EQ(ParseRectsAttribute({R"({"z":{"rects":[[9,9,9,9]]}})", R"({"z":{"rects":[[1,1,1,1],[9,9,9,9]]}})"}),
            R"({"z":{"rects":[[9,9,9,9],[1,1,1,1]]}})");
}

TEST(RectAttributes, MergeErrors) {
  EXPECT_EQ(InvalidArgument([] { ParseRectsAttribute({R"({"a":{"rects":[[1,2,3]]}})"}); }), "Invalid rect size");
  EXPECT_EQ(InvalidArgument([] { ParseRectsAttribute({R"({"a":{"rects":[[1,2]]}})"}); }), "Invalid rect size");
  // Texts that are not rectangle attributes fail with the JSON node's error,
  // which names the node.
  const struct {
    const char* text;
    const char* ending;
  } cases[] = {{"[1]", "non-object nodes has no key-childs"},
               {R"({"a":{}})", "no such child: rects"},
               {R"({"a":{"rects":[["1",2,3,4]]}})", "trash in array"},
               {R"({"a":{"rects":[5]}})", "non-array nodes cannot fill vectors"}};
  for (const auto& c : cases) {
    const std::string text = InvalidArgument([&] { ParseRectsAttribute({c.text}); });
    EXPECT_NE(text.find(c.ending), std::string::npos) << c.text << ": " << text;
  }
  EXPECT_THROW(ParseRectsAttribute({"not json"}), std::invalid_argument);

  std::ostringstream out;
  {
    qz::yajl::Emitter emitter(&out);
    emitter.OpenObject();
    emitter.Key("a");
    // The bad list is refused before anything is written.
    EXPECT_EQ(InvalidArgument([&] { EmitRects(emitter, {{1, 2, 3, 4}, {1, 2, 3}}); }), "Invalid rect size");
    EmitRects(emitter, {{1, 2, 3, 4}});
    emitter.CloseObject();
  }
  EXPECT_EQ(out.str(), R"({"a":{"rects":[[1,2,3,4]]}})");
}

}  // namespace
