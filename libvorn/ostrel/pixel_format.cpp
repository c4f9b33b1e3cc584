#include "libvorn/ostrel/pixel_format.h"

#include <map>

namespace Ostrel {
namespace {

// Built once, on first use (thread-safe static initialisation).
const std::map<PixelFormat, ImageFormatDesc>& Descriptions() {
  static const std::map<PixelFormat, ImageFormatDesc> table = {
      {PixelFormat::Invalid, {0, 0, 0}},           {PixelFormat::Gray8, {8, 1, 0xDEADBEEF}},
      {PixelFormat::BayerBG8, {8, 1, 0xDEADBEEF}}, {PixelFormat::BayerGB8, {8, 1, 0xDEADBEEF}},
      {PixelFormat::BayerGR8, {8, 1, 0xDEADBEEF}}, {PixelFormat::BayerRG8, {8, 1, 0xDEADBEEF}},
      {PixelFormat::RGB8, {8, 3, 0xDEADBEEF}},     {PixelFormat::Gray16, {16, 1, 0xDEADBEEF}},
      {PixelFormat::YCrCb, {8, 3, 0xDEADBEEF}},    {PixelFormat::JPEG, {0, 1, 0}},
      {PixelFormat::Dual8, {8, 2, 0xDEADBEEF}},
  };
  return table;
}

const std::map<PixelFormat, std::string>& Names() {
  static const std::map<PixelFormat, std::string> table = {
      {PixelFormat::Invalid, "Invalid"},   {PixelFormat::Gray8, "Gray8"},       {PixelFormat::BayerBG8, "BayerBG8"},
      {PixelFormat::BayerGB8, "BayerGB8"}, {PixelFormat::BayerGR8, "BayerGR8"}, {PixelFormat::BayerRG8, "BayerRG8"},
      {PixelFormat::RGB8, "RGB8"},         {PixelFormat::Gray16, "Gray16"},     {PixelFormat::YCrCb, "YCrCb"},
      {PixelFormat::JPEG, "JPEG"},
  };
  return table;
}

}  // namespace

const ImageFormatDesc& getImageFormatDesc(PixelFormat format) { return Descriptions().at(format); }

const std::string& GetPixelFormatName(PixelFormat format) { return Names().at(format); }

}  // namespace Ostrel
