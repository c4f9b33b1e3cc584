// Rectangle morphology of every sample type, border option and operation
// against a NumPy pad-and-reduce reference (tests/data/make_morph_fixtures.py):
// the script and this test draw the same source images from a splitmix64
// stream and compare a 64-bit FNV-1a digest of each result, byte for byte.
// Both families, separate and in-place destinations, both vector paths.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "piximg/cpu_features.h"
#include "piximg/morphology.h"
#include "piximg/record.h"
#include "piximg/testing/morph_calls.h"
#include "piximg/testing/test_images.h"

namespace {

using piximg_test::Layout;
using piximg_test::MorphOp;
using piximg_test::TestImage;

constexpr int kMargin = 20;

struct Shape {
  int width, height, channels;
};
constexpr Shape kShapes[] = {{17, 12, 1}, {16, 15, 3}, {33, 7, 2}, {5, 31, 4}};
const char* const kBorderNames[] = {"ignore", "repeat", "cyclic", "symmetric", "constant", "void"};
const char* const kOpNames[] = {"erode", "dilate", "open", "close"};

std::vector<std::pair<int, int>> WingsOf(const Shape& s) {
  return {{0, 0}, {1, 0}, {0, 1}, {12, 0}, {0, 13}, {15, 1}, {16, 1}, {1, 16}, {20, 20},
          {s.width + 7, s.height + 5}};
}

class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

// The script's draw(): the extremes one time in 256 each, else any value of
// the type (integers) or a quarter in [-100, 100] (reals).
template <typename T>
T Draw(SplitMix64& rng) {
  const std::uint64_t sel = rng.Next() % 256;
  const std::uint64_t value = rng.Next();
  if constexpr (std::is_floating_point_v<T>) {
    if (sel == 0) return -std::numeric_limits<T>::infinity();
    if (sel == 1) return std::numeric_limits<T>::infinity();
    return static_cast<T>(static_cast<double>(static_cast<std::int64_t>(value % 801) - 400) / 4.0);
  } else {
    if (sel == 0) return std::numeric_limits<T>::lowest();
    if (sel == 1) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
  }
}

// The larger image of a case (the margin around the image itself) and its
// border pixel.
template <typename T>
struct Source {
  std::vector<T> big;  // (height + 2 margin) rows of (width + 2 margin) pixels
  std::vector<T> border;
};

template <typename T>
Source<T> MakeSource(int type_index, int shape_index) {
  const Shape& s = kShapes[shape_index];
  SplitMix64 rng(0x5EED0000u + 16u * type_index + shape_index);
  Source<T> out;
  const std::size_t n = static_cast<std::size_t>(s.height + 2 * kMargin) * (s.width + 2 * kMargin) * s.channels;
  for (std::size_t i = 0; i < n; ++i) out.big.push_back(Draw<T>(rng));
  for (int c = 0; c < s.channels; ++c) out.border.push_back(Draw<T>(rng));
  return out;
}

// A canary-guarded image holding the larger image; inner() is the image.
template <typename T>
class Surrounded {
 public:
  Surrounded(const Shape& s, const std::vector<T>& big, Layout layout)
      : shape_(s), image_(kPixTypeOf<T>, s.width + 2 * kMargin, s.height + 2 * kMargin, s.channels, layout) {
    const std::size_t row = static_cast<std::size_t>(s.width + 2 * kMargin) * s.channels;
    for (int y = 0; y < image_.img().height; ++y)
      std::memcpy(RowPtr(image_.img(), y), big.data() + row * y, row * sizeof(T));
    piximg::GetRegion(inner_, image_.img(), kMargin, kMargin, s.width, s.height);
  }
  PixImg& inner() { return inner_; }
  TestImage& whole() { return image_; }

  // True when every sample around the image still holds big's value and the
  // canaries around the larger image are intact.
  bool SurroundingsIntact(const std::vector<T>& big) const {
    const PixImg& all = image_.img();
    const int channels = shape_.channels;
    for (int y = 0; y < all.height; ++y) {
      const T* row = reinterpret_cast<const T*>(RowPtr(all, y));
      for (int x = 0; x < all.width; ++x) {
        const bool inside = y >= kMargin && y < kMargin + shape_.height && x >= kMargin && x < kMargin + shape_.width;
        if (inside) continue;
        const std::size_t at = (static_cast<std::size_t>(y) * all.width + x) * channels;
        if (std::memcmp(row + static_cast<std::size_t>(x) * channels, big.data() + at, channels * sizeof(T)) != 0)
          return false;
      }
    }
    return image_.CanariesIntact();
  }

 private:
  Shape shape_;
  TestImage image_;
  PixImg inner_{};
};

template <typename T>
std::string Digest(const PixImg& img) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (int y = 0; y < img.height; ++y) {
    const auto* row = RowPtr(img, y);
    const std::size_t bytes = static_cast<std::size_t>(img.width) * img.channels * sizeof(T);
    for (std::size_t i = 0; i < bytes; ++i) {
      h ^= row[i];
      h *= 0x100000001B3ull;
    }
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// The reference digests by "type shape border op".
const std::map<std::string, std::vector<std::string>>& Reference() {
  static const auto* table = [] {
    auto* t = new std::map<std::string, std::vector<std::string>>;
    std::ifstream in(std::filesystem::path(QZ_MODULE_DIR) / "tests" / "data" / "morph_digests.txt");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      std::string type, shape, border, op, d;
      words >> type >> shape >> border >> op;
      std::vector<std::string>& row = (*t)[type + " " + shape + " " + border + " " + op];
      while (words >> d) row.push_back(d);
    }
    return t;
  }();
  return *table;
}

template <typename T>
class MorphReference : public ::testing::Test {};

using SampleTypes = ::testing::Types<std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t, std::int8_t,
                                     std::int16_t, std::int32_t, std::int64_t, real32_t, real64_t>;
class SampleTypeNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return TypeName<T>();
  }
  template <typename T>
  static std::string TypeName() {
    const int index = TypeIndex<T>();
    static const char* const names[] = {"uint8", "uint16", "uint32", "uint64", "int8",
                                        "int16", "int32",  "int64",  "real32", "real64"};
    return names[index];
  }
  template <typename T>
  static int TypeIndex() {
    switch (kPixTypeOf<T>) {
      case TYP_REAL32: return 8;
      case TYP_REAL64: return 9;
      default: return kPixTypeOf<T> - 1;
    }
  }
};
TYPED_TEST_SUITE(MorphReference, SampleTypes, SampleTypeNames);

// A copy of the image's samples in a canary-guarded image of its own size.
template <typename T>
void CopyInto(TestImage& to, const PixImg& from) {
  const std::size_t bytes = static_cast<std::size_t>(from.width) * from.channels * sizeof(T);
  for (int y = 0; y < from.height; ++y) std::memcpy(RowPtr(to.img(), y), RowPtr(from, y), bytes);
}

TYPED_TEST(MorphReference, EqualsNumPyPadAndReduce) {
  using T = TypeParam;
  const int type_index = SampleTypeNames::TypeIndex<T>();
  const std::string type_name = SampleTypeNames::TypeName<T>();
  int compared = 0;
  for (int s = 0; s < 4; ++s) {
    const Shape& shape = kShapes[s];
    const Source<T> source = MakeSource<T>(type_index, s);
    Surrounded<T> from(shape, source.big, Layout::kPadded);
    const std::string from_digest = Digest<T>(from.inner());
    const auto wings = WingsOf(shape);
    for (int b = 0; b < 6; ++b) {
      const auto bo = static_cast<BorderOption>(b);
      for (int o = 0; o < 4; ++o) {
        const auto op = static_cast<MorphOp>(o);
        const auto found = Reference().find(type_name + " " + std::to_string(s) + " " + kBorderNames[b] + " " +
                                            kOpNames[o]);
        ASSERT_NE(found, Reference().end()) << "no reference for " << type_name;
        ASSERT_EQ(found->second.size(), wings.size());
        for (std::size_t w = 0; w < wings.size(); ++w) {
          const std::string& expected = found->second[w];
          if (expected == "-") continue;
          const int wx = wings[w].first, wy = wings[w].second;
          const std::string where = type_name + " shape " + std::to_string(s) + " " + kBorderNames[b] + " " +
                                    kOpNames[o] + " wings " + std::to_string(wx) + "," + std::to_string(wy);
          const T* value = source.border.data();
          // The run-time family on this processor's path; the typed
          // operations on both.
          for (const int family : {0, 1, 2}) {
            const bool typed = family > 0, sse = family == 2;
            piximg_testing::ForceNoAvx2(sse);
            const auto run = [&](PixImg& dst, const PixImg& src) {
              return typed ? piximg_test::RunTyped<T>(op, bo, dst, src, wx, wy, value)
                           : piximg_test::RunRunTime<T>(op, bo, dst, src, wx, wy, value);
            };
            const std::string label = where + (typed ? " typed" : " run-time") + (sse ? " sse" : "");
            // In place. Under BO_IGNORE on a copy of the larger image, whose
            // samples around the image must stay as they were.
            int rc;
            if (bo == BO_IGNORE) {
              Surrounded<T> same(shape, source.big, Layout::kPadded);
              rc = run(same.inner(), same.inner());
              if (rc != piximg_test::kNoTypedMember) {
                ASSERT_EQ(rc, 0) << label << " in place";
                EXPECT_EQ(Digest<T>(same.inner()), expected) << label << " in place";
                EXPECT_TRUE(same.SurroundingsIntact(source.big)) << label;
              }
            } else {
              TestImage same(kPixTypeOf<T>, shape.width, shape.height, shape.channels, Layout::kPadded);
              CopyInto<T>(same, from.inner());
              rc = run(same.img(), same.img());
              if (rc != piximg_test::kNoTypedMember) {
                ASSERT_EQ(rc, 0) << label << " in place";
                EXPECT_EQ(Digest<T>(same.img()), expected) << label << " in place";
                EXPECT_TRUE(same.CanariesIntact()) << label;
              }
            }
            if (rc == piximg_test::kNoTypedMember) continue;
            // Into a separate image, except the composed operations under
            // BO_IGNORE, whose second step reads the destination's own
            // surroundings.
            if (bo == BO_IGNORE && (op == MorphOp::kOpen || op == MorphOp::kClose)) continue;
            TestImage dst(kPixTypeOf<T>, shape.width, shape.height, shape.channels,
                          s % 2 == 0 ? Layout::kBottomUp : Layout::kTight);
            ASSERT_EQ(run(dst.img(), from.inner()), 0) << label;
            EXPECT_EQ(Digest<T>(dst.img()), expected) << label;
            EXPECT_TRUE(dst.CanariesIntact()) << label;
            ++compared;
          }
          piximg_testing::ForceNoAvx2(false);
        }
      }
    }
    EXPECT_EQ(Digest<T>(from.inner()), from_digest) << "the source changed";
    EXPECT_TRUE(from.SurroundingsIntact(source.big)) << "the source's surroundings changed";
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
