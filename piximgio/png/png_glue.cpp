#include "piximgio/png/png_glue.h"

namespace piximgio::internal {

void ReportPngError(png_structp png, png_const_charp message) {
  auto* stream = static_cast<BinaryStream*>(png_get_error_ptr(png));
  if (stream != nullptr) stream->ReportError(message);
  png_longjmp(png, 1);
}

void ReportPngWarning(png_structp png, png_const_charp message) {
  auto* stream = static_cast<BinaryStream*>(png_get_error_ptr(png));
  if (stream != nullptr) stream->ReportError(message);
}

}  // namespace piximgio::internal
