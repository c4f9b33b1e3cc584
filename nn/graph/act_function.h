#pragma once
// The activation a layer applies to its output: the record every layer holds
// as its fused activation ("fused_activation" of its description) and the
// activation layers apply. Descriptions name the kinds by the texts below,
// never by number.

#include <cstdint>
#include <string>

namespace nnalgebra {

enum ActivationType : std::int32_t {
  kActSymRelu = 0,
  kActIdentity = 1,
  kActTanh = 2,
  kActRelu = 3,
  kActLogistic = 4,
  kActLinear = 5,
  kActRf = 6,
  kActThreshold = 7,
  kActAbs = 8,
  kActPow = 9,
  kActSqrt = 10,
  kActLn = 11,
  kActSoftRelu = 12,
  kActExp = 13,
  kActSymPow = 14,
  kActNone = 15,
};

struct ActFunction {
  std::int32_t type = kActNone;
  float a = 0.0f;
  float b = 0.0f;
};

// "symrelu" .. "sympow" for 0..14; kActNone for any other text (compared
// byte for byte).
std::int32_t ActivationTypeFromName(const std::string& name);
// The description text of a type; "None" outside 0..14.
const char* ActivationTypeName(std::int32_t type);

}  // namespace nnalgebra
