#pragma once
// Shared helpers of the template image integrator's tests: a bundle folder in
// a temporary directory with a component storage, fields with cells, and the
// committed frames.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "fpw/physical_field.h"
#include "piximg/record.h"
#include "recognizer/template_image/template_image_integrator.h"

namespace template_image_test {

class Bundle {
 public:
  explicit Bundle(const std::string& name);
  void Write(const std::string& file, const std::string& text) const;
  qz::arch::FilePath Path(const std::string& file) const { return root_ / file; }
  std::shared_ptr<tolvex_internal::TemplateImageIntegrator> Integrator(const std::string& file) const {
    return Path(file).GetComponent<tolvex_internal::TemplateImageIntegrator>();
  }

 private:
  std::filesystem::path dir_;
  std::shared_ptr<qz::arch::ComponentStorage> storage_;
  qz::arch::FilePath root_;
};

struct Cell {
  std::uint16_t code;
  float confidence;
  int x0, y0, x1, y1;  // the cell's box in field image pixels
};

// A text field of a field image of `width` x `height` (grey, value 128) whose
// quadrangle is the upright rectangle at (x, y) of that size in the template.
qz::fpw::PhysicalField TextField(const std::string& name, const std::vector<Cell>& cells, int x, int y, int width,
                                 int height);
// Cells with one variant each and the given confidences, 10 pixels apart.
std::vector<Cell> Cells(const std::vector<float>& confidences);

// A committed frame (tests/data).
struct Frame {
  explicit Frame(const std::string& name);
  const PixImg& get() const { return image.get(); }
  piximg::ImageGuard image;
};

}  // namespace template_image_test
