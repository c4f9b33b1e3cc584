#include "common/debug_logger.h"

namespace qz::dbg {

std::unique_ptr<Logger> CreateLogger(const std::string& /*name*/, int /*flags*/) {
  return std::make_unique<Logger>();
}

}  // namespace qz::dbg
