#pragma once
// The renditions (overlays) of one frame that an ImageOverlaysContainer keeps,
// one slot per value.

#include <cstdint>

namespace qz::utils {

enum class OverlayType : std::int32_t {
  VIS = 0,                       // visible-light colour, 3 channels
  GRAYSCALE = 1,                 // visible-light grey, 1 channel
  GRAYSCALE_REAL32 = 2,          // the grey image as floats, value / 255
  AUTO_CONTRAST = 3,             // preprocessor outputs and detector masks ...
  NAIVE_HIGHLIGHT_DETECTOR = 4,
  PATCH_PASS = 5,
  REDUCE_CHANNELS = 6,
  SATUR_SUPPRESS = 7,
  HIGHLIGHT_DETECTOR = 8,
  FINGERS_DETECTOR = 9,
  MASK = 10,                     // validity mask: 255 where the frame has content
  UV = 11,                       // multispectral images, 3 channels ...
  IR = 12,
  UV_GRAYSCALE = 13,             // ... and their grey forms, 1 channel
  IR_GRAYSCALE = 14,
  VIS_SIDE_LIGHT = 15,           // visible image under side light
  INVERTED = 16,                 // 255 - value, per sample
  PROCESSED = 17,                // the lead overlay after a field-processing step
  WORKING = 18,                  // a working image handed in by a processing step
  COUNT = 19,                    // no slot: none
};

inline constexpr int kOverlaySlotCount = 19;

// Detector masks (4, 8 and 9) are warped with nearest-pixel sampling and the
// container's background value; every other overlay with sub-pixel sampling.
bool IsDetectorOverlayType(const OverlayType& type);

}  // namespace qz::utils
