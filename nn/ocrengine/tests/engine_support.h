#pragma once
// Helpers of the engine tests: the fixtures of nn/testdata/make_models.py
// (ocr_engine_models), bundle paths with a component storage, JSON nodes,
// images from PNG files and cells from box files.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "arch/file_path.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "id/engine_components.h"
#include "piximg/record.h"
#include "piximgio/image_file_io.h"

namespace qz::ocr::testing {

inline std::string Fixture(const std::string& relative) {
  return std::string(QZ_SOURCE_DIR) + "/nn/testdata/ocrengine/" + relative;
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

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "missing " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Paths on the local file system in a storage that lives as long as the
// object; components are registered once.
struct Bundle {
  Bundle() { qz::id::RegisterEngineComponents(); }
  std::shared_ptr<qz::arch::ComponentStorage> storage = std::make_shared<qz::arch::ComponentStorage>();
  qz::arch::FilePath Path(const std::string& path, bool lazy = false) const {
    return qz::arch::FilePath(std::make_shared<const qz::arch::FileLoader>(), path, storage, lazy, true);
  }
  // The fixtures' directory.
  qz::arch::FilePath Fixtures(bool lazy = false) const {
    return Path(std::string(QZ_SOURCE_DIR) + "/nn/testdata/ocrengine", lazy);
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
  PixImg img{};
};

// An 8-bit grey PNG fixture.
inline void LoadPng(const std::string& name, Image& image) {
  const std::string path = Fixture(name);
  ASSERT_EQ(piximgio::ReadFilePrototype(&image.img, path.c_str(), 0), 0) << path;
  ASSERT_EQ(piximg::AllocImage(image.img, 16), 0);
  ASSERT_EQ(piximgio::LoadFile(&image.img, path.c_str(), 0), 0) << path;
  ASSERT_EQ(image.img.scalar_type, TYP_UINT8);
  ASSERT_EQ(image.img.channels, 1);
}

// An 8-bit image of the given size and channels with every sample from fill.
template <typename Fill>
void MakeImage(Image& image, int width, int height, int channels, Fill fill, int type = TYP_UINT8) {
  ASSERT_EQ(piximg::SetupPrototype(image.img, width, height, channels, type, AO_PREALLOCATED), 0);
  if (type != TYP_UINT8) return;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = piximg::GetLine(image.img, y);
    for (int x = 0; x < width * channels; ++x) row[x] = static_cast<std::uint8_t>(fill(x / channels, y, x % channels));
  }
}

// The characters and cells of a box file ("<char> x y w h" per line), each
// cell's quadrangle the box.
struct BoxedLine {
  std::string text;
  OcrString cells;
};

inline BoxedLine ReadBoxes(const std::string& name) {
  BoxedLine line;
  for (const std::string& text : ReadLines(Fixture(name))) {
    std::istringstream in(text);
    char ch = 0;
    int x = 0, y = 0, w = 0, h = 0;
    in >> ch >> x >> y >> w >> h;
    line.text += ch;
    OcrCell cell;
    cell.quad = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    line.cells.cells.push_back(cell);
  }
  return line;
}

}  // namespace qz::ocr::testing
