#pragma once
// One word recognised on a frame: its text and where it stands.

#include "common/ocr_records.h"
#include "piximg/pix_img.h"

namespace qz::tplfinder {

struct KeyWord {
  qz::ocr::OcrField ocr_field;
  // Top-left, top-right, bottom-right, bottom-left, working-image pixels.
  MinQuad2d quad{};
};

}  // namespace qz::tplfinder
