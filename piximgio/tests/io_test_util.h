#pragma once
// Helpers of the image-file tests: fixture bytes, PNM/raw reference pictures
// written by the standard tools, temporary folders, and the written file
// checkers (pngcheck, identify) when they are installed.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "piximg/record.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/image_file_io.h"
#include "testing/temp_dir.h"

namespace piximgio_test {

inline std::string DataPath(const std::string& name) { return "data/" + name; }

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A picture as rows of samples without padding (16-bit samples big-endian as
// in PNM files).
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 0;
  int bytes_per_sample = 1;
  std::vector<std::uint8_t> samples;
};

// Binary PGM (P5) or PPM (P6) as djpeg and ImageMagick write them.
inline Picture ReadPnm(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  std::string text(bytes.begin(), bytes.end());
  std::istringstream in(text);
  std::string magic;
  int maxval = 0;
  Picture p;
  in >> magic >> p.width >> p.height >> maxval;
  in.get();
  p.channels = magic == "P6" ? 3 : 1;
  p.bytes_per_sample = maxval > 255 ? 2 : 1;
  const std::size_t n = static_cast<std::size_t>(p.width) * p.height * p.channels * p.bytes_per_sample;
  const std::size_t at = static_cast<std::size_t>(in.tellg());
  p.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
  return p;
}

inline Picture RawPicture(const std::string& path, int width, int height, int channels) {
  Picture p{width, height, channels, 1, ReadBytes(path)};
  return p;
}

// The samples of an 8-bit image's rows (or 16-bit, converted to big-endian).
inline Picture PictureOf(const PixImg& img) {
  Picture p;
  p.width = img.width;
  p.height = img.height;
  p.channels = img.channels;
  p.bytes_per_sample = img.scalar_type == TYP_UINT16 ? 2 : 1;
  const int row = img.width * img.channels * p.bytes_per_sample;
  for (int y = 0; y < img.height; ++y) {
    const std::uint8_t* r = RowPtr(img, y);
    if (p.bytes_per_sample == 2) {
      for (int i = 0; i < row; i += 2) {
        p.samples.push_back(r[i + 1]);
        p.samples.push_back(r[i]);
      }
    } else {
      p.samples.insert(p.samples.end(), r, r + row);
    }
  }
  return p;
}

inline ::testing::AssertionResult SamePicture(const Picture& expected, const Picture& actual, int tolerance = 0) {
  if (expected.width != actual.width || expected.height != actual.height || expected.channels != actual.channels) {
    return ::testing::AssertionFailure() << "shape " << actual.width << "x" << actual.height << "x"
                                         << actual.channels << ", expected " << expected.width << "x"
                                         << expected.height << "x" << expected.channels;
  }
  if (expected.samples.size() != actual.samples.size()) {
    return ::testing::AssertionFailure() << "sample count " << actual.samples.size() << " vs "
                                         << expected.samples.size();
  }
  for (std::size_t i = 0; i < expected.samples.size(); ++i) {
    if (std::abs(int(expected.samples[i]) - int(actual.samples[i])) > tolerance) {
      const std::size_t pixel = i / (expected.channels * expected.bytes_per_sample);
      return ::testing::AssertionFailure()
             << "sample " << i << " (x " << pixel % expected.width << ", y " << pixel / expected.width << ") is "
             << int(actual.samples[i]) << ", expected " << int(expected.samples[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

// Decodes a whole file held in memory through the front.
struct Decoded {
  int result = 0;
  piximg::ImageGuard image;
  std::string log;
};

inline void DecodeBytes(const std::vector<std::uint8_t>& bytes, Decoded& out, int max_width = 25000,
                        int max_height = 25000) {
  piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  out.result = piximgio::AllocAndLoad(&out.image.get(), &stream, 0, max_width, max_height);
  out.log = stream.GetErrorText();
}

using qz_testing::TempDir;

// Runs a checking tool when it is installed; returns false (tool missing)
// without failing. output receives its standard output and error.
inline bool RunToolIfPresent(const std::string& tool, const std::string& args, int& status, std::string& output) {
  if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) return false;
  FILE* pipe = ::popen((tool + " " + args + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[512];
  output.clear();
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  status = ::pclose(pipe);
  return true;
}

// /usr/bin/identify of ImageMagick (a stand-in may sit earlier on the PATH).
inline const char* kIdentify = "/usr/bin/identify";

}  // namespace piximgio_test
