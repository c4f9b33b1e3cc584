#include "nn/ocrengine/internal/engine_common.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "arch/task_group.h"
#include "nn/laapl/layer_applier.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "piximg/scale.h"

namespace qz::ocr::internal {

void ConfigureCellNetwork(laapl::LayerApplier& applier, const yajl::Node& settings, const arch::FilePath& path) {
  const yajl::Node recognizer = settings.MaybeChild("recognizer");
  applier.Configure(recognizer, path);
  // The engines apply networks through the archive backend only; a ".pb"
  // recognizer would fail on every cell.
  if (!applier.IsNNT()) {
    throw std::runtime_error("OcrEngineDedIrevev::Create: " + recognizer.GetPath() +
                             ": the network must be a network archive, not a .pb recognizer");
  }
  applier.SetStandartizeImg(false);
  if (applier.GetInputImgWidth() <= 0 || applier.GetInputImgHeight() <= 0 || applier.GetInputImgChannels() <= 0) {
    throw std::runtime_error("OcrEngineDedIrevev::Create: " + recognizer.GetPath() +
                             ": the network's input must have a positive size");
  }
}

void ForEachCell(std::size_t count, bool parallel, const std::function<void(std::size_t, std::size_t)>& body) {
  if (!parallel) {
    body(0, count);
    return;
  }
  using Utils = arch::parallel_internal::TbbParallelUtils;
  Utils::TaskGroup group(-1, Utils::GetMaxConcurrency(), false);
  for (std::size_t i = 0; i < count; ++i) group.ScheduleTask([&body, i] { body(i, i + 1); });
  group.RunScheduledTasks();
}

std::vector<Shift> ReadShifts(const yajl::Node& settings) {
  if (!settings.HasChild("shifts")) return {Shift{0, 0}};
  const yajl::Node shifts = settings.Child("shifts");
  const std::size_t count = shifts.Length();
  if (count == 0) {
    throw std::runtime_error("OcrEngineDedIrevev::Create: " + shifts.GetPath() + ": shifts must not be empty");
  }
  std::vector<Shift> result;
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<int> pair;
    shifts.At(i).ToVector(pair);
    if (pair.size() != 2) {
      throw std::runtime_error("OcrEngineDedIrevev::Create: " + shifts.GetPath() +
                               ": each shift must have length = 2");
    }
    result.push_back(Shift{pair[0], pair[1]});
  }
  return result;
}

CellBox BoundingBox(const qz::quad2<std::int32_t>& quad) {
  const std::int32_t xs[] = {quad.a.x, quad.b.x, quad.c.x, quad.d.x};
  const std::int32_t ys[] = {quad.a.y, quad.b.y, quad.c.y, quad.d.y};
  return CellBox{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                 *std::max_element(ys, ys + 4)};
}

qz::quad2<std::int32_t> BoxQuad(const CellBox& box) {
  return qz::quad2<std::int32_t>{{box.min_x, box.min_y}, {box.max_x, box.min_y}, {box.max_x, box.max_y},
                                 {box.min_x, box.max_y}};
}

namespace {

std::int32_t Saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

MinRect CellWindow(const CellBox& box, const Shift& shift, std::int32_t padding_x, std::int32_t padding_y,
                   std::int32_t image_width, std::int32_t image_height) {
  const std::int64_t x = std::max<std::int64_t>(0, std::int64_t{box.min_x} + shift.x - padding_x);
  const std::int64_t y = std::max<std::int64_t>(0, std::int64_t{box.min_y} + shift.y - padding_y);
  const std::int64_t width =
      std::min<std::int64_t>(std::int64_t{box.max_x} - box.min_x + 2 * std::int64_t{padding_x}, image_width - x);
  const std::int64_t height =
      std::min<std::int64_t>(std::int64_t{box.max_y} - box.min_y + 2 * std::int64_t{padding_y}, image_height - y);
  return MinRect{Saturate(x), Saturate(y), Saturate(width), Saturate(height)};
}

bool EnlargeToMinSize(PixImg& work, const PixImg& src, std::int32_t min_width, std::int32_t min_height) {
  const auto w = static_cast<float>(src.width);
  const auto h = static_cast<float>(src.height);
  float factor = 0.0f;
  if (min_width > 0 && src.width < min_width) {
    factor = static_cast<float>(min_width) / w;
    if (min_height > 0) factor = std::max(factor, static_cast<float>(min_height) / h);
  } else if (min_height > 0 && src.height < min_height) {
    factor = static_cast<float>(min_height) / h;
    if (min_width > 0) factor = std::max(factor, static_cast<float>(min_width) / w);
  } else {
    return false;
  }
  if (!(factor > 0.0f)) {
    char text[96];
    std::snprintf(text, sizeof text, "Calculated image scaling with invalid coef %f!", static_cast<double>(factor));
    throw std::runtime_error(text);
  }
  const double width = static_cast<double>(factor * w + 0.5f);
  const double height = static_cast<double>(factor * h + 0.5f);
  const double limit = std::numeric_limits<std::int32_t>::max();
  if (!(width < limit) || !(height < limit)) {
    throw std::runtime_error("Failed to allocate scaled image");
  }
  PixImg scaled{};
  if (piximg::CloneResizedPrototype(scaled, src, static_cast<int>(width), static_cast<int>(height),
                                    AO_PREALLOCATED) < 0) {
    throw std::runtime_error("Failed to allocate scaled image");
  }
  if (piximg::Scale<std::uint8_t, QO_PIXEL>(scaled, src) < 0) {
    piximg::FreeImage(scaled);
    throw std::runtime_error("Failed to scale image");
  }
  work = scaled;
  return true;
}

void CopyForNetwork(PixImg& work, const PixImg& cell, int channels, bool real_allowed) {
  if (cell.channels == channels) {
    if (piximg::ClonePrototype(work, cell, AO_PREALLOCATED) < 0) throw std::runtime_error("Failed to clone image prototype");
    int copied = 0;
    if (cell.scalar_type == TYP_REAL32 && real_allowed) {
      copied = piximg::Copy<real32_t>(work, cell);
    } else if (cell.scalar_type == TYP_UINT8 || !real_allowed) {
      copied = piximg::Copy<std::uint8_t>(work, cell);
    } else {
      throw std::runtime_error("Not implemented for images of non real32 or uint8 type");
    }
    if (copied < 0) throw std::runtime_error("Failed to copy image");
  } else if (channels == 1 && cell.channels == 3) {
    if (piximg::CloneDimensionedPrototype(work, cell, 1, AO_PREALLOCATED) < 0) {
      throw std::runtime_error("Failed to convert image prototype to grayscale");
    }
    if (ReduceImageChannels(&work, &cell, COOP_AVE) < 0) throw std::runtime_error("Failed to convert image to grayscale");
  } else {
    throw std::runtime_error("Not implemented for image channels and feature extractor");
  }
}

void Require(int result, const char* message) {
  if (result < 0) throw std::runtime_error(message);
}

}  // namespace qz::ocr::internal
