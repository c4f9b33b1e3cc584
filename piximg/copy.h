#pragma once
// Whole-image data movers: copy, copy of a rectangle, copy of selected
// channels, fill with a pixel pattern, zero fill. The piximg:: entry points
// check their records and the memory relation of their images; the kernels
// check nothing and are called directly by operations that validated theirs.

#include <cstddef>

#include "piximg/pix_img.h"

namespace piximg {

// Copies src into dst of the same format. The same view is a no-op; a partial
// overlap is refused with -1.
template <typename T>
int Copy(PixImg& dst, const PixImg& src);

// For every pixel, sample src_channels[k] of src goes to sample dst_channels[k]
// of dst, k = 0 .. count-1 in order; an image may be its own source.
template <typename T>
int CopyChannels(PixImg& dst, const PixImg& src, const std::size_t* dst_channels,
                 const std::size_t* src_channels, std::size_t count);

// Copies the width x height rectangle at (src_x, src_y) of src to (dst_x, dst_y) of dst.
template <typename T>
int CopyFragment(PixImg& dst, const PixImg& src, int dst_x, int dst_y, int src_x, int src_y,
                 int width, int height);

// Fills img with the pattern; a size of 0 means one whole pixel.
template <typename T>
int Fill(PixImg& img, const T* pixel, const m1n::ByteSize& size = m1n::ByteSize());

template <typename T>
int ZeroFill(PixImg& img);

}  // namespace piximg

// Row copies: for each of dst's rows, dst.width * dst.channels samples from the
// row of the same index of src. Bytes between rows are never touched; the
// one-bit form keeps the padding bits of a row's last byte.
int CopyImageRows1(PixImg& dst, const PixImg& src);
int CopyImageRows8(PixImg& dst, const PixImg& src);
int CopyImageRows16(PixImg& dst, const PixImg& src);
int CopyImageRows32(PixImg& dst, const PixImg& src);
int CopyImageRows64(PixImg& dst, const PixImg& src);
// The row copy of dst's sample size for whole-byte samples (8 to 64 bits);
// -3 for one-bit samples and unknown types.
int CopyImageRowsBySampleSize(PixImg& dst, const PixImg& src);
// The 8-bit row copy under the name the arithmetic code calls it by.
int CopyRowsKernel8(PixImg& dst, const PixImg& src);

// Fills img with the pattern; *size 0 becomes the pixel's byte size when the
// pixel is whole bytes.
int FillImageWithPixel(PixImg& img, const void* pattern, m1n::ByteSize* size);
int ZeroFillImage8(PixImg& img);
int ZeroFillImage16(PixImg& img);
int ZeroFillImage32(PixImg& img);
int ZeroFillImage64(PixImg& img);

int CopyChannelsKernel8(PixImg& dst, const PixImg& src, const std::size_t* dst_channels,
                        const std::size_t* src_channels, std::size_t count);
int CopyChannelsKernel32(PixImg& dst, const PixImg& src, const std::size_t* dst_channels,
                         const std::size_t* src_channels, std::size_t count);
int CopyFragmentKernel8(PixImg& dst, const PixImg& src, int dst_x, int dst_y, int src_x, int src_y,
                        int width, int height);
int CopyFragmentKernel32(PixImg& dst, const PixImg& src, int dst_x, int dst_y, int src_x,
                         int src_y, int width, int height);
