#pragma once
// The text by which the tests compare the engine-family exceptions that
// calls throw.

#include <exception>
#include <string>

#include "common/exceptions.h"

namespace qz::id::testing {

// "<exception class name>: <message>" of the engine-family exception that
// call throws, "std: <message>" of another standard exception, or
// "<no exception>".
template <typename Call>
std::string MessageOf(Call call) {
  try {
    call();
  } catch (const common::BaseException& error) {
    return std::string(error.ExceptionClassName()) + ": " + error.what();
  } catch (const std::exception& error) {
    return std::string("std: ") + error.what();
  }
  return "<no exception>";
}

}  // namespace qz::id::testing
