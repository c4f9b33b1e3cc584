#pragma once
// Internal: what the PNG reader and writer share around the PNG library.
// Library errors leave through longjmp to the frame that installed the jump
// buffer, so the library states live in plain structs owned by the entry and
// no object with a destructor may be alive between setjmp and a library call.

#include <png.h>

#include "piximgio/binary_stream.h"

namespace piximgio::internal {

// Error and warning handlers for a state created with the stream as its error
// context: the library's text goes to the stream's log; an error then leaves
// through the state's jump buffer.
void ReportPngError(png_structp png, png_const_charp message);
void ReportPngWarning(png_structp png, png_const_charp message);

}  // namespace piximgio::internal
