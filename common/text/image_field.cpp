#include "common/image_field.h"

namespace qz::ocr {

ImageField::ImageField(const std::string& name, const qz::utils::SimpleImage& image) : name(name), image(image) {}

}  // namespace qz::ocr
