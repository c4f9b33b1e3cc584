#pragma once
// White balance over raw Bayer frames. The frame is cut into cells of two
// rows by four bytes (two 2 x 2 tiles side by side); of each cell the means
// of the even- and odd-column samples of its two rows (E0, O0, E1, O1) are
// permuted by the pattern flags into the canonical channels c1 to c4 of the
// order of code 0xC1, so gains 1 to 4 apply to c1 to c4 for every order.
// Only the central cells count: 0.4 I < i < 0.6 I and 0.4 J < j < 0.6 J with
// I = (h + 2) / 2 cell rows and J = (w + 2) / 4 cell columns.

#include <cstdint>

namespace vorn {

struct wbImgInfo {
  uint8_t gLine = 0;   // first pattern flag
  uint8_t gb = 0;      // second pattern flag
  int32_t bl = 0;      // black level subtracted from every sample
  const uint8_t* data = nullptr;
  int32_t bpr = 0;     // bytes per row
  int32_t w = 0;       // width used
  int32_t h = 0;       // height used
};

// The pattern flags of a Bayer order code: 0xC2 gives (1, 0), 0xC3 (1, 1),
// 0xC4 (0, 1), every other code (0, 0).
void wbPatternFlags(uint8_t code, uint8_t* gLine, uint8_t* gb);

// The number of cells the computations use (cells that would reach past
// the rows or bytes of the frame are left out).
int64_t wbUsedCells(const wbImgInfo& info);

uint8_t wbGetBayerColor(const wbImgInfo& info, int32_t x, int32_t y);
// Means of the canonical channels over the used cells (not numbers when
// there is none).
void wbCalcAverCs(const wbImgInfo& info, double avg[4]);
// The brightest channel, 1 to 4 (ties keep the lower number); 0 without cells.
int32_t wbFindBaseColor(const wbImgInfo& info);
// The mean over the used cells of (c_base - bl) / (c_k - bl) per channel; a
// channel at or below the black level adds the base value itself.
void wbCalcAverKs(const wbImgInfo& info, int32_t base, double K[4]);
// 0 for K < 1 (and for a K that is not a number), else (K - 1) x 128 + 0.5
// truncated.
int32_t wbGetGainByK(double K);
// The gains of every channel but the base one; base 0 sets all four.
void wbCalcGainsByKs(int32_t base, const double K[4], uint32_t gains[4]);
void wbCalcGainsByImg(const wbImgInfo& info, uint32_t gains[4]);
void wbCalcWBState(const wbImgInfo& info, double K[4]);

}  // namespace vorn
