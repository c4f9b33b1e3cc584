#pragma once
// An image read upwards: a view whose first row is the image's last one and
// whose stride is negated, which turns a top-bottom mirror into no pass at
// all for the mirrors and quarter turns built on it.

#include <climits>

#include "piximg/pix_img.h"

namespace piximg {

// A one-row image keeps its stride: its sign never matters there, and the
// stride -2^31 could not be negated. The view owns nothing.
inline PixImg BottomUpView(const PixImg& img) {
  PixImg view = img;
  view.is_owner = 0;
  if (img.height > 1) {
    view.p_zero_line = RowPtr(img, img.height - 1);
    view.stride = -img.stride;
  }
  return view;
}

// Whether BottomUpView can read the image: its stride can be negated.
inline bool StrideNegatable(const PixImg& img) { return img.height <= 1 || img.stride != INT_MIN; }

}  // namespace piximg
