#pragma once
// The segmentation of a grey MRZ image into its text lines and each line into
// character cells, for the segmenting MRZ engine.
//
// Segmentation tries the configured document types in their order (only those
// whose bundle key is allowed) and stops at the first whose lines and cells
// pass every check. Lines are found and characters cut on the image reduced
// four times each way (the working image, by area means), the cells' contrast
// is judged on the input, and a last vertical refinement places each cell on
// an opened copy of the input. Cells are in input pixels.
//
// EqualizeSegmentedLines repairs a two-line result so that both lines hold
// the same number of cells, paired position by position: a too-wide pair is
// split into three, two halves of a character merged, a spurious end cell
// dropped, whichever pairs the lines at least cost.
//
// The segmentator is immutable; both operations may run on several threads.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "mrz/mrz_internal_engine_data.h"
#include "piximg/pix_img.h"

namespace tolvex_internal {

struct MrzSegmentationResult {
  bool found = false;
  std::int32_t focus_score = 0;  // written by the engine's focus check
  std::int32_t line_count = 0;
  std::int32_t char_count = 0;  // characters per line
  std::int32_t doc_type_index = 0;  // position of the accepted type in "doc_types"
  std::vector<std::vector<MinRect>> char_rects;  // top line first, cells left to right
};

class MrzSegmentator {
 public:
  // Copies the segmentation settings. Throws std::runtime_error
  // "MrzSegmentator: invalid segmentation settings: <what>" for settings the
  // segmentation cannot work with (a non-positive step, zoom, character
  // height, pitch, cell height or line gap, fewer than 2 boundaries, a line
  // count outside 1..3).
  explicit MrzSegmentator(const MrzInternalEngineData& data);

  // 0, or: the code of piximg::AssureImageIsAllocated for an image without
  // pixels, -1 for an image that is not one-channel uint8 (the result is then
  // untouched), -7 for an empty document-type list, a negative image-core code.
  // found is cleared before any type is tried, so a call that tries none
  // reports nothing found.
  int Segmentation(const PixImg& image, MrzSegmentationResult& result,
                   const std::set<std::string>& allowed_doctypes) const;

  // 0, or -1 for a found result that is neither a two- nor a three-line one.
  int EqualizeSegmentedLines(MrzSegmentationResult& result) const;

  const MrzSegmentationSettings& settings() const { return settings_; }

 private:
  MrzSegmentationSettings settings_;
  std::vector<MrzDocSubtype> types_;
};

}  // namespace tolvex_internal
