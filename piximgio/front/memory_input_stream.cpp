#include "piximgio/front/memory_input_stream.h"

MemoryInputStream::MemoryBuffer::int_type MemoryInputStream::MemoryBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const std::int64_t n = stream_ != nullptr ? stream_->Read(bytes_, sizeof bytes_) : 0;
  if (n <= 0) return traits_type::eof();
  setg(bytes_, bytes_, bytes_ + n);
  // to_int_type keeps a byte 0xFF apart from the end-of-file value.
  return traits_type::to_int_type(bytes_[0]);
}
