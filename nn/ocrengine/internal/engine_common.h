#pragma once
// What the native and the descriptor engines share: their "shifts" setting,
// the windows cut for a string cell, the enlargement of small cells and the
// checks of image-core results.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "piximg/pix_img.h"

namespace qz::laapl {
class LayerApplier;
}

namespace qz::ocr::internal {

// Configures an engine's network applier from the settings' "recognizer":
// a network archive (a ".pb" recognizer is refused), with the input
// standardisation off (the engines bring cells to the input size
// themselves) and an input of positive size; errors name the node:
// "OcrEngineDedIrevev::Create: <node path>: ...".
void ConfigureCellNetwork(laapl::LayerApplier& applier, const yajl::Node& settings, const arch::FilePath& path);

// body(i, i + 1) for every cell i < count: in order on this thread, or with
// parallel one task per cell in the current task arena (waiting for all;
// the first exception of a task is rethrown).
void ForEachCell(std::size_t count, bool parallel, const std::function<void(std::size_t, std::size_t)>& body);

// A displacement (dx, dy) of a cell's window.
using Shift = qz::pnt2<std::int32_t>;

// The settings' "shifts" ([[dx, dy], ...]); without it the single shift
// (0, 0). An empty array throws std::runtime_error "OcrEngineDedIrevev::Create:
// <node path>: shifts must not be empty", a pair of another length
// "OcrEngineDedIrevev::Create: <node path>: each shift must have length = 2".
std::vector<Shift> ReadShifts(const yajl::Node& settings);

// The bounding box of a cell's quadrangle: smallest and largest x and y.
struct CellBox {
  std::int32_t min_x;
  std::int32_t min_y;
  std::int32_t max_x;
  std::int32_t max_y;
};
CellBox BoundingBox(const qz::quad2<std::int32_t>& quad);
// The quadrangle of a box: top-left, top-right, bottom-right, bottom-left.
qz::quad2<std::int32_t> BoxQuad(const CellBox& box);

// The window of a cell for one shift and the paddings on an image of
// image_width x image_height: x = max(0, min_x + dx - padding_x), width =
// min(box width + 2 padding_x, image_width - x), and the same for y. A
// window clamped at 0 keeps its width. Computed in 64 bits and saturated to
// 32, so that hostile quadrangles never overflow; the image core refuses
// windows that leave the image.
MinRect CellWindow(const CellBox& box, const Shift& shift, std::int32_t padding_x, std::int32_t padding_y,
                   std::int32_t image_width, std::int32_t image_height);

// Enlarges src into work (an empty header) when it is narrower than
// min_width or lower than min_height (limits of 0 or less do not count), by
// one factor for both axes (the larger of the two the limits ask for),
// rounded to (int)(f w + 0.5) x (int)(f h + 0.5) and filled by nearest-pixel
// sampling (8-bit images only). False, and work untouched, when src is large
// enough. Throws std::runtime_error "Calculated image scaling with invalid
// coef <f>!", "Failed to allocate scaled image" or "Failed to scale image".
bool EnlargeToMinSize(PixImg& work, const PixImg& src, std::int32_t min_width, std::int32_t min_height);

// A copy of cell in work (an empty header, freed by the caller) with the
// network's channel count: a cell of that count is copied (8-bit cells, and
// float cells when real_allowed), a 3-channel cell for a one-channel network
// averaged to grey. Throws std::runtime_error "Failed to clone image
// prototype", "Failed to copy image", "Not implemented for images of non
// real32 or uint8 type", "Not implemented for image channels and feature
// extractor", "Failed to convert image prototype to grayscale" or "Failed to
// convert image to grayscale".
void CopyForNetwork(PixImg& work, const PixImg& cell, int channels, bool real_allowed);

// Throws std::runtime_error(message) for a negative image-core result.
void Require(int result, const char* message);

}  // namespace qz::ocr::internal
