#pragma once
// Turning the corner order of a quadrangle: how finders say which way up a
// document lies.

#include "piximg/pix_img.h"

namespace qz::tplfinder::internal {

// One quarter turn: (p0, p1, p2, p3) becomes (p3, p0, p1, p2); every corner
// moves one place on.
template <typename T>
void TurnCornersForward(qz::quad2<T>& quad) {
  const qz::pnt2<T> last = quad.d;
  quad.d = quad.c;
  quad.c = quad.b;
  quad.b = quad.a;
  quad.a = last;
}

// The other way: (p0, p1, p2, p3) becomes (p1, p2, p3, p0).
template <typename T>
void TurnCornersBack(qz::quad2<T>& quad) {
  const qz::pnt2<T> first = quad.a;
  quad.a = quad.b;
  quad.b = quad.c;
  quad.c = quad.d;
  quad.d = first;
}

}  // namespace qz::tplfinder::internal
