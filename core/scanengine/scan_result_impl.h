#pragma once
// The records behind the result handles. Copies of a result share its map;
// the map is filled before the result is handed out and only read afterwards.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/image.h"

namespace qz::scan {

using ScanImages = std::map<std::string, std::shared_ptr<common::Image>>;

struct ScanResultImpl {
  // 1 until a scan completed, then 0.
  std::int32_t status = 1;
  std::string error;
  // One entry per light scanned: "vis", "ir", "uv".
  std::shared_ptr<ScanImages> images = std::make_shared<ScanImages>();
};

}  // namespace qz::scan
