#include "piximgio/binary_stream.h"

#include <cstring>
#include <new>

namespace piximgio {

BinaryStreamErrorHandling::BinaryStreamErrorHandling() : error_log_(1, '\0') {}

void BinaryStreamErrorHandling::ReportError(const char* text) {
  const std::size_t length = text != nullptr ? std::strlen(text) : 0;
  try {
    error_log_.reserve(error_log_.size() + length + 1);
  } catch (...) {
    return;  // a message lost to exhausted memory must not abort the decoder calling us
  }
  if (error_log_.size() > 1) {
    error_log_.back() = '\n';
    error_log_.push_back('\0');
  }
  error_log_.insert(error_log_.end() - 1, text, text + length);
}

const char* BinaryStreamErrorHandling::GetName() { return nullptr; }

}  // namespace piximgio
