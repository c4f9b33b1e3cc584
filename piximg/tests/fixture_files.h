#pragma once
// Readers of the committed fixture files: the binary PGM/PPM images that
// standard tools wrote, and the little-endian case files that the NumPy
// reference scripts write (a four-byte magic, a case count, then each case's
// int32 fields and raw samples).

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "piximg/pix_img.h"
#include "piximg/testing/pnm_files.h"
#include "piximg/testing/test_images.h"

namespace piximg_test {

inline std::filesystem::path FixturePath(const std::string& name) {
  return std::filesystem::path(QZ_MODULE_DIR) / "tests" / "data" / name;
}

// A committed PGM/PPM fixture by file name; width 0 when it cannot be read.
inline Pnm ReadPnm(const std::string& name) { return ReadPnm(FixturePath(name)); }

// Sequential reader of a case file; ok() turns false on a wrong magic or a
// read past the end, after which every read gives zeros.
class CaseFile {
 public:
  CaseFile(const std::string& name, const char magic[4]) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ok_ = data_.size() >= 8 && std::memcmp(data_.data(), magic, 4) == 0;
    at_ = 4;
    count_ = ok_ ? Int() : 0;
  }
  bool ok() const { return ok_; }
  int count() const { return count_; }
  bool done() const { return at_ == data_.size(); }
  std::int32_t Int() {
    std::int32_t v = 0;
    Read(&v, 4);
    return v;
  }
  std::vector<std::uint8_t> Bytes(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    Read(v.data(), n);
    return v;
  }

 private:
  void Read(void* out, std::size_t n) {
    if (!ok_ || data_.size() - at_ < n) {
      ok_ = false;
      std::memset(out, 0, n);
      return;
    }
    std::memcpy(out, data_.data() + at_, n);
    at_ += n;
  }
  std::vector<char> data_;
  std::size_t at_ = 0;
  bool ok_ = false;
  int count_ = 0;
};

// Copies tightly packed rows of samples into img (any layout) and back.
inline void PutPacked(PixImg& img, const std::uint8_t* bytes) {
  const std::size_t row = static_cast<std::size_t>(RowBytes(img));
  for (int y = 0; y < img.height; ++y) std::memcpy(RowPtr(img, y), bytes + row * y, row);
}
inline std::vector<std::uint8_t> GetPacked(const PixImg& img) {
  const std::size_t row = static_cast<std::size_t>(RowBytes(img));
  std::vector<std::uint8_t> out(row * static_cast<std::size_t>(img.height));
  for (int y = 0; y < img.height; ++y) std::memcpy(out.data() + row * y, RowPtr(img, y), row);
  return out;
}

// Checks one resampling case of a case file: reads its packed source and
// expected samples, then compares what `run(dst, src)` writes on both vector
// paths. The layout of both images cycles through tight, padded and bottom-up
// with `index`.
template <class Run>
void ExpectResampleCase(CaseFile& file, int index, int type, int channels, int sw, int sh, int dw,
                        int dh, Run&& run) {
  const std::size_t sample = static_cast<std::size_t>(ByteSizeOfPixType(type));
  const auto src_bytes = file.Bytes(sample * sw * sh * channels);
  const auto want = file.Bytes(sample * dw * dh * channels);
  ASSERT_TRUE(file.ok());
  const Layout layout = index % 3 == 0   ? Layout::kTight
                        : index % 3 == 1 ? Layout::kPadded
                                         : Layout::kBottomUp;
  TestImage src(type, sw, sh, channels, layout);
  PutPacked(src.img(), src_bytes.data());
  ForBothVectorPaths([&] {
    TestImage dst(type, dw, dh, channels, layout);
    ASSERT_EQ(run(&dst.img(), &src.img()), 0);
    EXPECT_EQ(GetPacked(dst.img()), want);
    EXPECT_TRUE(dst.CanariesIntact());
  });
}

}  // namespace piximg_test
