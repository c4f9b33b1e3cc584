// Rectangle morphology against the outside tools: OpenCV's erode, dilate
// and morphologyEx (MORPH_RECT) for the sample types it takes, and
// ImageMagick's closings of PGM/PPM files (tests/data/make_morph_fixtures.py).
// Border options map as BO_REPEAT -> BORDER_REPLICATE and virtual pixels
// "edge", BO_SYMMETRIC -> BORDER_REFLECT and "mirror", BO_CONSTANT ->
// BORDER_CONSTANT with the value and "background", BO_CYCLIC -> "tile",
// BO_VOID -> OpenCV's default morphology border.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "piximg/cpu_features.h"
#include "piximg/morphology.h"
#include "piximg/record.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/morph_calls.h"
#include "piximg/testing/pnm_files.h"
#include "piximg/testing/test_images.h"

namespace {

using piximg_test::Layout;
using piximg_test::MatOf;
using piximg_test::MorphOp;
using piximg_test::TestImage;

struct Shape {
  int width, height, channels;
};

template <typename T>
void FillSamples(TestImage& image, std::mt19937& rng) {
  PixImg& img = image.img();
  if constexpr (std::is_floating_point_v<T>) {
    // Finite values: OpenCV stands for a missing sample with the largest
    // finite value, where the image core takes an infinity.
    std::uniform_int_distribution<int> quarter(-400, 400);
    for (int y = 0; y < img.height; ++y) {
      T* row = reinterpret_cast<T*>(RowPtr(img, y));
      for (int i = 0; i < img.width * img.channels; ++i) row[i] = static_cast<T>(quarter(rng) / 4.0);
    }
  } else {
    image.FillRandom(rng);
  }
}

int CvBorder(BorderOption bo) {
  switch (bo) {
    case BO_REPEAT: return cv::BORDER_REPLICATE;
    case BO_SYMMETRIC: return cv::BORDER_REFLECT;
    default: return cv::BORDER_CONSTANT;
  }
}

template <typename T>
cv::Mat OpenCvResult(const cv::Mat& src, MorphOp op, int wx, int wy, BorderOption bo, const std::vector<T>& value) {
  cv::Scalar border = cv::morphologyDefaultBorderValue();
  if (bo == BO_CONSTANT) {
    border = cv::Scalar::all(0);
    for (std::size_t c = 0; c < value.size(); ++c) border[static_cast<int>(c)] = static_cast<double>(value[c]);
  }
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * wx + 1, 2 * wy + 1));
  const int cv_op = op == MorphOp::kErode    ? cv::MORPH_ERODE
                    : op == MorphOp::kDilate ? cv::MORPH_DILATE
                    : op == MorphOp::kOpen   ? cv::MORPH_OPEN
                                             : cv::MORPH_CLOSE;
  cv::Mat dst;
  cv::morphologyEx(src, dst, cv_op, element, cv::Point(-1, -1), 1, CvBorder(bo), border);
  return dst;
}

bool SameMat(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  const cv::Mat differs = a.reshape(1) != b.reshape(1);
  return cv::countNonZero(differs) == 0;
}

template <typename T>
class MorphOpenCv : public ::testing::Test {};
using CvTypes = ::testing::Types<std::uint8_t, std::uint16_t, std::int16_t, real32_t, real64_t>;
TYPED_TEST_SUITE(MorphOpenCv, CvTypes);

TYPED_TEST(MorphOpenCv, EqualsOpenCvMorphology) {
  using T = TypeParam;
  const Shape shapes[] = {{1, 1, 1}, {17, 9, 1}, {40, 23, 3}, {5, 70, 2}, {33, 16, 4}};
  const std::pair<int, int> wings[] = {{1, 1}, {3, 0}, {0, 5}, {15, 12}, {16, 13}, {40, 2}, {2, 100}};
  std::mt19937 rng(11);
  for (const Shape& s : shapes) {
    TestImage src(kPixTypeOf<T>, s.width, s.height, s.channels, Layout::kPadded);
    FillSamples<T>(src, rng);
    std::vector<T> value;
    for (int c = 0; c < s.channels; ++c) value.push_back(static_cast<T>(17 * c + 5));
    for (const BorderOption bo : {BO_REPEAT, BO_SYMMETRIC, BO_CONSTANT, BO_VOID}) {
      for (const MorphOp op : {MorphOp::kErode, MorphOp::kDilate, MorphOp::kOpen, MorphOp::kClose}) {
        for (const auto& [wx, wy] : wings) {
          const cv::Mat expected = OpenCvResult<T>(MatOf(src.img()), op, wx, wy, bo, value);
          const std::string where = std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
                                    std::to_string(s.channels) + " option " + std::to_string(bo) + " op " +
                                    std::to_string(static_cast<int>(op)) + " wings " + std::to_string(wx) + "," + std::to_string(wy);
          TestImage dst(kPixTypeOf<T>, s.width, s.height, s.channels, Layout::kPadded);
          ASSERT_EQ(piximg_test::RunRunTime<T>(op, bo, dst.img(), src.img(), wx, wy, value.data()), 0) << where;
          EXPECT_TRUE(SameMat(MatOf(dst.img()), expected)) << where << " run-time";
          for (const bool sse : {false, true}) {
            piximg_testing::ForceNoAvx2(sse);
            TestImage typed(kPixTypeOf<T>, s.width, s.height, s.channels, Layout::kPadded);
            const int rc = piximg_test::RunTyped<T>(op, bo, typed.img(), src.img(), wx, wy, value.data());
            if (rc != piximg_test::kNoTypedMember) {
              ASSERT_EQ(rc, 0) << where;
              EXPECT_TRUE(SameMat(MatOf(typed.img()), expected)) << where << " typed" << (sse ? " sse" : "");
            }
          }
          piximg_testing::ForceNoAvx2(false);
        }
      }
    }
  }
}

// The dilation of the zone checks' masks (wings 15 and 10, mirrored border),
// in place as well.
TEST(MorphOpenCv, MirroredDilationInPlace) {
  std::mt19937 rng(5);
  TestImage image(TYP_UINT8, 130, 33, 1, Layout::kBottomUp);
  image.FillRandom(rng);
  cv::Mat original;
  cv::flip(cv::Mat(33, 130, CV_8U, RowPtr(image.img(), 32), static_cast<std::size_t>(-image.img().stride)), original, 0);
  ASSERT_EQ((piximg::MorphDilate<std::uint8_t, BO_SYMMETRIC>(image.img(), image.img(), 15, 10)), 0);
  const cv::Mat expected = OpenCvResult<std::uint8_t>(original, MorphOp::kDilate, 15, 10, BO_SYMMETRIC, {});
  cv::Mat result;
  cv::flip(cv::Mat(33, 130, CV_8U, RowPtr(image.img(), 32), static_cast<std::size_t>(-image.img().stride)), result, 0);
  EXPECT_TRUE(SameMat(result, expected));
  EXPECT_TRUE(image.CanariesIntact());
}

// ---- ImageMagick's closings ---------------------------------------------------

TEST(MorphImageMagick, ClosingsEqualConvertMorphologyClose) {
  const std::filesystem::path data = std::filesystem::path(QZ_MODULE_DIR) / "tests" / "data";
  const struct {
    BorderOption bo;
    const char* name;
  } options[] = {{BO_REPEAT, "repeat"}, {BO_CYCLIC, "cyclic"}, {BO_SYMMETRIC, "symmetric"}, {BO_CONSTANT, "constant"}};
  const std::pair<int, int> wings[] = {{1, 1}, {3, 0}, {0, 5}, {6, 4}};
  for (const char* ext : {"pgm", "ppm"}) {
    piximg_test::Pnm src = piximg_test::ReadPnm(data / (std::string("morph_close_src.") + ext));
    ASSERT_GT(src.channels, 0) << ext;
    const std::uint8_t grey[] = {77};
    const std::uint8_t colour[] = {10, 200, 30};
    const std::uint8_t* background = src.channels == 1 ? grey : colour;
    for (const auto& option : options) {
      for (const auto& [wx, wy] : wings) {
        const std::string name = std::string("morph_close_") + option.name + "_" + std::to_string(wx) + "x" +
                                 std::to_string(wy) + "." + ext;
        piximg_test::Pnm expected = piximg_test::ReadPnm(data / name);
        ASSERT_EQ(expected.channels, src.channels) << name;
        TestImage dst(TYP_UINT8, src.width, src.height, src.channels, Layout::kPadded);
        const PixImg view = src.View();
        ASSERT_EQ(CloseImage(&dst.img(), &view, wx, wy, option.bo, background), 0) << name;
        EXPECT_TRUE(SameMat(MatOf(dst.img()), MatOf(expected.View()))) << name;
        // In place.
        piximg_test::Pnm same = src;
        PixImg same_view = same.View();
        ASSERT_EQ(CloseImage(&same_view, &same_view, wx, wy, option.bo, background), 0) << name;
        EXPECT_EQ(same.bytes, expected.bytes) << name << " in place";
      }
    }
  }
}

}  // namespace
