#include "nn/graph/act_function.h"

#include <array>

namespace nnalgebra {

namespace {

constexpr std::array<const char*, 15> kNames = {
    "symrelu", "identity", "tanh", "relu", "logistic", "linear", "rf",     "threshold",
    "abs",     "pow",      "sqrt", "ln",   "softrelu", "exp",    "sympow",
};

}  // namespace

std::int32_t ActivationTypeFromName(const std::string& name) {
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (name == kNames[i]) return static_cast<std::int32_t>(i);
  return kActNone;
}

const char* ActivationTypeName(std::int32_t type) {
  return type >= 0 && type < static_cast<std::int32_t>(kNames.size()) ? kNames[type] : "None";
}

}  // namespace nnalgebra
