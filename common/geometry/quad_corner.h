#pragma once
// Corners of a quadrangle by index, for walks around its sides.

#include "piximg/pix_img.h"

namespace qz::geo {

// Corner index modulo 4 in the order a, b, c, d, so that index + 1 is the
// next corner around the quadrangle and index - 1 the previous one.
template <typename T>
const qz::pnt2<T>& QuadCorner(const qz::quad2<T>& quad, int index) {
  switch (index & 3) {
    case 0:
      return quad.a;
    case 1:
      return quad.b;
    case 2:
      return quad.c;
    default:
      return quad.d;
  }
}

}  // namespace qz::geo
