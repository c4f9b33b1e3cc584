#include "test_support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include <unistd.h>

#include "piximgio/binary_memory_stream.h"
#include "piximgio/image_file_io.h"

namespace template_image_test {

Bundle::Bundle(const std::string& name)
    // One folder per process and test: the cases of one binary run in
    // parallel under CTest.
    : dir_(std::filesystem::path(::testing::TempDir()) /
           ("template_image_" + name + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
            std::to_string(::getpid()))),
      storage_(std::make_shared<qz::arch::ComponentStorage>()) {
  tolvex_internal::RegisterTemplateImageIntegrators();
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  root_ = qz::arch::FilePath(new qz::arch::RootedFileLoader(dir_.string()), "", storage_, false, true);
}

void Bundle::Write(const std::string& file, const std::string& text) const {
  const std::filesystem::path path = dir_ / file;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

qz::fpw::PhysicalField TextField(const std::string& name, const std::vector<Cell>& cells, int x, int y, int width,
                                 int height) {
  qz::ocr::OcrString value;
  for (const Cell& c : cells) {
    qz::ocr::OcrCell cell;
    if (c.code != 0) cell.variants.push_back({c.code, c.confidence, 0.0f});
    cell.quad = {{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}};
    cell.confidence = c.confidence;
    value.cells.push_back(cell);
  }
  const qz::fpw::FieldQuad quad{{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
  qz::fpw::PhysicalField field(qz::fpw::PhysicalField::kTextField, name,
                               qz::ocr::OcrField(value, qz::ocr::ConfidenceInfo()), quad);
  piximg::ImageGuard image;
  piximg::SetupPrototype(image.get(), width, height, 1, TYP_UINT8);
  for (int row = 0; row < height; ++row) std::fill_n(piximg::GetLine(image.get(), row), width, 128);
  EXPECT_EQ(field.GetImage()->AddImageOverlay<std::uint8_t>(image.get(), qz::utils::OverlayType::GRAYSCALE), 0);
  return field;
}

std::vector<Cell> Cells(const std::vector<float>& confidences) {
  std::vector<Cell> cells;
  int x = 2;
  for (float c : confidences) {
    cells.push_back({'A', c, x, 2, x + 8, 12});
    x += 10;
  }
  return cells;
}

Frame::Frame(const std::string& name) {
  std::ifstream in(std::string(QZ_MODULE_DIR) + "/tests/data/" + name, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  EXPECT_EQ(piximgio::AllocAndLoad(&image.get(), &stream, 0), 0) << name;
}

}  // namespace template_image_test
