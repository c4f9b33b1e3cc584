#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "piximgio/jpeg/jpeg_metadata.h"

namespace {

using piximgio::CollectIccProfile;
using piximgio::ExifFindings;
using piximgio::ParseExifIfd;

// Builds TIFF data (the body of an EXIF marker after "Exif\0\0") entry by
// entry in either byte order.
class TiffData {
 public:
  explicit TiffData(bool big_endian) : be_(big_endian) {}
  void U16(std::uint32_t v) { Put(v, 2); }
  void U32(std::uint32_t v) { Put(v, 4); }
  void Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    U16(tag);
    U16(type);
    U32(count);
    if (type == 3) {
      U16(value);
      U16(0);
    } else {
      U32(value);
    }
  }
  std::size_t size() const { return bytes.size(); }
  std::vector<std::uint8_t> bytes;

 private:
  void Put(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      const int shift = be_ ? 8 * (n - 1 - i) : 8 * i;
      bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  }
  bool be_;
};

ExifFindings Parse(const TiffData& t, std::uint64_t offset, bool be, std::uint64_t length = 0) {
  ExifFindings found;
  ParseExifIfd(t.bytes.data(), length ? length : t.size(), be, offset, 10, &found);
  return found;
}

TEST(ExifDirectory, OrientationAndFocalLengthInTheSubDirectory) {
  for (bool be : {false, true}) {
    TiffData t(be);
    t.U16(2);                    // offset 0: IFD0 with two entries
    t.Entry(0x0112, 3, 1, 6);    // Orientation
    t.Entry(0x8769, 4, 1, 30);   // EXIF sub-directory at 30
    t.U32(0);                    // 26: next directory (not followed)
    t.U16(1);                    // 30: sub-directory with one entry
    t.Entry(0x920A, 5, 1, 44);   // FocalLength at 44
    t.U32(71);                   // 44: 71 / 2
    t.U32(2);
    const ExifFindings f = Parse(t, 0, be);
    EXPECT_EQ(f.orientation, 6);
    EXPECT_TRUE(f.has_focal_length);
    EXPECT_EQ(f.focal_length_num, 71u);
    EXPECT_EQ(f.focal_length_den, 2u);
    // The same data cut one byte short of the rational: no focal length.
    const ExifFindings cut = Parse(t, 0, be, t.size() - 1);
    EXPECT_FALSE(cut.has_focal_length);
    EXPECT_EQ(cut.orientation, 6);
  }
}

TEST(ExifDirectory, SubDirectoriesAreFollowedOnlyForwards) {
  TiffData t(false);
  t.U16(2);
  t.Entry(0x8769, 4, 1, 0);  // back to itself
  t.Entry(0x0112, 3, 1, 8);
  EXPECT_EQ(Parse(t, 0, false).orientation, 8);  // no endless walk, the entry still counts
  TiffData inside(false);
  inside.U16(2);
  inside.Entry(0x8769, 4, 1, 14);  // inside its own entries
  inside.Entry(0x0112, 3, 1, 3);
  EXPECT_EQ(Parse(inside, 0, false).orientation, 3);
}

TEST(ExifDirectory, HostileCountsAndOffsetsReadNothingOutside) {
  TiffData t(true);
  t.U16(0xFFFF);  // claims far more entries than fit
  t.Entry(0x0112, 3, 1, 5);
  t.Entry(0x920A, 5, 1, 0xFFFFFFF8u);  // offset + 8 wraps in 32 bits
  t.Entry(0x0112, 3, 2, 7);            // count 2: ignored
  t.Entry(0x0112, 4, 1, 7);            // wrong type: ignored
  const ExifFindings f = Parse(t, 0, true);
  EXPECT_EQ(f.orientation, 5);
  EXPECT_FALSE(f.has_focal_length);
  EXPECT_EQ(Parse(t, t.size() - 1, true).orientation, 0);  // one byte left: no count
  EXPECT_EQ(Parse(t, 0xFFFFFFFFull, true).orientation, 0);
}

// Saved markers as the JPEG library hands them over.
class Markers {
 public:
  void Add(int code, std::vector<std::uint8_t> data) {
    codes_.push_back(code);
    data_.push_back(std::move(data));
    nodes_.push_back(jpeg_marker_struct{});
  }
  void AddIcc(int sequence, int count, std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> d = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0,
                                   static_cast<std::uint8_t>(sequence), static_cast<std::uint8_t>(count)};
    d.insert(d.end(), payload.begin(), payload.end());
    Add(JPEG_APP0 + 2, d);
  }
  jpeg_saved_marker_ptr Head() {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      nodes_[i].next = i + 1 < nodes_.size() ? &nodes_[i + 1] : nullptr;
      nodes_[i].marker = static_cast<std::uint8_t>(codes_[i]);
      nodes_[i].data = data_[i].data();
      nodes_[i].data_length = static_cast<unsigned>(data_[i].size());
      nodes_[i].original_length = nodes_[i].data_length;
    }
    return nodes_.empty() ? nullptr : &nodes_[0];
  }

 private:
  std::vector<int> codes_;
  std::vector<std::vector<std::uint8_t>> data_;
  std::vector<jpeg_marker_struct> nodes_;
};

TEST(IccChunks, JoinedInSequenceOrder) {
  Markers m;
  m.AddIcc(2, 3, {4, 5});
  m.AddIcc(1, 3, {1, 2, 3});
  m.AddIcc(3, 3, {6});
  // Only APP2 markers carry profile chunks.
  m.Add(JPEG_APP0 + 1, {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 4, 3, 7});
  std::vector<std::uint8_t> profile;
  ASSERT_TRUE(CollectIccProfile(m.Head(), profile));
  EXPECT_EQ(profile, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(IccChunks, InconsistentChunksGiveNoProfile) {
  struct Chunk {
    int sequence, count;
    std::vector<std::uint8_t> payload;
  };
  struct {
    const char* shows;
    std::vector<Chunk> chunks;
  } cases[] = {
      {"chunk 2 missing", {{1, 3, {1}}, {3, 3, {3}}}},
      {"counts disagree", {{1, 2, {1}}, {2, 3, {2}}}},
      {"sequence 0", {{0, 1, {1}}}},
      {"sequence beyond the count", {{1, 1, {1}}, {2, 1, {2}}}},
      {"sequence twice", {{1, 2, {1}}, {1, 2, {1}}, {2, 2, {2}}}},
      {"no payload", {{1, 1, {}}}},
      {"no chunks", {}},
  };
  for (const auto& c : cases) {
    Markers m;
    for (const Chunk& chunk : c.chunks) m.AddIcc(chunk.sequence, chunk.count, chunk.payload);
    std::vector<std::uint8_t> profile = {9};
    EXPECT_FALSE(CollectIccProfile(m.Head(), profile)) << c.shows;
    EXPECT_EQ(profile, std::vector<std::uint8_t>{9}) << c.shows;
  }
  // A chunk cut inside its header.
  Markers m;
  m.Add(JPEG_APP0 + 2, {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1});
  std::vector<std::uint8_t> profile;
  EXPECT_FALSE(CollectIccProfile(m.Head(), profile));
}

}  // namespace
