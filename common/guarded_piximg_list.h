#pragma once
// A list of core images that owns their pixels: whatever is put in it is
// freed with it, on every path.

#include <vector>

#include "piximg/pix_img.h"

namespace qz::utils {

class GuardedPixImgList {
 public:
  GuardedPixImgList() = default;
  GuardedPixImgList(const GuardedPixImgList&) = delete;
  GuardedPixImgList& operator=(const GuardedPixImgList&) = delete;
  // Frees every image in order (views are left alone by the image core).
  virtual ~GuardedPixImgList();

  std::vector<PixImg> images;
};

}  // namespace qz::utils
