#pragma once
// A standard input stream over a BinaryStream, for reading page lists line by
// line with the standard line functions.

#include <istream>
#include <streambuf>

#include "piximgio/binary_stream.h"

class MemoryInputStream : public std::istream {
 public:
  // Reads from the stream's current position; the stream is not owned.
  explicit MemoryInputStream(piximgio::BinaryStream* stream) : std::istream(nullptr), buffer_(stream) {
    rdbuf(&buffer_);
  }

  class MemoryBuffer : public std::streambuf {
   public:
    explicit MemoryBuffer(piximgio::BinaryStream* stream) : stream_(stream) {}

   protected:
    int_type underflow() override;

   private:
    char bytes_[4096];
    piximgio::BinaryStream* stream_;
  };

 private:
  MemoryBuffer buffer_;
};
