#pragma once
// Failures of the chip-reading jobs themselves.

#include <stdexcept>
#include <string>

namespace Ostrel::Chipcard {

class CaseException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class InvalidCaseID : public CaseException {
 public:
  explicit InvalidCaseID(int kind) : CaseException("InvalidCaseID " + std::to_string(kind)) {}
};

// Given to the slots of items the parameters did not ask for once the job has
// ended, so that nobody waits for them for ever.
class ItemNotRequested : public CaseException {
 public:
  ItemNotRequested() : CaseException("item not requested") {}
};

}  // namespace Ostrel::Chipcard
