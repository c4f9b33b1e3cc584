#pragma once
// Sample images as libpng's own simplified reader decodes them: the
// independent oracle for code that reads the same files its own way.

#include <cstdint>
#include <string>
#include <vector>

namespace qz_testing {

// The pixels of the PNG file at `path`, rows back to back, as RGB (colour)
// or grey; empty when libpng cannot read the file.
std::vector<std::uint8_t> ReadPngSample(const std::string& path, bool colour);

}  // namespace qz_testing
