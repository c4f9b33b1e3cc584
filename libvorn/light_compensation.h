#pragma once
// Flat-field correction of 8-bit camera frames by a per-mode calibration map.
// A calibration frame of a uniform target becomes a smooth map of how bright
// each pixel is under that light; later frames are divided by the map and
// scaled back to the calibration's mean level.
//
// Map values are levels in 8.8 fixed point (256 is level 1 of the 8-bit
// scale). Buffers are row-major with no padding. None of these routines
// allocates in its per-pixel work, logs or fails; the caller owns the buffers.

#include <cstdint>
#include <memory>

namespace vorn {

// The calibration of one mode (light mode, frame size mode).
struct lc_data_t {
  bool loaded = false;                // loaded or calibrated (mode calibration)
  std::unique_ptr<uint8_t[]> raw;     // the calibration frame, W x H
  std::unique_ptr<uint16_t[]> map;    // the map, W x H; may be absent
  uint8_t mean = 0;                   // the calibration's mean level
  // The frame size the buffers were made for; a frame of another size is
  // never paired with them.
  uint32_t width = 0;
  uint32_t height = 0;

  // Makes raw and map W x H (keeping them when they already are); false when
  // memory runs out.
  bool Allocate(uint32_t w, uint32_t h);
  void Free();
  bool Fits(uint32_t w, uint32_t h) const { return raw && width == w && height == h; }
};

// Builds the entry's map from its calibration frame (raw, rewritten): the
// green checkerboard (the even column of each pair in row 0 for the pattern
// codes 0xC2 and 0xC3, the odd one otherwise, alternating by row) less the
// black level (a sample below it gives the black level itself), each written
// to both pixels of its pair; mean = trunc(2 x sum / W / H + 0.5); map =
// the box blur of radius `radius` (or raw x 256 without blur). Returns 0, or
// -1 when the entry's buffers are not W x H.
int transformModeCalibration(lc_data_t* entry, int W, int H, uint8_t pattern, uint8_t black, bool blur, int radius);

// dst = the (2r + 1)^2 box mean of src x 256, rounded, over the source
// stretched to (W + 2r) x (H + 2r) by nearest-sample lookup, so that the
// window never leaves the image.
void blur8bImgTo16b(const uint8_t* src, int W, int H, int radius, uint16_t* dst);

// Corner-aligned bilinear resampling of a map (sizes of 1 take the first
// row or column).
void scaleBlur16bMap(const uint16_t* src, int sw, int sh, uint16_t* dst, int dw, int dh);

// dst = src x 256; src and dst may overlap.
void conv8bImgTo16b(const uint8_t* src, int W, int H, uint16_t* dst);

// frame = black + mean x (frame - black) / (map / 256), rounded and capped
// at 255; a pixel below the black level gives the black level, a map value
// of 0 counts as 0.1. Nothing happens without a map, for an empty frame, or
// when the entry was made for another frame size.
void lightCompens(uint8_t* frame, const lc_data_t* entry, unsigned W, unsigned H, uint8_t black);

// The per-pixel twin of lightCompens, which every vector path must match.
void lightCompensPlain(uint8_t* frame, const lc_data_t* entry, unsigned W, unsigned H, uint8_t black);

}  // namespace vorn
