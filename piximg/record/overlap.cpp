// The memory relation of two images, and source unaliasing for operations
// that may run in place.

#include <climits>
#include <cstdint>

#include "piximg/copy.h"
#include "piximg/record.h"

namespace {

struct Span {
  std::intptr_t low;  // lowest-addressed byte of the image
  std::intptr_t end;  // one past its highest byte
  std::int64_t pitch;
  std::int64_t row_bytes;
};

Span SpanOf(const PixImg& img) {
  Span s;
  s.pitch = img.stride < 0 ? -static_cast<std::int64_t>(img.stride) : img.stride;
  s.row_bytes = RowBytes(img);
  s.low = reinterpret_cast<std::intptr_t>(img.p_zero_line);
  if (img.stride < 0 && img.height > 0) s.low -= s.pitch * (img.height - 1);
  s.end = s.low + s.pitch * (static_cast<std::int64_t>(img.height) - 1) + s.row_bytes;
  return s;
}

using RowCopy = int (*)(PixImg&, const PixImg&);

int Unalias(PixImg& tmp, const PixImg& src, const PixImg& dst, RowCopy copy_rows) {
  switch (CheckImageOverlap(src, dst)) {
    case 1:
      tmp = src;
      tmp.is_owner = 0;
      return 0;
    case 0: {
      tmp = PixImg{};
      const int rc = piximg::ClonePrototype(tmp, src);
      if (rc < 0) {
        tmp = PixImg{};  // a refused copy leaves no half-made record behind
        return rc;
      }
      return copy_rows(tmp, src);
    }
    default:
      return piximg::CONTRACT_VIOLATION;
  }
}

int UnaliasWithMargins(PixImg& view, PixImg& holder, const PixImg& src, int left, int right,
                       int top, int bottom, const PixImg& protect, RowCopy copy_rows) {
  if (left < 0 || right < 0 || top < 0 || bottom < 0) return piximg::CONTRACT_VIOLATION;
  const std::int64_t width = static_cast<std::int64_t>(src.width) + left + right;
  const std::int64_t height = static_cast<std::int64_t>(src.height) + top + bottom;
  if (width > INT_MAX || height > INT_MAX) return piximg::CONTRACT_VIOLATION;
  const int relation = CheckImageOverlap(src, protect);
  if (relation < 0) return piximg::CONTRACT_VIOLATION;
  PixImg widened{};
  MakeRegionView(widened, src, -left, -top, static_cast<int>(width), static_cast<int>(height),
                 false);
  if (relation == 1) {
    widened.allocation = src.allocation;
    holder = widened;
    view = src;
    view.is_owner = 0;
    return 0;
  }
  PixImg copy{};
  copy.scalar_type = src.scalar_type;
  copy.width = widened.width;
  copy.height = widened.height;
  copy.channels = src.channels;
  if (const int rc = piximg::AllocImage(copy, 16); rc < 0) return rc;
  copy_rows(copy, widened);
  holder = copy;
  return MakeRegionView(view, copy, left, top, src.width, src.height, false);
}

}  // namespace

int CheckImageOverlap(const PixImg& a, const PixImg& b) {
  if (a.p_zero_line == b.p_zero_line && a.stride == b.stride) return 0;
  const Span sa = SpanOf(a), sb = SpanOf(b);
  if (sa.low >= sb.end || sb.low >= sa.end) return 1;
  if (sa.pitch != sb.pitch || sa.pitch == 0) return piximg::CONTRACT_VIOLATION;
  const std::int64_t s = sa.pitch;
  if (sa.low >= sb.low) {
    const std::int64_t d = (sa.low - sb.low) % s;
    return d >= sb.row_bytes && s >= sa.row_bytes + d ? 1 : piximg::CONTRACT_VIOLATION;
  }
  const std::int64_t d = (sb.low - sa.low) % s;
  return d >= sa.row_bytes && s >= sb.row_bytes + d ? 1 : piximg::CONTRACT_VIOLATION;
}

int UnaliasSourceImage1(PixImg& tmp, const PixImg& src, const PixImg& dst) {
  return Unalias(tmp, src, dst, CopyImageRows1);
}
int UnaliasSourceImage8(PixImg& tmp, const PixImg& src, const PixImg& dst) {
  return Unalias(tmp, src, dst, CopyImageRows8);
}
int UnaliasSourceImage16(PixImg& tmp, const PixImg& src, const PixImg& dst) {
  return Unalias(tmp, src, dst, CopyImageRows16);
}
int UnaliasSourceImage32(PixImg& tmp, const PixImg& src, const PixImg& dst) {
  return Unalias(tmp, src, dst, CopyImageRows32);
}
int UnaliasSourceImage64(PixImg& tmp, const PixImg& src, const PixImg& dst) {
  return Unalias(tmp, src, dst, CopyImageRows64);
}

int UnaliasSourceWithMargins8(PixImg& view, PixImg& holder, const PixImg& src, int left, int right,
                              int top, int bottom, const PixImg& protect) {
  return UnaliasWithMargins(view, holder, src, left, right, top, bottom, protect, CopyImageRows8);
}
int UnaliasSourceWithMargins16(PixImg& view, PixImg& holder, const PixImg& src, int left,
                               int right, int top, int bottom, const PixImg& protect) {
  return UnaliasWithMargins(view, holder, src, left, right, top, bottom, protect, CopyImageRows16);
}
int UnaliasSourceWithMargins32(PixImg& view, PixImg& holder, const PixImg& src, int left,
                               int right, int top, int bottom, const PixImg& protect) {
  return UnaliasWithMargins(view, holder, src, left, right, top, bottom, protect, CopyImageRows32);
}
int UnaliasSourceWithMargins64(PixImg& view, PixImg& holder, const PixImg& src, int left,
                               int right, int top, int bottom, const PixImg& protect) {
  return UnaliasWithMargins(view, holder, src, left, right, top, bottom, protect, CopyImageRows64);
}
