#pragma once
// The typed kernel entries behind piximg::MorphDilate: they compute without
// checking what the entry checked (allocated images of one format, wings not
// negative, no partial overlap); dst may be src.

#include "piximg/pix_img.h"

// 0, or -2 when working memory cannot be had.
template <typename T, BorderOption BO>
int DilateRectKernel(PixImg& dst, const PixImg& src, int wing_x, int wing_y, const T* border_value);
