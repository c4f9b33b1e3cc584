// FindConnComps and its state: components of random masks against OpenCV's
// connectedComponentsWithStats (both connectivities, every run checked
// against OpenCV's labels), the emission order, strips, the height limit,
// block storage and record recycling, and the refusals.

#include "piximg/conn_comps.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "piximg/testing/test_images.h"
#include "piximg/tests/grey_pictures.h"

namespace {

using piximg_test::GreyPicture;
using piximg_test::Layout;
using piximg_test::TestImage;

// Owns a state for the length of a test.
class State {
 public:
  State(int width, bool keep_zero, ConnectivityType connectivity, int max_height = -1) {
    EXPECT_EQ(InitializeCCState(&s_, width, keep_zero, connectivity, max_height), 0);
  }
  ~State() { EXPECT_EQ(FreeCCState(s_), 0); }
  CCState* get() { return s_; }

 private:
  CCState* s_ = nullptr;
};

struct Image {
  explicit Image(const GreyPicture& p, Layout layout = Layout::kPadded)
      : t(TYP_UINT8, p.width, p.height, 1, layout) {
    piximg_test::CopyInto(t.img(), p);
  }
  TestImage t;
};

GreyPicture FromRows(const std::vector<std::vector<int>>& rows) {
  GreyPicture p;
  p.height = static_cast<int>(rows.size());
  p.width = static_cast<int>(rows[0].size());
  for (const auto& r : rows)
    for (const int v : r) p.pixels.push_back(static_cast<std::uint8_t>(v));
  return p;
}

std::vector<ConnComp*> List(ConnComp* first) {
  std::vector<ConnComp*> list;
  for (ConnComp* c = first; c != nullptr; c = c->next) list.push_back(c);
  return list;
}

using Stats = std::tuple<int, int, int, int, int>;  // x, y, width, height, area

Stats StatsOf(const ConnComp* c) {
  return {c->rect.x, c->rect.y, c->rect.width, c->rect.height, c->area};
}

// Components of the mask per value, as OpenCV finds them on mask == value;
// checks that the runs of every component cover exactly one OpenCV component
// (as many pixels as its area, all with one label, no label twice).
void ExpectLikeOpenCv(const GreyPicture& p, const std::vector<ConnComp*>& comps,
                      int connectivity, bool keep_zero) {
  std::multiset<Stats> want, got;
  std::map<int, cv::Mat> labels_of_value;
  for (int v = keep_zero ? 0 : 1; v < 256; ++v) {
    const cv::Mat of_value = p.Mat() == v;
    if (cv::countNonZero(of_value) == 0) continue;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(of_value, labels, stats, centroids,
                                                   connectivity, CV_32S);
    for (int k = 1; k < n; ++k)
      want.insert({stats.at<int>(k, cv::CC_STAT_LEFT), stats.at<int>(k, cv::CC_STAT_TOP),
                   stats.at<int>(k, cv::CC_STAT_WIDTH), stats.at<int>(k, cv::CC_STAT_HEIGHT),
                   stats.at<int>(k, cv::CC_STAT_AREA)});
    labels_of_value[v] = labels;
  }
  std::set<std::pair<int, int>> seen;  // (value, OpenCV label)
  for (const ConnComp* c : comps) {
    got.insert(StatsOf(c));
    ASSERT_GT(c->run_count, 0u);
    const int value = p.at(c->runs[0].y, c->runs[0].x);
    const cv::Mat& labels = labels_of_value[value];
    const int label = labels.at<int>(c->runs[0].y, c->runs[0].x);
    EXPECT_TRUE(seen.insert({value, label}).second) << "an OpenCV component split";
    std::int64_t pixels = 0;
    for (std::uint64_t r = 0; r < c->run_count; ++r) {
      const ConnCompRun& run = c->runs[r];
      for (int x = run.x; x < run.x + run.length; ++x)
        ASSERT_EQ(labels.at<int>(run.y, x), label) << "run leaves its component";
      pixels += run.length;
    }
    EXPECT_EQ(pixels, c->area);
  }
  EXPECT_EQ(got, want);
}

TEST(FindConnComps, RandomMasksMatchOpenCv) {
  struct Case {
    int width, height;
    double density;
    int values;
  } cases[] = {{64, 48, 0.5, 1}, {200, 150, 0.3, 1}, {131, 77, 0.6, 1}, {301, 5, 0.45, 1},
               {1, 40, 0.5, 1},  {90, 60, 0.5, 3},   {47, 33, 0.8, 1}};
  unsigned seed = 1;
  for (const Case& c : cases)
    for (const ConnectivityType connectivity : {CT_4_CONNECTED, CT_8_CONNECTED}) {
      GreyPicture p = piximg_test::RandomMask(c.width, c.height, c.density, seed++);
      std::mt19937 rng(seed);
      if (c.values > 1)
        for (auto& v : p.pixels)
          if (v != 0) v = static_cast<std::uint8_t>(1 + rng() % c.values);
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " density " << c.density
                                      << " values " << c.values << " connectivity "
                                      << connectivity);
      Image img(p, seed % 2 ? Layout::kBottomUp : Layout::kPadded);
      State state(c.width, false, connectivity);
      ConnComp* first = nullptr;
      ASSERT_EQ(FindConnComps(&first, state.get(), &img.t.img()), 0);
      ExpectLikeOpenCv(p, List(first), connectivity == CT_8_CONNECTED ? 8 : 4, false);
    }
}

TEST(FindConnComps, KeptZeroRunsAreComponentsToo) {
  const GreyPicture p = piximg_test::RandomMask(70, 50, 0.5, 99);
  for (const ConnectivityType connectivity : {CT_4_CONNECTED, CT_8_CONNECTED}) {
    Image img(p);
    State state(70, true, connectivity);
    ConnComp* first = nullptr;
    ASSERT_EQ(FindConnComps(&first, state.get(), &img.t.img()), 0);
    ExpectLikeOpenCv(p, List(first), connectivity == CT_8_CONNECTED ? 8 : 4, true);
  }
}

TEST(FindConnComps, ZeroMask) {
  GreyPicture zeros = piximg_test::RandomMask(30, 20, 0.0, 1);
  Image img(zeros);
  {
    State state(30, false, CT_8_CONNECTED);
    ConnComp* first = nullptr;
    ASSERT_EQ(FindConnComps(&first, state.get(), &img.t.img()), 0);
    EXPECT_EQ(first, nullptr);
  }
  {
    State state(30, true, CT_4_CONNECTED);
    ConnComp* first = nullptr;
    ASSERT_EQ(FindConnComps(&first, state.get(), &img.t.img()), 0);
    ASSERT_EQ(List(first).size(), 1u);
    EXPECT_EQ(first->area, 600);
    EXPECT_EQ(StatsOf(first), Stats(0, 0, 30, 20, 600));
  }
}

TEST(FindConnComps, NeighbourhoodsAndValues) {
  {
    SCOPED_TRACE("pixels touching at a corner");
    Image img(FromRows({{9, 0}, {0, 9}}));
    State four(2, false, CT_4_CONNECTED), eight(2, false, CT_8_CONNECTED);
    ConnComp *a = nullptr, *b = nullptr;
    ASSERT_EQ(FindConnComps(&a, four.get(), &img.t.img()), 0);
    ASSERT_EQ(FindConnComps(&b, eight.get(), &img.t.img()), 0);
    EXPECT_EQ(List(a).size(), 2u);
    EXPECT_EQ(List(b).size(), 1u);
  }
  {
    SCOPED_TRACE("different values never join");
    Image img(FromRows({{1, 1, 2, 2}}));
    State state(4, false, CT_8_CONNECTED);
    ConnComp* first = nullptr;
    ASSERT_EQ(FindConnComps(&first, state.get(), &img.t.img()), 0);
    const auto list = List(first);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(StatsOf(list[0]), Stats(0, 0, 2, 1, 2));
    EXPECT_EQ(StatsOf(list[1]), Stats(2, 0, 2, 1, 2));
  }
}

TEST(FindConnComps, ComponentsAreListedWhenTheyStopGrowing) {
  // A: a U (rows 0-3, cols 0-4), closed after row 3. B: a dot at (7, 0),
  // closed after row 0. C and D end in row 2, C further left.
  const GreyPicture p = FromRows({
      {1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0},
      {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1},
      {1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1},
      {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0},
  });
  Image img(p);
  State state(11, false, CT_4_CONNECTED);
  ConnComp* first = nullptr;
  ASSERT_EQ(FindConnComps(&first, state.get(), &img.t.img()), 0);
  const auto list = List(first);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(StatsOf(list[0]), Stats(7, 0, 1, 1, 1));
  EXPECT_EQ(StatsOf(list[1]), Stats(6, 2, 1, 1, 1));
  EXPECT_EQ(StatsOf(list[2]), Stats(10, 1, 1, 2, 2));
  EXPECT_EQ(StatsOf(list[3]), Stats(0, 0, 5, 4, 11));

  // Scanned in strips, the U is not emitted before its bottom row.
  State strips(11, false, CT_4_CONNECTED);
  PixImg top{}, bottom{};
  ASSERT_EQ(piximg::GetRegion(top, img.t.img(), 0, 0, 11, 3), 0);
  ASSERT_EQ(piximg::GetRegion(bottom, img.t.img(), 0, 3, 11, 1), 0);
  ConnComp* part = nullptr;
  ASSERT_EQ(FindConnComps(&part, strips.get(), &top, true, 0), 0);
  ASSERT_EQ(List(part).size(), 1u) << "only the dot closed in row 1";
  ConnComp* rest = nullptr;
  ASSERT_EQ(FindConnComps(&rest, strips.get(), &bottom, false, 3), 0);
  const auto tail = List(rest);
  ASSERT_EQ(tail.size(), 3u);
  EXPECT_EQ(StatsOf(tail[2]), Stats(0, 0, 5, 4, 11));
}

TEST(FindConnComps, StripsGiveTheWholeImageResult) {
  const GreyPicture p = piximg_test::RandomMask(97, 61, 0.55, 5);
  Image img(p);
  for (const ConnectivityType connectivity : {CT_4_CONNECTED, CT_8_CONNECTED}) {
    State whole(97, false, connectivity), strips(97, false, connectivity);
    ConnComp* all = nullptr;
    ASSERT_EQ(FindConnComps(&all, whole.get(), &img.t.img()), 0);
    for (int y = 0; y < 61; y += 10) {
      PixImg strip{};
      const int h = std::min(10, 61 - y);
      ASSERT_EQ(piximg::GetRegion(strip, img.t.img(), 0, y, 97, h), 0);
      ConnComp* ignored = nullptr;
      ASSERT_EQ(FindConnComps(&ignored, strips.get(), &strip, y + h < 61, y), 0);
    }
    ConnComp* pieced = nullptr;
    ASSERT_EQ(GetConnCompList(&pieced, strips.get()), 0);
    const auto a = List(all), b = List(pieced);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(StatsOf(a[i]), StatsOf(b[i]));
      ASSERT_EQ(a[i]->run_count, b[i]->run_count);
      for (std::uint64_t r = 0; r < a[i]->run_count; ++r)
        EXPECT_EQ(std::tie(a[i]->runs[r].x, a[i]->runs[r].y, a[i]->runs[r].length),
                  std::tie(b[i]->runs[r].x, b[i]->runs[r].y, b[i]->runs[r].length));
    }
  }
}

TEST(FindConnComps, HeightLimitStartsNewComponents) {
  GreyPicture bar = FromRows(std::vector<std::vector<int>>(10, {0, 5, 5, 0}));
  Image img(bar);
  State state(4, false, CT_8_CONNECTED, 4);
  ConnComp* first = nullptr;
  ASSERT_EQ(FindConnComps(&first, state.get(), &img.t.img(), false, 100), 0);
  const auto list = List(first);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(StatsOf(list[0]), Stats(1, 100, 2, 4, 8));
  EXPECT_EQ(StatsOf(list[1]), Stats(1, 104, 2, 4, 8));
  EXPECT_EQ(StatsOf(list[2]), Stats(1, 108, 2, 2, 4));
}

TEST(FindConnComps, BlockStorage) {
  // 500 runs in one row: no block has room, so a block of exactly 500 records.
  GreyPicture stripes;
  stripes.width = 1000;
  stripes.height = 1;
  for (int x = 0; x < 1000; ++x) stripes.pixels.push_back(x % 2 ? 0 : 7);
  Image img(stripes);
  State state(1000, false, CT_4_CONNECTED);
  ConnComp* first = nullptr;
  ASSERT_EQ(FindConnComps(&first, state.get(), &img.t.img()), 0);
  ASSERT_EQ(state.get()->run_blocks.size(), 1u);
  EXPECT_EQ(state.get()->run_blocks[0].capacity, 500u);
  EXPECT_EQ(state.get()->run_blocks[0].live, 0u) << "every run went into a component";
  EXPECT_EQ(List(first).size(), 500u);
  // A state reused over many images stops allocating blocks.
  ASSERT_EQ(ReleaseConnComps(state.get(), first, -1), 0);
  const GreyPicture p = piximg_test::RandomMask(1000, 30, 0.5, 8);
  Image other(p);
  for (int k = 0; k < 3; ++k) {
    ConnComp* again = nullptr;
    ASSERT_EQ(FindConnComps(&again, state.get(), &other.t.img()), 0);
    ASSERT_EQ(ReleaseConnComps(state.get(), again, -1), 0);
  }
  const std::size_t runs = state.get()->run_blocks.size();
  const std::size_t entries = state.get()->entry_blocks.size();
  ConnComp* again = nullptr;
  ASSERT_EQ(FindConnComps(&again, state.get(), &other.t.img()), 0);
  EXPECT_EQ(state.get()->run_blocks.size(), runs);
  EXPECT_EQ(state.get()->entry_blocks.size(), entries);
}

TEST(ReleaseConnComps, ReleasesStretchesAndRecyclesEveryRecord) {
  const GreyPicture p = piximg_test::RandomMask(60, 40, 0.3, 3);
  Image img(p);
  State state(60, false, CT_4_CONNECTED);
  ConnComp* first = nullptr;
  ASSERT_EQ(FindConnComps(&first, state.get(), &img.t.img()), 0);
  auto list = List(first);
  ASSERT_GT(list.size(), 10u);
  const std::size_t total = list.size();
  EXPECT_EQ(ReleaseConnComps(state.get(), list[2], 0), 0);
  // Three from the third on, then the first, then two more from the end.
  ConnComp* a = list[2];
  ConnComp* b = list[0];
  ASSERT_EQ(ReleaseConnComps(state.get(), a, 3), 0);
  ASSERT_EQ(ReleaseConnComps(state.get(), b, 1), 0);
  EXPECT_EQ(ReleaseConnComps(state.get(), a, 1), -1) << "released twice";
  ConnComp* head = nullptr;
  ASSERT_EQ(GetConnCompList(&head, state.get()), 0);
  EXPECT_EQ(head, list[1]);
  EXPECT_EQ(List(head).size(), total - 4);
  ConnComp* last_two = list[total - 2];
  ASSERT_EQ(ReleaseConnComps(state.get(), last_two, 10), 0) << "stops at the end of the list";
  EXPECT_EQ(List(head).size(), total - 6);
  EXPECT_EQ(state.get()->tail, list[total - 3]);
  std::set<const ConnComp*> released = {list[0], list[2], list[3], list[4], list[total - 2],
                                        list[total - 1]};
  // A new scan takes every released record back, not only the latest.
  const GreyPicture dots = FromRows({{1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}});
  Image dots_img(dots);
  GreyPicture wide;
  wide.width = 60;
  wide.height = 1;
  for (int x = 0; x < 60; ++x) wide.pixels.push_back(x < 12 ? dots.pixels[x] : 0);
  Image wide_img(wide);
  ConnComp* fresh = nullptr;
  ASSERT_EQ(FindConnComps(&fresh, state.get(), &wide_img.t.img()), 0);
  std::set<const ConnComp*> reused;
  for (const ConnComp* c : List(fresh)) reused.insert(c);
  EXPECT_EQ(reused, released);

  // A component of another state is refused.
  State other(12, false, CT_4_CONNECTED);
  ConnComp* foreign = nullptr;
  ASSERT_EQ(FindConnComps(&foreign, other.get(), &dots_img.t.img()), 0);
  EXPECT_EQ(ReleaseConnComps(state.get(), foreign, 1), -1);
  EXPECT_EQ(ReleaseConnComps(state.get(), nullptr, 1), -1);
  EXPECT_EQ(ReleaseConnComps(state.get(), head, -2), -1);
}

TEST(FindConnComps, Refusals) {
  const GreyPicture p = piximg_test::RandomMask(20, 10, 0.5, 2);
  Image img(p);
  State state(20, false, CT_8_CONNECTED);
  ConnComp* first = nullptr;
  ASSERT_EQ(FindConnComps(&first, state.get(), &img.t.img()), 0);
  ConnComp* held = first;
  EXPECT_EQ(FindConnComps(&held, state.get(), &img.t.img()), -1) << "out pointer not null";
  State narrow(19, false, CT_8_CONNECTED);
  ConnComp* none = nullptr;
  EXPECT_EQ(FindConnComps(&none, narrow.get(), &img.t.img()), -1) << "wrong width";
  TestImage words(TYP_UINT16, 20, 10, 1), rgb(TYP_UINT8, 20, 10, 3);
  EXPECT_EQ(FindConnComps(&none, state.get(), &words.img()), -1);
  EXPECT_EQ(FindConnComps(&none, state.get(), &rgb.img()), -1);
  EXPECT_EQ(FindConnComps(&none, nullptr, &img.t.img()), -1);
  EXPECT_EQ(FindConnComps(&none, state.get(), nullptr), -1);
  EXPECT_EQ(none, nullptr);
}

TEST(InitializeCCState, Refusals) {
  CCState* s = nullptr;
  EXPECT_EQ(InitializeCCState(&s, 10, false, static_cast<ConnectivityType>(2)), -1);
  EXPECT_EQ(InitializeCCState(&s, 10, false, CT_4_CONNECTED, 0), -1);
  EXPECT_EQ(InitializeCCState(&s, 0, false, CT_4_CONNECTED), -1);
  EXPECT_EQ(InitializeCCState(nullptr, 10, false, CT_4_CONNECTED), -1);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(FreeCCState(nullptr), 0);
}

}  // namespace
