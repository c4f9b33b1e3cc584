#include "improc/image_processor_interface.h"

#include <stdexcept>

namespace qz::improc {

ImageProcessorInterface::~ImageProcessorInterface() = default;

int ImageProcessorInterface::ProcessImageZones(PixImg&, const PixImg&, const std::vector<MinQuad2d>&) const {
  throw std::runtime_error("ImageProcessorInterface::ProcessImageZones is not overrided\n");
}

}  // namespace qz::improc
