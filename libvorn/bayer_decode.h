#pragma once
// Bilinear demosaicing of the cameras' one-byte-per-pixel Bayer frames.
//
// Output row r (1 to H-2) comes from the 3 x 3 windows centred on mosaic row
// r (H-1-r with flip); output pixel x-1 from the window centred on column x
// (1 to W-2). Rows 0 and H-1 and the last two pixels of each row are not
// written. Green sites alternate with the others along a row, starting with
// green when greenFirst; blueSide (true: third byte) is the byte of a
// triplet that receives a non-green site's own value in the first row. The
// grey path copies the centre values instead (three times each with rgb).

#include <cstdint>

namespace vorn {

// The Bayer order codes 0xC1 to 0xC4 as decoding flags; others decode as 0xC1.
void PatternFlags(uint8_t code, bool* greenFirst, bool* blueSide);

// The plain twin of DecodeBayerBilinear (one pixel at a time), which the
// vector path must match byte for byte.
void DecodeBayerBilinearPlain(const uint8_t* src, uint8_t* dst, bool demosaic, bool rgb, int32_t width,
                              int32_t height, bool flip, bool greenFirst, bool blueSide, int32_t stride);

}  // namespace vorn
