// The shared library opens its log when it is loaded, with the settings of
// the environment (VRCM_LOG_LEVEL, VRCM_LOG_MAXSIZE, VRCM_LOG_MAXBACKUPS).

#include "libvorn/log_msg.h"

namespace {

__attribute__((constructor)) void OpenLogAtLoad() {
  try {
    vorn::ConfigureLog(vorn::kDefaultLogPath, vorn::LogConfigFromEnvironment());
  } catch (...) {
    // Without a log the library still works.
  }
}

}  // namespace
