#pragma once
// The exception barrier of the C interface: a C++ exception crossing an
// exported function would end the host, so every exported body runs here and
// a failure becomes a code.

#include <cstdint>
#include <exception>
#include <new>

#include "libvorn/log_msg.h"

namespace vorn {

template <typename Result, typename Body>
Result Guarded(const char* function, Result on_failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    print_log_msg(LOG_ERROR, "%s: out of memory", function);
  } catch (const std::exception& e) {
    print_log_msg(LOG_ERROR, "%s: %s", function, e.what());
  } catch (...) {
    print_log_msg(LOG_ERROR, "%s: unexpected failure", function);
  }
  return on_failure;
}

}  // namespace vorn

// Runs an exported function's body; a failure answers `on_failure`.
#define VORN_GUARDED(on_failure, ...) ::vorn::Guarded(__func__, on_failure, [&]() __VA_ARGS__)
