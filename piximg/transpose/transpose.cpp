// Checked transposition entry points and the kernels for whole-byte samples,
// which pick a block routine by pixel size.

#include "piximg/transpose.h"

#include <cstdint>

#include "piximg/internal/by_sample_size.h"
#include "piximg/record.h"
#include "piximg/transpose/transpose_blocks.h"

namespace {

// The kernels see only pixel bytes: two-channel 8-bit pixels travel as 16-bit
// elements, four-channel 8-bit and two-channel 16-bit ones as 32-bit elements,
// three-channel 8-bit ones through a tile routine of their own.
int TransposeWholeBytes(PixImg& dst, const PixImg& src, std::int64_t pixel_bytes) {
  std::uint8_t* d = dst.p_zero_line;
  const std::uint8_t* s = src.p_zero_line;
  const std::int64_t ds = dst.stride, ss = src.stride;
  const int w = src.width, h = src.height;
  switch (pixel_bytes) {
    case 1:
      if (h > 15 && w >= 128)
        TransposeTiles16x128U8(d, ds, s, ss, w, h);
      else
        TransposeBlocks16x16U8(d, ds, s, ss, w, h);
      break;
    case 2: TransposeBlocks8x8U16(d, ds, s, ss, w, h); break;
    case 4: TransposeBlocks().u32(d, ds, s, ss, w, h); break;
    case 3: TransposeTiles3Bytes(d, ds, s, ss, w, h); break;
    case 8: TransposeElementsU64(d, ds, s, ss, w, h); break;
    default: TransposePixelBytes(d, ds, s, ss, w, h, pixel_bytes); break;
  }
  return 0;
}

using Kernel = int (*)(PixImg&, const PixImg&);
using Unaliaser = int (*)(PixImg&, const PixImg&, const PixImg&);

int CheckedTranspose(PixImg& dst, const PixImg& src, int type, Kernel kernel, Unaliaser unalias) {
  int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(dst);
  if (rc < 0) return rc;
  rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(src);
  if (rc < 0) return rc;
  if (dst.scalar_type != type) return piximg::CONTRACT_VIOLATION;
  PixImg shape{};
  if (piximg::CloneTransposedPrototype(shape, src, AO_EMPTY) < 0) return piximg::CONTRACT_VIOLATION;
  if (piximg::CompareImageFormats(dst, shape) < 0) return piximg::CONTRACT_VIOLATION;
  // The same pixels as source and destination are read from a copy; any other
  // overlap is refused before a byte of dst is written.
  piximg::ImageGuard source;
  rc = unalias(source.get(), src, dst);
  if (rc < 0) return rc;
  return kernel(dst, source.get());
}

}  // namespace

int TransposeImage8(PixImg& dst, const PixImg& src) {
  return TransposeWholeBytes(dst, src, dst.channels);
}
int TransposeImage16(PixImg& dst, const PixImg& src) {
  return TransposeWholeBytes(dst, src, 2 * static_cast<std::int64_t>(dst.channels));
}
int TransposeImage32(PixImg& dst, const PixImg& src) {
  return TransposeWholeBytes(dst, src, 4 * static_cast<std::int64_t>(dst.channels));
}
int TransposeImage64(PixImg& dst, const PixImg& src) {
  return TransposeWholeBytes(dst, src, 8 * static_cast<std::int64_t>(dst.channels));
}

namespace piximg {

template <typename T>
int Transpose(PixImg& dst, const PixImg& src) {
  return CheckedTranspose(
      dst, src, kPixTypeOf<T>,
      BySampleSize<T, Kernel>(TransposeImage1, TransposeImage8, TransposeImage16, TransposeImage32, TransposeImage64),
      BySampleSize<T, Unaliaser>(UnaliasSourceImage1, UnaliasSourceImage8, UnaliasSourceImage16, UnaliasSourceImage32,
                                 UnaliasSourceImage64));
}

template int Transpose<uint1_t>(PixImg&, const PixImg&);
template int Transpose<std::uint8_t>(PixImg&, const PixImg&);
template int Transpose<std::uint16_t>(PixImg&, const PixImg&);
template int Transpose<std::uint32_t>(PixImg&, const PixImg&);
template int Transpose<std::uint64_t>(PixImg&, const PixImg&);
template int Transpose<std::int8_t>(PixImg&, const PixImg&);
template int Transpose<std::int16_t>(PixImg&, const PixImg&);
template int Transpose<std::int32_t>(PixImg&, const PixImg&);
template int Transpose<std::int64_t>(PixImg&, const PixImg&);
template int Transpose<real16_t>(PixImg&, const PixImg&);
template int Transpose<real32_t>(PixImg&, const PixImg&);
template int Transpose<real64_t>(PixImg&, const PixImg&);

}  // namespace piximg
