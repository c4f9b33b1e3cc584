#pragma once
// The passes and kernel entries of the morphology family, under the names
// both its families share. Minimum and maximum over a rectangle are
// separable: a vertical window over whole rows (direct for wings up to 12,
// a running window from 13 on), then a horizontal window along each row
// laid out with its border extension. Every pass works on one-channel views
// (UnfoldChannelsView): a c-channel row is one row of width * c samples
// whose horizontal neighbours in one channel lie c samples apart. The
// passes share one implementation (morph_passes.h), which runs both windows
// row by row.
//
// These entries check only what their comments say; the checked entries are
// CloseImage, MorphImage and the typed operations (piximg/morphology.h).
// Working memory: pixel blocks (temporary images, working rows) that cannot
// be had give -2; pointer tables come from new[], whose exhaustion passes
// through as the standard exception after everything held is released.

#include <cstdint>

#include "piximg/pix_img.h"
#include "piximg/reduce_channels.h"

// ---- images of the passes --------------------------------------------------

// Gives a prepared header (type, sizes and channels set, no pixels) pixels of
// its own with rows aligned to 16 bytes: a stride of 0 becomes the packed
// row size rounded up, a preset one (its sign included) is kept. 0, or -2
// when memory cannot be had. Release with piximg::FreeImage.
int AllocImagePixels(PixImg* image);

// The rows first, first + step, first + 2 step, ... of source, as a view.
int MakeChannelRowsView(PixImg* view, const PixImg* source, int first, int step);

// The width x height rectangle of source at pixel (x, y), as a view that may
// reach into the memory around source.
int MakeSubRegionView(PixImg* view, const PixImg* source, int x, int y, int width, int height);

// ---- the run-time family's passes --------------------------------------------

// One vertical pass over one-channel images of any of the ten sample types:
// row y of dst = the minimum (op other than COOP_MAX) or maximum (COOP_MAX)
// of src rows y - wing .. y + wing, rows beyond the edges supplied by bo
// (BO_CONSTANT: a row whose sample i is pattern[i mod n]; BO_VOID: none).
// dst may be src. -1, writing nothing, for images of differing size, type or
// channels, more than one channel, no rows, columns or pixels, a wing below
// 1, an option outside 0..5, n below 1, BO_CONSTANT without a pattern, a
// partial overlap where the direct window runs (wing up to 12), or BO_IGNORE
// sizes beyond 32 bits; -2 when working memory cannot be had.
template <typename T>
int MorphRectRows(PixImg* dst, const PixImg* src, int wing, CoOp op, BorderOption bo,
                  const T* pattern, int n);

// The whole rectangle operation of the run-time family for sample type T,
// with every check of MorphImage but the type dispatch (see
// piximg/morphology.h).
template <typename T>
int MorphRectImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, CoOp op, BorderOption bo,
                   const T* border_value);

// ---- the typed family's passes -----------------------------------------------

// The vertical pass of the typed kernels (one-channel views, wing >= 1):
// chooses the direct or the running window. dst may be src. border_value
// (channels samples, laid along the row) is read under BO_CONSTANT only. 0;
// -1 for a wing below 1 or a partial overlap with a direct window; -2 when
// working memory cannot be had. Images without rows or columns give 0 with
// nothing written.
template <typename T, BorderOption BO, CoOp OP>
int MorphColumns(PixImg* dst, const PixImg* src, int wing, const T* border_value, int channels);

// The direct vertical window (meant for wings 1 to 12), two output rows per
// pass over 2 wing + 2 rows. dst may be src; a partial overlap is -1.
template <typename T, BorderOption BO, CoOp OP>
int MorphColumnsDirect(PixImg* dst, const PixImg* src, int wing, const T* border_value,
                       int channels);

// The horizontal window over each row laid out with its border extension
// (no BO_IGNORE member, whose windows read the memory beside the rows); a
// wing of 0 copies. dst may be src. 0, or -2 when the working rows cannot be
// had.
template <typename T, BorderOption BO, CoOp OP>
int HorizontalWindowPass(PixImg& dst, const PixImg& src, int wing, const T* border_value,
                         int channels);

// ---- kernel entries of the typed operations ----------------------------------

// dst = the erosion (minimum), dilation (maximum) or opening (erosion, then
// dilation in place) of src over the rectangle of (2 wing_x + 1) x
// (2 wing_y + 1) pixels. The caller has checked the images (allocated, one
// format, no partial overlap, BO_CONSTANT with a value when a wing is not 0);
// wings wider than the image give each line's extreme. dst may be src. 0, or
// a negative code of a pass; after a failure dst holds what completed passes
// wrote.
template <typename T, BorderOption BO>
int ErodeRectKernel(PixImg* dst, const PixImg* src, int wing_x, int wing_y, const T* border_value);
template <typename T, BorderOption BO>
int DilateRectKernel(PixImg* dst, const PixImg* src, int wing_x, int wing_y, const T* border_value);
template <typename T, BorderOption BO>
int OpenRectKernel(PixImg* dst, const PixImg* src, int wing_x, int wing_y, const T* border_value);
