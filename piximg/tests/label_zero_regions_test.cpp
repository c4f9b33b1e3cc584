// LabelZeroRegions against OpenCV's connectedComponents (4-connectivity) on
// mask == 0, the raster numbering, the worked ring, and the refusals (a label
// image of another size is never written).

#include "piximg/label_zero_regions.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "piximg/testing/test_images.h"
#include "piximg/tests/grey_pictures.h"

namespace {

using piximg_test::GreyPicture;
using piximg_test::Layout;
using piximg_test::TestImage;

std::uint32_t LabelAt(const PixImg& labels, int y, int x) {
  return reinterpret_cast<const std::uint32_t*>(RowPtr(labels, y))[x];
}

TEST(LabelZeroRegions, PartitionsLikeOpenCvInRasterOrder) {
  struct Case {
    int width, height;
    double density;
  } cases[] = {{64, 48, 0.5}, {200, 120, 0.35}, {131, 77, 0.6}, {1, 50, 0.4}, {300, 3, 0.5},
               {40, 40, 0.0}, {40, 40, 1.0}};
  unsigned seed = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " density " << c.density);
    ++seed;
    const GreyPicture p =
        piximg_test::RandomMask(c.width, c.height, c.density, seed, 1 + seed % 200);
    TestImage mask(TYP_UINT8, c.width, c.height, 1,
                   seed % 2 ? Layout::kBottomUp : Layout::kPadded);
    piximg_test::CopyInto(mask.img(), p);
    TestImage labels(TYP_UINT32, c.width, c.height, 1);
    std::uint32_t count = 12345;
    ASSERT_EQ(LabelZeroRegions(&labels.img(), &mask.img(), &count), 0);
    EXPECT_TRUE(labels.CanariesIntact());

    cv::Mat cv_labels;
    const int n = cv::connectedComponents(p.Mat() == 0, cv_labels, 4, CV_32S);
    EXPECT_EQ(count, static_cast<std::uint32_t>(n - 1));
    // One-to-one between the labellings, and labels appear in raster order.
    std::map<int, std::uint32_t> cv_to_ours;
    std::map<std::uint32_t, int> ours_to_cv;
    std::uint32_t next = 1;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const std::uint32_t ours = LabelAt(labels.img(), y, x);
        const int theirs = cv_labels.at<int>(y, x);
        ASSERT_EQ(ours == 0, p.at(y, x) != 0) << y << "," << x;
        if (ours == 0) continue;
        if (ours_to_cv.find(ours) == ours_to_cv.end()) {
          ASSERT_EQ(ours, next++) << "labels number the regions by their first pixel";
          ours_to_cv[ours] = theirs;
        }
        ASSERT_EQ(ours_to_cv[ours], theirs);
        const auto known = cv_to_ours.emplace(theirs, ours);
        ASSERT_EQ(known.first->second, ours);
      }
    EXPECT_EQ(next - 1, count);
  }
}

TEST(LabelZeroRegions, RingAroundACentre) {
  // Zeros outside a ring of 255 and inside it: the outside (which holds the
  // top-left pixel) is 1, the centre 2, the ring 0.
  const int n = 9;
  TestImage mask(TYP_UINT8, n, n, 1), labels(TYP_UINT32, n, n, 1);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const bool outer = y >= 2 && y <= 6 && x >= 2 && x <= 6;
      const bool inner = y >= 3 && y <= 5 && x >= 3 && x <= 5;
      const bool ring = outer && !inner;
      RowPtr(mask.img(), y)[x] = ring ? 255 : 0;
    }
  std::uint32_t count = 0;
  ASSERT_EQ(LabelZeroRegions(&labels.img(), &mask.img(), &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(LabelAt(labels.img(), 0, 0), 1u);
  EXPECT_EQ(LabelAt(labels.img(), 8, 8), 1u);
  EXPECT_EQ(LabelAt(labels.img(), 4, 4), 2u);
  EXPECT_EQ(LabelAt(labels.img(), 2, 4), 0u);
}

TEST(LabelZeroRegions, RefusalsNeverWriteTheLabels) {
  TestImage mask(TYP_UINT8, 20, 15, 1), small(TYP_UINT32, 19, 15, 1),
      short_(TYP_UINT32, 20, 14, 1),
      labels(TYP_UINT32, 20, 15, 1), bytes(TYP_UINT8, 20, 15, 1), rgb(TYP_UINT8, 20, 15, 3),
      words(TYP_UINT16, 20, 15, 1);
  std::mt19937 rng(1);
  small.FillRandom(rng);
  short_.FillRandom(rng);
  labels.FillRandom(rng);
  const std::vector<std::uint8_t> small_before = small.Bytes(), short_before = short_.Bytes(),
                                  labels_before = labels.Bytes();
  std::uint32_t count = 77;
  EXPECT_EQ(LabelZeroRegions(&small.img(), &mask.img(), &count), -1) << "narrower label image";
  EXPECT_EQ(LabelZeroRegions(&short_.img(), &mask.img(), &count), -1) << "lower label image";
  EXPECT_EQ(LabelZeroRegions(&bytes.img(), &mask.img(), &count), -1) << "byte labels";
  EXPECT_EQ(LabelZeroRegions(&labels.img(), &rgb.img(), &count), -1) << "three-channel mask";
  EXPECT_EQ(LabelZeroRegions(&labels.img(), &words.img(), &count), -1) << "uint16 mask";
  EXPECT_EQ(LabelZeroRegions(&labels.img(), &mask.img(), nullptr), -1) << "no count";
  EXPECT_EQ(LabelZeroRegions(nullptr, &mask.img(), &count), -1);
  EXPECT_EQ(small.Bytes(), small_before);
  EXPECT_EQ(short_.Bytes(), short_before);
  EXPECT_EQ(labels.Bytes(), labels_before);
  EXPECT_EQ(count, 77u);
}

}  // namespace
