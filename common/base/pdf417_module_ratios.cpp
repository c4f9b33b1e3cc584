#include "common/pdf417_module_ratios.h"

namespace qz::common {

std::vector<std::array<float, 8>> MakePdf417ModuleRatios(const std::int32_t* patterns, std::size_t count) {
  std::vector<std::array<float, 8>> ratios(count, std::array<float, 8>{});
  for (std::size_t r = 0; r < count; ++r) {
    std::uint32_t bits = static_cast<std::uint32_t>(patterns[r]);
    // Runs are taken from the last module (a space) towards the first.
    for (int k = 0; k < 8; ++k) {
      const std::uint32_t module = bits & 1u;
      float width = 0.0f;
      // At most 17 modules: a malformed pattern cannot make this spin.
      for (int guard = 0; guard < 17 && (bits & 1u) == module; ++guard) {
        bits >>= 1;
        width += 1.0f;
      }
      ratios[r][7 - k] = width / 17.0f;
    }
  }
  return ratios;
}

}  // namespace qz::common
