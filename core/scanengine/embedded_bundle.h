#pragma once
// The scan engine's bundle: a ZIP archive of the JSON files under
// core/scanengine/bundle/, packed and compiled in at build time.

#include <cstddef>

namespace qz::scan {

extern const unsigned char kEmbeddedScannerBundle[];
extern const std::size_t kEmbeddedScannerBundleSize;

}  // namespace qz::scan
