#pragma once
// The texts of the exceptions that calls throw, for the tests' comparisons.

#include <exception>
#include <string>

#include "common/exceptions.h"

namespace qz::common::testing {

// "<exception class name>: <message>" of the engine-family exception that
// call throws, or "<no exception>". Any other exception passes through.
template <typename Call>
std::string ThrownEngineError(Call&& call) {
  try {
    call();
  } catch (const BaseException& e) {
    return std::string(e.ExceptionClassName()) + ": " + e.what();
  }
  return "<no exception>";
}

// "<exception class name>: <message>" of the engine-family exception that
// call throws, "std: <message>" of a standard exception, or "<no exception>".
template <typename Call>
std::string ThrownError(Call&& call) {
  try {
    call();
  } catch (const BaseException& e) {
    return std::string(e.ExceptionClassName()) + ": " + e.what();
  } catch (const std::exception& e) {
    return std::string("std: ") + e.what();
  }
  return "<no exception>";
}

// The message of the exception of type E that call throws, or
// "<no exception>". Any other exception passes through.
template <typename E, typename Call>
std::string ThrownText(Call&& call) {
  try {
    call();
  } catch (const E& e) {
    return e.what();
  }
  return "<no exception>";
}

}  // namespace qz::common::testing
