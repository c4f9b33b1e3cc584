#include "piximgio/internal/orientation.h"

#include "piximg/flip.h"
#include "piximg/record.h"
#include "piximg/transpose.h"

template <typename T>
int ApplyOrientation(PixImg& dst, PixImg& src, std::uint16_t orientation) {
  switch (orientation) {
    case 2: return piximg::Flip<T>(dst, src, DO_HORIZONTAL);
    case 3: return piximg::Flip<T>(dst, src, DO_BOTH);
    case 4: return piximg::Flip<T>(dst, src, DO_VERTICAL);
    case 5: return piximg::Transpose<T>(dst, src);
    case 6: {
      // Reading the stored rows bottom-up turns the transposition into a
      // clockwise quarter turn without touching the pixels twice.
      PixImg view{};
      const int r = piximg::GetRegion(view, src, 0, 0, src.width, src.height, true);
      if (r < 0) return r;
      const int t = piximg::Transpose<T>(dst, view);
      piximg::FreeImage(view);
      return t;
    }
    case 7:
    case 8: {
      const int r = piximg::Flip<T>(src, src, orientation == 7 ? DO_BOTH : DO_HORIZONTAL);
      if (r < 0) return r;
      return piximg::Transpose<T>(dst, src);
    }
    default: return 0;
  }
}

template int ApplyOrientation<uint1_t>(PixImg&, PixImg&, std::uint16_t);
template int ApplyOrientation<std::uint8_t>(PixImg&, PixImg&, std::uint16_t);
template int ApplyOrientation<std::uint16_t>(PixImg&, PixImg&, std::uint16_t);
template int ApplyOrientation<std::uint32_t>(PixImg&, PixImg&, std::uint16_t);
template int ApplyOrientation<std::uint64_t>(PixImg&, PixImg&, std::uint16_t);
template int ApplyOrientation<std::int8_t>(PixImg&, PixImg&, std::uint16_t);
template int ApplyOrientation<std::int16_t>(PixImg&, PixImg&, std::uint16_t);
template int ApplyOrientation<std::int32_t>(PixImg&, PixImg&, std::uint16_t);
template int ApplyOrientation<std::int64_t>(PixImg&, PixImg&, std::uint16_t);
template int ApplyOrientation<real16_t>(PixImg&, PixImg&, std::uint16_t);
template int ApplyOrientation<real32_t>(PixImg&, PixImg&, std::uint16_t);
template int ApplyOrientation<real64_t>(PixImg&, PixImg&, std::uint16_t);

int ApplyOrientationOfType(PixImg& dst, PixImg& src, std::uint16_t orientation) {
  switch (dst.scalar_type) {
    case TYP_UINT1: return ApplyOrientation<uint1_t>(dst, src, orientation);
    case TYP_UINT8: return ApplyOrientation<std::uint8_t>(dst, src, orientation);
    case TYP_UINT16: return ApplyOrientation<std::uint16_t>(dst, src, orientation);
    case TYP_UINT32: return ApplyOrientation<std::uint32_t>(dst, src, orientation);
    case TYP_UINT64: return ApplyOrientation<std::uint64_t>(dst, src, orientation);
    case TYP_INT8: return ApplyOrientation<std::int8_t>(dst, src, orientation);
    case TYP_INT16: return ApplyOrientation<std::int16_t>(dst, src, orientation);
    case TYP_INT32: return ApplyOrientation<std::int32_t>(dst, src, orientation);
    case TYP_INT64: return ApplyOrientation<std::int64_t>(dst, src, orientation);
    case TYP_REAL16: return ApplyOrientation<real16_t>(dst, src, orientation);
    case TYP_REAL32: return ApplyOrientation<real32_t>(dst, src, orientation);
    case TYP_REAL64: return ApplyOrientation<real64_t>(dst, src, orientation);
    default: return piximg::NOT_IMPLEMENTED;
  }
}
