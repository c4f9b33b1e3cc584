#pragma once
// Helpers of the applier tests: fixtures made by nn/testdata/make_models.py
// (applier_models) and make_perceptron_models.py (applier_recognizer), paths
// with a component storage, REAL32 images from PNG files and arrays.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "arch/file_path.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "nn/laapl/layer_applier.h"
#include "piximg/convert.h"
#include "piximg/record.h"
#include "piximgio/image_file_io.h"

namespace qz::laapl::testing {

inline std::string Fixture(const std::string& relative) {
  return std::string(QZ_SOURCE_DIR) + "/nn/testdata/laapl/" + relative;
}

template <typename T>
std::vector<T> ReadArray(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing " << path;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<T> values(bytes.size() / sizeof(T));
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

// A path on the local file system in a storage that lives as long as the
// test's own pointer to it.
struct Bundle {
  std::shared_ptr<qz::arch::ComponentStorage> storage = std::make_shared<qz::arch::ComponentStorage>();
  qz::arch::FilePath Path(const std::string& path) const {
    return qz::arch::FilePath(std::make_shared<const qz::arch::FileLoader>(), path, storage, false, true);
  }
};

// The message of the exception that call throws, or "<no exception>".
template <typename Call>
std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no exception>";
}

// A JSON text and its root node; the document lives as long as the object.
struct Node {
  explicit Node(const std::string& text) : document(text, "test"), root(document) {}
  qz::yajl::Document document;
  qz::yajl::Node root;
};

// An image that frees itself.
struct Image {
  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() { piximg::FreeImage(img); }
  PixImg* operator->() { return &img; }
  PixImg img{};
};

// An 8-bit PNG as REAL32 samples / 255.
inline void LoadPng(const std::string& path, Image& image) {
  piximg::ImageGuard bytes;
  ASSERT_EQ(piximgio::ReadFilePrototype(&bytes.get(), path.c_str(), 0), 0) << path;
  ASSERT_EQ(piximg::AllocImage(bytes.get(), 16), 0);
  ASSERT_EQ(piximgio::LoadFile(&bytes.get(), path.c_str(), 0), 0) << path;
  ASSERT_EQ(piximg::CloneRetypifiedPrototype(image.img, bytes.get(), TYP_REAL32), 0);
  ASSERT_EQ((piximg::ConvertWithScale<real32_t, std::uint8_t>(image.img, bytes.get(), 1.0f / 255.0f, 0.0f)), 0);
}

// An interleaved REAL32 image of W x H pixels and C channels from planar
// values (c, y, x).
inline void FromPlanar(Image& image, int W, int H, int C, const std::vector<float>& planar) {
  ASSERT_EQ(piximg::SetupPrototype(image.img, W, H, C, TYP_REAL32), 0);
  ASSERT_EQ(planar.size(), static_cast<std::size_t>(W) * H * C);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < C; ++c)
        piximg::GetLine<real32_t>(image.img, y)[x * C + c] = planar[(static_cast<std::size_t>(c) * H + y) * W + x];
}

// The planar values (c, y, x) of an interleaved REAL32 image.
inline std::vector<float> Planar(const PixImg& image) {
  std::vector<float> values(static_cast<std::size_t>(image.width) * image.height * image.channels);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      for (int c = 0; c < image.channels; ++c)
        values[(static_cast<std::size_t>(c) * image.height + y) * image.width + x] =
            piximg::GetLine<real32_t>(image, y)[x * image.channels + c];
  return values;
}

// Samples of a one-channel image row by row.
inline std::vector<float> Rows(const PixImg& image) {
  std::vector<float> values;
  for (int y = 0; y < image.height; ++y) {
    const real32_t* line = piximg::GetLine<real32_t>(image, y);
    values.insert(values.end(), line, line + static_cast<std::size_t>(image.width) * image.channels);
  }
  return values;
}

}  // namespace qz::laapl::testing
