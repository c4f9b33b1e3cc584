#pragma once
// An image processor: a bundle component
// ({"mclass": "ImageProcessorInterface", "type": <key>, "settings": {...}})
// that computes an output image from a source image, over the whole source
// or only within given quadrangles. One processor serves several threads.
//
// Codes: 0 or a piximg result code (negative on failure).

#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "piximg/pix_img.h"

namespace qz::improc {

class ImageProcessorInterface {
 public:
  virtual ~ImageProcessorInterface();
  // The registry key of the class.
  virtual std::string GetName() const = 0;
  // Sets up dst (allocated with AO_PREALLOCATED) for the output of src.
  virtual int PrepareImagePrototype(PixImg& dst, const PixImg& src, AllocationOption ao) const = 0;
  // dst (prepared) := the output over the whole of src.
  virtual int ProcessImage(PixImg& dst, const PixImg& src) const = 0;
  // The same restricted to the quadrangles. Processors without it throw
  // std::runtime_error "ImageProcessorInterface::ProcessImageZones is not
  // overrided\n".
  virtual int ProcessImageZones(PixImg& dst, const PixImg& src, const std::vector<MinQuad2d>& zones) const;
};

}  // namespace qz::improc

template <>
struct qz::arch::ComponentInterface<qz::improc::ImageProcessorInterface> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "ImageProcessorInterface";
};
