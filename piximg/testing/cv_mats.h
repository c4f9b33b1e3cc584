#pragma once
// OpenCV headers over test images: OpenCV serves as an outside oracle,
// reading and comparing the images' own pixels without a copy.

#include <opencv2/core.hpp>

#include <cstddef>

#include "piximg/pix_img.h"

namespace piximg_test {

// A cv::Mat over the pixels of a top-down image of a sample type OpenCV
// knows (8-, 16- and 32-bit integers, 16-, 32- and 64-bit reals); an empty
// one for any other, which no comparison then passes.
inline cv::Mat MatOf(const PixImg& img) {
  int depth;
  switch (img.scalar_type) {
    case TYP_UINT8: depth = CV_8U; break;
    case TYP_INT8: depth = CV_8S; break;
    case TYP_UINT16: depth = CV_16U; break;
    case TYP_INT16: depth = CV_16S; break;
    case TYP_INT32: depth = CV_32S; break;
    case TYP_REAL16: depth = CV_16F; break;
    case TYP_REAL32: depth = CV_32F; break;
    case TYP_REAL64: depth = CV_64F; break;
    default: return cv::Mat();
  }
  return cv::Mat(img.height, img.width, CV_MAKETYPE(depth, img.channels), img.p_zero_line,
                 static_cast<std::size_t>(img.stride));
}

}  // namespace piximg_test
