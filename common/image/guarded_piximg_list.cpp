#include "common/guarded_piximg_list.h"

#include "piximg/record.h"

namespace qz::utils {

GuardedPixImgList::~GuardedPixImgList() {
  for (PixImg& image : images) piximg::FreeImage(image);
}

}  // namespace qz::utils
