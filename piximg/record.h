#pragma once
// Record-level operations on PixImg: contract checks, allocation and release,
// prototypes, non-owning views, format comparisons and the memory relation of
// two images. None of them throws or logs; each returns 0 or a negative code
// and leaves its destination as it was when a precondition fails.

#include <cstdint>

#include "piximg/pix_img.h"

namespace piximg {

// ---- contract checks -------------------------------------------------------

// 0 when width >= 0, height >= 0, channels > 0 and a known sample type (and
// the row's bit count fits the record's 32-bit arithmetic); else -1.
template <CheckType CT = CT_CONTRACT>
int AssurePrototypeIsValid(const PixImg& img);

// CT_CONTRACT: 0 when the record holds pixels consistently, else -1.
// CT_INFO: 0 holds pixels, 1 an empty prototype, -1 anything else.
template <CheckType CT = CT_CONTRACT>
int AssureImageIsAllocated(const PixImg& img);
template <>
int AssureImageIsAllocated<CT_CONTRACT>(const PixImg& img);
template <>
int AssureImageIsAllocated<CT_INFO>(const PixImg& img);

// 0 only for a record without pixels, block or ownership.
int AssureImageIsNotAllocated(const PixImg& img);

// 0 when the image holds pixels and its rows follow each other without gaps
// downwards (or it has at most one row); else -1.
int AssureImageIsSolid(const PixImg& img);

// ---- allocation and release ------------------------------------------------

// Allocates a prototype in place with the given power-of-two alignment; a
// preset stride is kept when it is a multiple of the alignment and holds a row.
int AllocImage(PixImg& img, int alignment);

// Releases an owner's block and returns the record to a prototype (format
// fields and stride kept). Views and prototypes are left as they are.
int FreeImage(PixImg& img);

// ---- prototypes (the cloning rule: stride reset, rows 16-byte aligned) -----

int ClonePrototype(PixImg& dst, const PixImg& src, AllocationOption ao = AO_PREALLOCATED);
// An accumulator of the Fast Hough Transform (piximg/fht.h) for src over one
// angle range: width w + h, the range's height, src's channels. The sample
// type and the range are distinct enumerations, so a swapped call does not
// compile.
int CloneFHTPrototype(PixImg& dst, const PixImg& src, PixTyp type, AngleRangeOption aro,
                      AllocationOption ao = AO_PREALLOCATED);
int CloneRetypifiedPrototype(PixImg& dst, const PixImg& src, int type,
                             AllocationOption ao = AO_PREALLOCATED);
int CloneDimensionedPrototype(PixImg& dst, const PixImg& src, int channels,
                              AllocationOption ao = AO_PREALLOCATED);
int CloneTransposedPrototype(PixImg& dst, const PixImg& src, AllocationOption ao = AO_PREALLOCATED);
int CloneResizedPrototype(PixImg& dst, const PixImg& src, int width, int height,
                          AllocationOption ao = AO_PREALLOCATED);
int SetupPrototype(PixImg& img, int width, int height, int channels, int type,
                   AllocationOption ao = AO_PREALLOCATED);

// ---- line access -------------------------------------------------------------

// Row y of a consistent image holding pixels; null otherwise or for y outside
// [0, height).
std::uint8_t* GetLine(const PixImg& img, int y);
template <typename T>
T* GetLine(const PixImg& img, int y) {
  return reinterpret_cast<T*>(GetLine(img, y));
}

// ---- non-owning views ------------------------------------------------------

int WrapAlignedBuffer(PixImg& img, std::uint8_t* data, int width, int height, int channels,
                      int stride);
template <typename T>
int WrapSolidBuffer(PixImg& dst, T* data, int width, int height, int channels);
template <typename T>
int WrapScalarVector(PixImg& dst, T* data, int count, DirectionOption direction);
template <typename T>
int WrapPixel(PixImg& dst, T* data, int channels);
template <typename T>
int WrapScalar(PixImg& dst, T* value);

// One-channel view of src with width * channels samples per row.
int UnfoldChannels(PixImg& dst, const PixImg& src);
// src as a single row; src must be solid.
int UnrollSolidImage(PixImg& dst, const PixImg& src);

// A view of the rectangle of src. With bottom_up the view runs upwards.
int GetRegion(PixImg& dst, const PixImg& src, int x, int y, int width, int height,
              bool bottom_up = false);

// ---- format comparisons ----------------------------------------------------

template <CheckType CT = CT_CONTRACT>
int Compare2DSizes(const PixImg& a, const PixImg& b);
template <CheckType CT = CT_CONTRACT>
int ComparePixels(const PixImg& a, const PixImg& b);
int CompareImageFormats(const PixImg& a, const PixImg& b);

}  // namespace piximg

namespace piximg_raw {
// Allocation without any check: the caller guarantees a prototype and a
// power-of-two alignment >= 1.
int AllocImageRaw(PixImg& img, int alignment);

// The cloning rule of every prototype operation: clears stride and pointers,
// sets the stride to the row bytes rounded up to 16 and allocates with
// posix_memalign (rows 16-byte aligned). The format fields must be valid.
// -1 when the stride does not fit 32 bits, -2 when memory is refused (the
// record then stays a prototype).
int AllocByCloningRule(PixImg& img);
// The accumulator header of piximg::CloneFHTPrototype without any check of
// dst, src or type (sizes beyond 32 bits are still refused with -1); with
// AO_PREALLOCATED allocated by AllocImageRaw with alignment 16.
int CloneFHTPrototypeRaw(PixImg& dst, const PixImg& src, PixTyp type, AngleRangeOption aro,
                         AllocationOption ao);
}  // namespace piximg_raw

// Bits per pixel of a valid prototype, else -1.
int GetImagePixelBits(const PixImg& img);
// Bytes of one row of a valid prototype, else -1.
int GetMinImageLineSize(const PixImg& img);
// True when the image has samples (both sizes non-zero).
bool IsImageNonEmpty(const PixImg& img);

// ---- unchecked views for filter passes ---------------------------------------
// Header-only views that the filters cut their passes from. They write dst,
// read nothing but src's header, allocate nothing and check nothing (the
// kernels that receive them validate what they need); each returns 0. None of
// them owns pixels, so FreeImage leaves them alone.

// dst views src as one channel of width * channels samples per row (a stride
// of 0 becomes the packed row size); no allocation block.
int UnfoldChannelsView(PixImg& dst, const PixImg& src);

// dst views the width x height rectangle of src whose top-left pixel is
// (x, y), keeping src's type, channels, stride and allocation block. x and y
// may be negative and the rectangle may pass src's edges: the caller answers
// for that memory (a view widened by a filter's margin is made this way).
// Column offsets round down to whole bytes (a one-bit image at x = 3 starts at
// byte 0). With flip the view runs bottom-up: its row 0 is the rectangle's
// last row and its stride is negated (a view of height 0 stays at row y).
int MakeRegionView(PixImg& dst, const PixImg& src, int x, int y, int width, int height,
                   bool flip);

// dst views the rows first, first + step, first + 2 step, ... of src that lie
// below row end (end < 0: src's height): height (end - first + step - 1) /
// step, stride step * src's stride (the packed row size when that is 0), no
// allocation block. A filter passes a channel index as first and the channel
// count as step to see one channel of a transposed, unfolded image. A step
// below 1 or an end above first gives an empty view.
int MakeRowStepView(PixImg& dst, const PixImg& src, int first, int step, int end);

// Memory relation of two images: 0 the same view (same first row and stride),
// 1 disjoint (including rows of one lying in the gaps of the other), -1 a
// partial overlap.
int CheckImageOverlap(const PixImg& a, const PixImg& b);

// A source record that writing dst cannot disturb: src itself when disjoint, an
// owned 16-byte aligned copy when src and dst are the same view, -1 for a
// partial overlap, -2 when the copy cannot be had. Release tmp with
// piximg::FreeImage on every path. The suffix is the sample width in bits;
// the one-bit form copies only the sample bits of a row's last byte.
int UnaliasSourceImage1(PixImg& tmp, const PixImg& src, const PixImg& dst);
int UnaliasSourceImage8(PixImg& tmp, const PixImg& src, const PixImg& dst);
int UnaliasSourceImage16(PixImg& tmp, const PixImg& src, const PixImg& dst);
int UnaliasSourceImage32(PixImg& tmp, const PixImg& src, const PixImg& dst);
int UnaliasSourceImage64(PixImg& tmp, const PixImg& src, const PixImg& dst);

// A source with margins that a filter step can read while it writes protect:
// view is src's rectangle inside holder, which spans src widened by left and
// right pixels and top and bottom rows, and the samples around view are those
// that lie around src in memory (the caller answers for them being readable).
//  - src and protect the same view: holder is a new 16-byte aligned image
//    (positive stride) with a copy of the widened rectangle, row 0 being src's
//    row -top whatever src's row direction;
//  - disjoint: nothing is allocated; holder is the header of the widened
//    rectangle and view a header of src;
//  - a partial overlap: -1, both outputs left as they were.
// 0; -1 also for a negative margin or a widened size beyond 32 bits; -2 when
// the copy cannot be had. Release holder with piximg::FreeImage on every path
// (view never owns anything). The suffix is the sample width in bits.
int UnaliasSourceWithMargins8(PixImg& view, PixImg& holder, const PixImg& src, int left, int right,
                              int top, int bottom, const PixImg& protect);
int UnaliasSourceWithMargins16(PixImg& view, PixImg& holder, const PixImg& src, int left,
                               int right, int top, int bottom, const PixImg& protect);
int UnaliasSourceWithMargins32(PixImg& view, PixImg& holder, const PixImg& src, int left,
                               int right, int top, int bottom, const PixImg& protect);
int UnaliasSourceWithMargins64(PixImg& view, PixImg& holder, const PixImg& src, int left,
                               int right, int top, int bottom, const PixImg& protect);

namespace piximg {

// Owns a record for the length of a scope and releases it on every path.
class ImageGuard {
 public:
  ImageGuard() = default;
  explicit ImageGuard(const PixImg& img) : img_(img) {}
  ~ImageGuard() { FreeImage(img_); }
  ImageGuard(const ImageGuard&) = delete;
  ImageGuard& operator=(const ImageGuard&) = delete;
  PixImg& get() { return img_; }
  const PixImg& get() const { return img_; }
  PixImg* operator->() { return &img_; }
  PixImg& operator*() { return img_; }

 private:
  PixImg img_{};
};

}  // namespace piximg
