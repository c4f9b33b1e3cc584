#pragma once
// Utilities shared by the forensic detectors and checks.

#include <cstdint>

#include "piximg/pix_img.h"

namespace fsic_utils {

// Holds the address of a threshold that lives in the caller's settings; the
// threshold is read at each call, so a later change of the setting takes
// effect. It must not outlive the integer.
class BinarizationParams {
 public:
  explicit BinarizationParams(const std::int32_t& threshold) : threshold_(&threshold) {}
  std::int32_t Threshold() const { return *threshold_; }

 private:
  const std::int32_t* threshold_;
};

// The bright part of an 8-bit image (the glare): dst (allocated, TYP_UINT8,
// one channel, src's size) becomes 255 where the grey level is at least the
// threshold and 0 elsewhere; a threshold below 0 gives 255 everywhere and one
// above 255 gives 0 everywhere. A source of several channels is read as the
// mean of its channels (rounded to nearest). When bright_mask holds pixels
// (TYP_UINT8, one channel, src's size), its pixels whose grey level is
// strictly above the threshold are set to 255 and the others keep their
// values, so the mask accumulates over calls; an empty bright_mask is left
// alone. (With a threshold outside 0..255 the mask is never touched.)
//
// 0, or a negative image-core code: the allocation check's code for a mask
// or dst that holds pixels inconsistently; -1 for a dst or mask that is not
// TYP_UINT8 with one channel or not of src's size, or a src that is not
// TYP_UINT8; the codes of the grey conversion's temporary image and of the
// binarisation. dst is untouched unless the result is 0.
int BinarizeImage(const BinarizationParams& params, PixImg& dst, const PixImg& src, PixImg& bright_mask);
int BinarizeImage(PixImg& dst, const PixImg& src, const int& threshold, PixImg& bright_mask);

}  // namespace fsic_utils
