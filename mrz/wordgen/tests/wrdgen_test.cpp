// The word generator against a brute-force listing (data/wrdgen_oracle.py),
// its tie order, argument errors and bounds.

#include "mrz/wordgen/wrdgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/json_document.h"
#include "common/json_node.h"

namespace {

using Positions = std::vector<std::int32_t>;

// Cells owned by the test; alternative a of cell i carries the code
// 1000 * i + a unless codes are given.
class Cells {
 public:
  explicit Cells(const std::vector<std::vector<float>>& confidences) {
    for (std::size_t i = 0; i < confidences.size(); ++i) {
      MinOcrCell cell;
      EXPECT_EQ(MinOcrCellAllocate(&cell, static_cast<int>(confidences[i].size())), 0);
      for (std::size_t a = 0; a < confidences[i].size(); ++a) {
        cell.alternatives[a] = {static_cast<std::int32_t>(1000 * i + a), confidences[i][a]};
      }
      cells_.push_back(cell);
    }
  }
  ~Cells() {
    for (MinOcrCell& cell : cells_) MinOcrCellFree(&cell);
  }
  Cells(const Cells&) = delete;
  Cells& operator=(const Cells&) = delete;

  const MinOcrCell* data() const { return cells_.data(); }
  int size() const { return static_cast<int>(cells_.size()); }

 private:
  std::vector<MinOcrCell> cells_;
};

// The acceptance test's context: the position vectors to accept, and every
// candidate seen, read back from the codes.
struct Recorder {
  std::set<Positions> accepted;
  bool accept_all = false;
  std::vector<Positions> examined;
};

bool Record(const std::int32_t* codes, int len, void* context) {
  auto& recorder = *static_cast<Recorder*>(context);
  Positions positions;
  for (int i = 0; i < len; ++i) positions.push_back(codes[i] % 1000);
  recorder.examined.push_back(positions);
  return recorder.accept_all || recorder.accepted.count(positions) != 0;
}

struct Search {
  int result = 0;
  std::vector<Positions> found;
};

Search SearchCells(const Cells& cells, Recorder& recorder, int max_results, int depth,
           WrdgenPrefixCheck prefix = nullptr) {
  std::vector<Positions> buffers(static_cast<std::size_t>(std::max(max_results, 0)), Positions(cells.size(), -1));
  std::vector<std::int32_t*> pointers;
  for (Positions& buffer : buffers) pointers.push_back(buffer.data());
  Search search;
  search.result = WrdgenFindSuitable(cells.data(), &Record, pointers.data(), cells.size(), max_results, depth,
                                     &recorder, prefix);
  for (int i = 0; i < search.result; ++i) search.found.push_back(buffers[static_cast<std::size_t>(i)]);
  return search;
}

std::vector<Positions> ReadPositions(const qz::yajl::Node& list) {
  std::vector<Positions> out;
  for (std::size_t i = 0; i < list.Length(); ++i) {
    std::vector<int> positions;
    list.At(i).ToVector(positions);
    out.emplace_back(positions.begin(), positions.end());
  }
  return out;
}

TEST(WrdgenFindSuitable, AgreesWithBruteForceListing) {
  std::ifstream file(std::string(QZ_MODULE_DIR) + "/tests/data/wrdgen_cases.json");
  std::stringstream text;
  text << file.rdbuf();
  const qz::yajl::Document document(text.str(), "wrdgen_cases.json");
  const qz::yajl::Node cases = qz::yajl::Node(document).Child("cases");
  ASSERT_EQ(cases.Length(), 40u);
  for (std::size_t c = 0; c < cases.Length(); ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    const qz::yajl::Node item = cases.At(c);
    std::vector<std::vector<float>> confidences;
    for (std::size_t i = 0; i < item.Child("confidences").Length(); ++i) {
      std::vector<double> cell;
      item.Child("confidences").At(i).ToVector(cell);
      confidences.emplace_back(cell.begin(), cell.end());
    }
    const Cells cells(confidences);
    Recorder recorder;
    for (const Positions& positions : ReadPositions(item.Child("accepted"))) recorder.accepted.insert(positions);
    const std::vector<Positions> found = ReadPositions(item.Child("found"));
    const Search search = SearchCells(cells, recorder, item.Child("max_results").AsInt(), item.Child("depth").AsInt());
    EXPECT_EQ(search.result, static_cast<int>(found.size()));
    EXPECT_EQ(search.found, found);
    EXPECT_EQ(recorder.examined, ReadPositions(item.Child("examined")));
  }
}

TEST(WrdgenFindSuitable, OrderAndDepthOnSmallCases) {
  {
    // Every result accepted: each acceptance starts the depth count again.
    const Cells cells({{0.6f, 0.3f, 0.1f}});
    Recorder recorder{{}, true, {}};
    EXPECT_EQ(SearchCells(cells, recorder, 3, 1).found, (std::vector<Positions>{{0}, {1}, {2}}));
  }
  {
    // Equal scores: the later stored parent first, then the higher position;
    // (1,1) is reached again from (1,0) and discarded without a test call.
    const Cells cells({{0.5f, 0.5f}, {0.5f, 0.5f}});
    Recorder recorder;
    EXPECT_EQ(SearchCells(cells, recorder, 1, 10).result, 0);
    EXPECT_EQ(recorder.examined, (std::vector<Positions>{{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
  }
  {
    // A zero confidence stops its cell; a zero first alternative leaves the
    // root alone.
    const Cells cells({{0.5f, 0.0f, 0.0f}, {0.7f, 0.3f}});
    Recorder recorder;
    EXPECT_EQ(SearchCells(cells, recorder, 1, 10).result, 0);
    EXPECT_EQ(recorder.examined, (std::vector<Positions>{{0, 0}, {0, 1}}));
    const Cells dead({{0.0f, 0.5f}, {0.6f, 0.4f}});
    Recorder alone;
    EXPECT_EQ(SearchCells(dead, alone, 1, 10).result, 0);
    EXPECT_EQ(alone.examined, (std::vector<Positions>{{0, 0}}));
  }
  {
    // The prefix test stops successors from its position on.
    const Cells cells({{0.6f, 0.4f}, {0.7f, 0.3f}});
    Recorder recorder;
    const WrdgenPrefixCheck first_only = [](const std::int32_t*, unsigned position, const void*) {
      return position == 0;
    };
    EXPECT_EQ(SearchCells(cells, recorder, 1, 10, first_only).result, 0);
    EXPECT_EQ(recorder.examined, (std::vector<Positions>{{0, 0}, {1, 0}}));
  }
}

TEST(WrdgenFindSuitable, ArgumentsAndDepthsThatExamineNothing) {
  const Cells cells({{0.6f, 0.4f}});
  Recorder recorder{{}, true, {}};
  for (const int depth : {0, -5, -11, INT_MIN}) {
    EXPECT_EQ(SearchCells(cells, recorder, 1, depth).result, 0) << depth;
  }
  EXPECT_TRUE(recorder.examined.empty());

  std::int32_t buffer[1];
  std::int32_t* one[] = {buffer};
  std::int32_t* none[] = {nullptr};
  EXPECT_EQ(WrdgenFindSuitable(cells.data(), &Record, none, 1, 0, 10, &recorder, nullptr), 0);
  EXPECT_EQ(WrdgenFindSuitable(cells.data(), &Record, none, 1, 1, 10, &recorder, nullptr), -1);
  EXPECT_EQ(WrdgenFindSuitable(nullptr, &Record, one, 1, 1, 10, &recorder, nullptr), -1);
  EXPECT_EQ(WrdgenFindSuitable(cells.data(), nullptr, one, 1, 1, 10, &recorder, nullptr), -1);
  EXPECT_EQ(WrdgenFindSuitable(cells.data(), &Record, nullptr, 1, 1, 10, &recorder, nullptr), -1);
  EXPECT_EQ(WrdgenFindSuitable(cells.data(), &Record, one, 0, 1, 10, &recorder, nullptr), -1);
  MinOcrCell blank;
  EXPECT_EQ(WrdgenFindSuitable(&blank, &Record, one, 1, 1, 10, &recorder, nullptr), -1);
  EXPECT_TRUE(recorder.examined.empty());
}

TEST(WrdgenFindSuitable, HugeDepthReservesNothingUpFront) {
  // 44 positions of 40 alternatives, the fifth candidate accepted: with the
  // depth taken at its word the first reservation alone would be hundreds of
  // gigabytes.
  std::vector<std::vector<float>> confidences(44);
  for (std::vector<float>& cell : confidences) {
    for (int a = 0; a < 40; ++a) cell.push_back(1.0f / static_cast<float>(a + 2));
  }
  const Cells cells(confidences);
  struct Count {
    int seen = 0;
  } count;
  std::vector<std::int32_t> buffer(44);
  std::int32_t* results[] = {buffer.data()};
  const WrdgenIsSuitable fifth = [](const std::int32_t*, int, void* context) {
    return ++static_cast<Count*>(context)->seen == 5;
  };
  EXPECT_EQ(WrdgenFindSuitable(cells.data(), fifth, results, 44, 1, INT_MAX, &count, nullptr), 1);
  EXPECT_EQ(count.seen, 5);
  EXPECT_EQ(WrdgenClampDepth(INT_MAX), kWrdgenMaxDepth);
  EXPECT_EQ(WrdgenClampDepth(-3), -3);
}

TEST(WrdgenDecodePositionAsString, CodesOfThePositions) {
  const Cells cells({{0.6f, 0.4f}, {0.5f, 0.3f, 0.2f}});
  const std::int32_t positions[] = {1, 2};
  std::int32_t codes[2] = {-7, -7};
  EXPECT_EQ(WrdgenDecodePositionAsString(codes, cells.data(), positions, 2), 0);
  EXPECT_EQ(codes[0], 1);
  EXPECT_EQ(codes[1], 1002);
  std::int32_t untouched[1] = {-7};
  EXPECT_EQ(WrdgenDecodePositionAsString(untouched, cells.data(), positions, 0), -1);
  EXPECT_EQ(untouched[0], -7);
  EXPECT_EQ(WrdgenDecodePositionAsString(nullptr, cells.data(), positions, 2), -1);
  EXPECT_EQ(WrdgenDecodePositionAsString(codes, nullptr, positions, 2), -1);
  EXPECT_EQ(WrdgenDecodePositionAsString(codes, cells.data(), nullptr, 2), -1);
}

TEST(MinOcrCellAllocate, ZeroFilledOrRefused) {
  MinOcrCell cell;
  MinOcrAlternative sentinel;
  cell.alternatives = &sentinel;
  cell.count = 7;
  EXPECT_EQ(MinOcrCellAllocate(&cell, 0), -1);
  EXPECT_EQ(MinOcrCellAllocate(&cell, -2), -1);
  EXPECT_EQ(cell.alternatives, &sentinel);
  EXPECT_EQ(cell.count, 7);
  EXPECT_EQ(MinOcrCellAllocate(nullptr, 3), -1);
  ASSERT_EQ(MinOcrCellAllocate(&cell, 3), 0);
  EXPECT_EQ(cell.count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cell.alternatives[i].code, 0);
    EXPECT_EQ(cell.alternatives[i].confidence, 0.0f);
  }
  EXPECT_EQ(MinOcrCellFree(&cell), 0);
  EXPECT_EQ(MinOcrCellFree(nullptr), -1);
}

}  // namespace
