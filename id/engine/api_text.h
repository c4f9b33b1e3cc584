#pragma once
// How C strings enter the recognition interface. A null pointer is refused the
// same way everywhere, before anything is changed, with the text callers of
// this interface have always seen.

#include <stdexcept>
#include <string>

namespace qz::id {

inline std::string ApiText(const char* text) {
  if (text == nullptr) throw std::logic_error("basic_string::_M_construct null not valid");
  return std::string(text);
}

// Message helpers: the exception family takes one C string.
template <typename Exception>
[[noreturn]] void Raise(const std::string& message) {
  throw Exception(message.c_str());
}

}  // namespace qz::id
