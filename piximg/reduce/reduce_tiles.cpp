// The tile reduction's entry and its composers: one vertical pass where only
// the height shrinks, one horizontal pass where only the width does, and the
// vertical pass into a temporary of dst's height followed by the horizontal
// pass where both do, so that the transposes move the smaller image.
// The range and the sum of squares compose with MergeImage.

#include "piximg/reduce_tiles.h"

#include <cstdint>

#include "piximg/merge_image.h"
#include "piximg/record.h"
#include "piximg/reduce/tile_rows.h"
#include "piximg/scale_with_quality.h"

namespace {

bool Served(int type) {
  return type == TYP_UINT8 || type == TYP_UINT16 || type == TYP_UINT32 || type == TYP_UINT64 ||
         type == TYP_REAL32 || type == TYP_REAL64;
}

// -1 unless both records hold pixels, have one type and channel count, dst
// is no larger than src and does not share only part of src's bytes.
int CheckTilePair(const PixImg& dst, const PixImg& src) {
  if (src.width < dst.width || src.height < dst.height) return MR_BAD_ARGS;
  if (dst.scalar_type != src.scalar_type || dst.channels != src.channels) return MR_BAD_ARGS;
  if (piximg::AssureImageIsAllocated<CT_CONTRACT>(dst) < 0 ||
      piximg::AssureImageIsAllocated<CT_CONTRACT>(src) < 0)
    return MR_BAD_ARGS;
  if (CheckImageOverlap(dst, src) < 0) return MR_BAD_ARGS;
  return 0;
}

// A temporary of the given format, allocated like a prototype.
int AllocTemporary(piximg::ImageGuard& img, const PixImg& format, int width, int height) {
  img->scalar_type = format.scalar_type;
  img->channels = format.channels;
  img->width = width;
  img->height = height;
  return piximg_raw::AllocImageRaw(img.get(), 16) < 0 ? MR_NO_MEMORY : 0;
}

template <typename T, int op>
int ReduceTiles(PixImg& dst, const PixImg& src) {
  if (const int rc = CheckTilePair(dst, src); rc < 0) return rc;
  const bool same_width = dst.width == src.width, same_height = dst.height == src.height;
  if (!same_width && !same_height) {
    piximg::ImageGuard middle;
    if (const int rc = AllocTemporary(middle, src, src.width, dst.height); rc < 0) return rc;
    if (const int rc = ReduceTileRows<T, op>(middle.get(), src); rc < 0) return rc;
    return ReduceTileColumns<T, op>(dst, middle.get());
  }
  if (!same_height) return ReduceTileRows<T, op>(dst, src);
  return ReduceTileColumns<T, op>(dst, src);  // equal sizes copy
}

template <typename T>
int ReduceByCode(PixImg& dst, const PixImg& src, int op) {
  switch (op) {
    case COOP_MIN: return ReduceTiles<T, COOP_MIN>(dst, src);
    case COOP_MAX: return ReduceTiles<T, COOP_MAX>(dst, src);
    case COOP_ADD: return ReduceTiles<T, COOP_ADD>(dst, src);
    case COOP_MUL: return ReduceTiles<T, COOP_MUL>(dst, src);
    case COOP_ADF: {
      piximg::ImageGuard low, high;
      if (const int rc = AllocTemporary(low, dst, dst.width, dst.height); rc < 0) return rc;
      if (const int rc = ReduceTiles<T, COOP_MIN>(low.get(), src); rc < 0) return rc;
      if (const int rc = AllocTemporary(high, dst, dst.width, dst.height); rc < 0) return rc;
      if (const int rc = ReduceTiles<T, COOP_MAX>(high.get(), src); rc < 0) return rc;
      return MergeImage(&dst, &high.get(), &low.get(), BIOP_DIF);
    }
    default: {  // COOP_SSQ
      piximg::ImageGuard squares;
      if (const int rc = AllocTemporary(squares, src, src.width, src.height); rc < 0) return rc;
      if (const int rc = MergeImage(&squares.get(), &src, &src, BIOP_MUL); rc < 0) return rc;
      return ReduceTiles<T, COOP_ADD>(dst, squares.get());
    }
  }
}

}  // namespace

int ReduceImageTiles(PixImg* dst, const PixImg* src, CoOp op) {
  if (op == COOP_AVE) return ScaleImageWithQuality(dst, src, QO_PIXEL);
  if (dst == nullptr) return MR_BAD_ARGS;
  const int type = dst->scalar_type;
  if (type < 0) return type;
  if (!Served(type)) return MR_NOT_IMPLEMENTED;
  const unsigned code = static_cast<unsigned>(op);
  if (code != COOP_MIN && code != COOP_MAX && code != COOP_ADD && code != COOP_ADF &&
      code != COOP_MUL && code != COOP_SSQ)
    return MR_NOT_IMPLEMENTED;
  if (src == nullptr) return MR_BAD_ARGS;
  // Every record is checked before a temporary is made from it.
  if (const int rc = CheckTilePair(*dst, *src); rc < 0) return rc;
  if (dst->width == 0 || dst->height == 0) return 0;
  switch (type) {
    case TYP_UINT8: return ReduceByCode<std::uint8_t>(*dst, *src, op);
    case TYP_UINT16: return ReduceByCode<std::uint16_t>(*dst, *src, op);
    case TYP_UINT32: return ReduceByCode<std::uint32_t>(*dst, *src, op);
    case TYP_UINT64: return ReduceByCode<std::uint64_t>(*dst, *src, op);
    case TYP_REAL32: return ReduceByCode<real32_t>(*dst, *src, op);
    default: return ReduceByCode<real64_t>(*dst, *src, op);
  }
}
