#pragma once
// Failures of the PC/SC transport. The message names what failed: the
// pcsc-lite function for SCardFunctionNotOk.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Ostrel::Chipcard::SCard {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A pcsc-lite call that returned an error; result() is pcsc-lite's value
// (0 for an exchange that succeeded but brought back no byte).
class SCardFunctionNotOk : public Exception {
 public:
  SCardFunctionNotOk(const std::string& function, std::int64_t result)
      : Exception(function), result_(result) {}
  std::int64_t result() const { return result_; }

 private:
  std::int64_t result_;
};

// An answer too short to hold its status word.
class InvalidAPDU_Response : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace Ostrel::Chipcard::SCard
