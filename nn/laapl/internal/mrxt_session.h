#pragma once
// A recognition session for the length of a scope.

#include <stdexcept>

#include "nn/laapl/internal/recognizer_functions.h"

namespace qz::laapl {

class MrxtSession {
 public:
  // Throws std::runtime_error(failure) when the session cannot be created.
  MrxtSession(const RecognizerFunctions& f, const MinCharRecognizer* recognizer, const char* failure) : f_(f) {
    if (recognizer == nullptr || f_.createSession(recognizer, &session_) < 0 || session_ == nullptr)
      throw std::runtime_error(failure);
  }
  ~MrxtSession() {
    if (session_ != nullptr) f_.deleteSession(&session_);
  }
  MrxtSession(const MrxtSession&) = delete;
  MrxtSession& operator=(const MrxtSession&) = delete;
  MinCharRecogSession* get() const { return session_; }

 private:
  const RecognizerFunctions& f_;
  MinCharRecogSession* session_ = nullptr;
};

}  // namespace qz::laapl
