#pragma once
// Protection of commands and unprotection of answers, as the file reader sees it.

#include <array>
#include <cstdint>
#include <vector>

namespace Ostrel::Chipcard {

class SecureMessagingMethod {
 public:
  // The protected data field of a command with this header (as it will be
  // sent) and expected answer length (its low byte is used).
  virtual bool wrapCommand(const std::array<std::uint8_t, 4>& header, int expectedLength,
                           const std::vector<std::uint8_t>& data,
                           std::vector<std::uint8_t>& protectedData) = 0;
  // The plain data of a protected answer's data field (status bytes removed);
  // false when the answer cannot be unprotected.
  virtual bool unwrapResponse(const std::vector<std::uint8_t>& answer,
                              std::vector<std::uint8_t>& plain) = 0;

 protected:
  // Never deleted through this interface.
  ~SecureMessagingMethod() = default;
};

}  // namespace Ostrel::Chipcard
