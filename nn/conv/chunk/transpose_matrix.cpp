// Transposition of a packed matrix through the image core, for the
// interleaving of channel planes and the reordering of filter weights.

#include <cstring>

#include "nn/conv/patch_convolution.h"
#include "piximg/record.h"
#include "piximg/transpose.h"

namespace nnalgebra {

template <typename T>
int transposeMatrix(T* src, T* dst, int rows, int cols, int unit, bool copyBack) {
  // The copy back moves rows x cols x unit bytes: only whole elements are
  // ever moved.
  if (unit != static_cast<int>(sizeof(T)) || rows < 0 || cols < 0) return -1;
  if (rows == 0 || cols == 0) return 0;
  PixImg source{};
  PixImg target{};
  int rc = piximg::WrapSolidBuffer<T>(source, src, cols, rows, 1);
  if (rc < 0) return rc;
  rc = piximg::WrapSolidBuffer<T>(target, dst, rows, cols, 1);
  if (rc < 0) return rc;
  rc = piximg::Transpose<T>(target, source);
  if (rc < 0) return rc;
  if (copyBack)
    std::memcpy(src, dst, static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * sizeof(T));
  return 0;
}

template int transposeMatrix<float>(float*, float*, int, int, int, bool);
template int transposeMatrix<std::uint8_t>(std::uint8_t*, std::uint8_t*, int, int, int, bool);
template int transposeMatrix<std::int8_t>(std::int8_t*, std::int8_t*, int, int, int, bool);

}  // namespace nnalgebra
