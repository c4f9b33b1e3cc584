#pragma once
// Internal: what the JPEG reader and writers share around the JPEG library.
// Library errors leave through longjmp, so the records below are plain C
// structs that live outside the frame that calls setjmp, and no object with a
// destructor may be alive in any frame between setjmp and a library call.

#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

#include "piximgio/binary_stream.h"

namespace piximgio::internal {

// The library's error manager followed by the stream whose log receives the
// messages (null: messages are dropped) and the jump back to the entry.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  BinaryStream* stream;
  std::jmp_buf jump;
};

// Installs the library defaults with output_message reporting to the stream
// and error_exit reporting, then jumping back.
jpeg_error_mgr* SetUpJpegErrors(JpegErrorManager* manager, BinaryStream* stream);

// Quiet variant for the in-memory encoder: errors jump back at once and no
// message is formatted.
jpeg_error_mgr* SetUpSilentJpegErrors(JpegErrorManager* manager);

}  // namespace piximgio::internal
