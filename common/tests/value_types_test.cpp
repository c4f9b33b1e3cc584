// The public value records: quadrangle index checks and bounding rectangle,
// owned texts and bytes, the string set and the iterators.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/byte_string.h"
#include "common/exceptions.h"
#include "common/iterators.h"
#include "common/owned_string.h"
#include "common/quadrangle.h"
#include "common/strings_set.h"
#include "common/testing/thrown.h"
#include "common/value_conversions.h"

namespace {

using namespace qz::common;
using qz::common::testing::ThrownText;

TEST(Quadrangle, CornersByIndex) {
  Quadrangle q(Point(1, 2), Point(3, 4), Point(5, 6), Point(7, 8));
  EXPECT_EQ(q[2].x, 5);
  EXPECT_EQ(q.GetPoint(3).y, 8);
  q[1] = Point(-1, -2);
  EXPECT_EQ(static_cast<const Quadrangle&>(q)[1].y, -2);
  const Quadrangle empty;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(empty.GetPoint(i).x == 0 && empty.GetPoint(i).y == 0);
}

TEST(Quadrangle, IndexOutsideZeroToThreeThrows) {
  Quadrangle q;
  const Quadrangle& cq = q;
  for (int index : {4, -1, 1000, std::numeric_limits<int>::min()}) {
    EXPECT_EQ(ThrownText<InvalidKeyException>([&] { q.GetPoint(index); }),
              "Quadrangle::GetPoint: index must be in range [0..3]");
    EXPECT_EQ(ThrownText<InvalidKeyException>([&] { q[index]; }),
              "Quadrangle::operator []: index must be in range [0..3]");
    EXPECT_EQ(ThrownText<InvalidKeyException>([&] { cq[index]; }),
              "Quadrangle::operator []: index must be in range [0..3]");
  }
}

TEST(Quadrangle, BoundingRectangleCoversEveryCornerPixel) {
  const struct {
    const char* name;
    Quadrangle quad;
    int x, y, width, height;
  } kCases[] = {
      {"fractional corners", Quadrangle({0.5, 0.5}, {10.2, 0.9}, {10.9, 20.1}, {0.1, 20.0}), 0, 0, 11, 21},
      {"all corners in one pixel", Quadrangle({3.7, 5.2}, {3.7, 5.2}, {3.7, 5.2}, {3.7, 5.2}), 3, 5, 1, 1},
      {"negative coordinates round down", Quadrangle({-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}), -1, -1, 2,
       2},
      {"corner order does not matter", Quadrangle({9, 9}, {2, 3}, {5, 1}, {4, 7}), 2, 1, 8, 9},
  };
  for (const auto& c : kCases) {
    const Rectangle r = c.quad.GetBoundingRectangle();
    EXPECT_EQ(r.x, c.x) << c.name;
    EXPECT_EQ(r.y, c.y) << c.name;
    EXPECT_EQ(r.width, c.width) << c.name;
    EXPECT_EQ(r.height, c.height) << c.name;
  }
}

TEST(Quadrangle, BoundingRectangleOfUnrepresentableCoordinatesSaturates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Rectangle huge = Quadrangle({0, 0}, {1e300, 0}, {1e300, 1e300}, {0, 1e300}).GetBoundingRectangle();
  EXPECT_EQ(huge.width, std::numeric_limits<std::int32_t>::max());
  const Rectangle with_nan = Quadrangle({nan, nan}, {nan, nan}, {nan, nan}, {nan, nan}).GetBoundingRectangle();
  EXPECT_EQ(with_nan.x, 0);
  EXPECT_EQ(with_nan.width, 0);
}

TEST(ValueConversions, CopyNumbersUnchanged) {
  const MinQuad2d quad{{0.25, 1.5}, {2, 3}, {4, 5}, {-6, 7.125}};
  const Quadrangle q = ToQuadrangle(quad);
  EXPECT_EQ(q[0].x, 0.25);
  EXPECT_EQ(q[3].x, -6);
  EXPECT_EQ(q[3].y, 7.125);
  const Size s = ToSize(MinSize{640, 480});
  EXPECT_EQ(s.width, 640);
  EXPECT_EQ(s.height, 480);
  const Rectangle r = ToRectangle(MinRect{1, 2, 3, 4});
  EXPECT_EQ(r.x + r.y + r.width + r.height, 10);
}

TEST(OwnedString, OwnsACopy) {
  OwnedString empty;
  ASSERT_NE(empty.GetCStr(), nullptr);
  EXPECT_STREQ(empty.GetCStr(), "");
  std::string source = "IdResult text";
  OwnedString owned(source.c_str());
  source.assign("overwritten");
  EXPECT_STREQ(owned.GetCStr(), "IdResult text");
  EXPECT_EQ(owned.GetLength(), 13);
  OwnedString copy(owned);
  EXPECT_NE(copy.GetCStr(), owned.GetCStr());
  empty = owned;
  EXPECT_STREQ(empty.GetCStr(), "IdResult text");
  empty = empty;
  EXPECT_STREQ(empty.GetCStr(), "IdResult text");
  EXPECT_THROW(OwnedString(static_cast<const char*>(nullptr)), InvalidArgumentException);
}

TEST(OwnedString, FilledInPlace) {
  for (const std::string text : {"", "x", "filled in place"}) {
    const OwnedString filled(text.size(), [&](char* out) { text.copy(out, text.size()); });
    EXPECT_EQ(filled.GetLength(), static_cast<std::int32_t>(text.size()));
    EXPECT_STREQ(filled.GetCStr(), text.c_str()) << "terminated after the filled characters";
  }
  bool filled = false;
  const std::size_t too_long = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) + 1;
  EXPECT_EQ(ThrownText<std::length_error>([&] { const OwnedString text(too_long, [&](char*) { filled = true; }); }),
            "OwnedString ctor: text is too long");
  EXPECT_FALSE(filled) << "refused before any storage is handed out";
}

TEST(ByteString, CopiesOwnTheirBytes) {
  const unsigned char data[] = {1, 2, 3};
  ByteString bytes(data, 3);
  ByteString copy(bytes);
  ASSERT_EQ(copy.GetSize(), 3);
  EXPECT_NE(copy.GetData(), bytes.GetData());
  EXPECT_EQ(copy.GetData()[2], 3);
  ByteString assigned;
  assigned = bytes;
  EXPECT_EQ(assigned.GetData()[0], 1);
}

TEST(ByteString, EmptyForms) {
  const ByteString zero_bytes(nullptr, 0);
  EXPECT_EQ(zero_bytes.GetSize(), 0);
  EXPECT_NE(zero_bytes.GetData(), nullptr);
  const ByteString no_array;
  const ByteString copy_of_no_array(no_array);
  EXPECT_EQ(copy_of_no_array.GetSize(), 0);
  EXPECT_EQ(copy_of_no_array.GetData(), nullptr);
  EXPECT_THROW(ByteString(nullptr, 5), InvalidArgumentException);
}

std::vector<std::string> Walk(const StringsSet& set) {
  std::vector<std::string> seen;
  for (StringsSetIterator it = set.StringsBegin(); it != set.StringsEnd(); ++it) seen.push_back(it.GetValue());
  return seen;
}

TEST(StringsSet, TakesOverAStandardSet) {
  std::set<std::string> source = {"rus.passport", "RUS", "rus", "\xD0\x90"};
  StringsSetImpl set(std::move(source));
  EXPECT_TRUE(source.empty());
  EXPECT_EQ(set.GetStringsCount(), 4u);
  // Byte order: upper case before lower, a prefix before its extensions,
  // bytes above 0x7F last.
  EXPECT_EQ(Walk(set), (std::vector<std::string>{"RUS", "rus", "rus.passport", "\xD0\x90"}));
  EXPECT_TRUE(set.HasString("rus"));
  EXPECT_FALSE(set.HasString("Rus"));
  EXPECT_FALSE(set.HasString("rus "));
  EXPECT_FALSE(set.HasString(nullptr));
}

TEST(StringsSet, CopiesAndAssignmentsAreDeep) {
  StringsSetImpl set(std::set<std::string>{"a", "b"});
  StringsSetImpl copy(set);
  set = std::set<std::string>{"c"};
  EXPECT_EQ(Walk(copy), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Walk(set), (std::vector<std::string>{"c"}));
  copy = set;
  EXPECT_EQ(Walk(copy), (std::vector<std::string>{"c"}));
  copy = copy;
  EXPECT_EQ(copy.GetStringsCount(), 1u);
  const StringsSetImpl empty;
  EXPECT_TRUE(empty.StringsBegin() == empty.StringsEnd());
}

TEST(Iterators, MapIteratorsWalkInKeyOrder) {
  const std::map<std::string, std::string> attributes = {{"b", "2"}, {"a", "1"}, {"ab", "3"}};
  std::string walked;
  for (StringsMapIterator it(attributes.begin(), attributes.end()), end(attributes.end(), attributes.end());
       it != end; ++it) {
    walked += std::string(it.GetKey()) + "=" + it.GetValue() + ";";
  }
  EXPECT_EQ(walked, "a=1;ab=3;b=2;");

  const std::map<std::string, Quadrangle> quads = {{"photo", Quadrangle({1, 1}, {2, 1}, {2, 2}, {1, 2})}};
  QuadranglesMapIterator it(quads.begin(), quads.end());
  EXPECT_STREQ(it.GetKey(), "photo");
  EXPECT_EQ(it.GetValue()[2].x, 2);
}

TEST(Iterators, CopiesHaveTheirOwnPosition) {
  const std::set<std::string> strings = {"x", "y"};
  StringsSetIterator it(strings.begin(), strings.end());
  StringsSetIterator copy(it);
  ++it;
  EXPECT_STREQ(copy.GetValue(), "x");
  EXPECT_STREQ(it.GetValue(), "y");
  copy = it;
  EXPECT_TRUE(copy == it);
}

TEST(Iterators, TheEndPositionCannotBeReadOrAdvanced) {
  const std::set<std::string> strings;
  StringsSetIterator end(strings.end(), strings.end());
  EXPECT_THROW(end.GetValue(), InvalidStateException);
  EXPECT_THROW(++end, InvalidStateException);
  const std::map<std::string, std::string> map;
  StringsMapIterator map_end(map.end(), map.end());
  EXPECT_THROW(map_end.GetKey(), InvalidStateException);
  EXPECT_THROW(++map_end, InvalidStateException);
}

}  // namespace
