#include "piximgio/encode_to_stream.h"

namespace piximgio {

int EncodeToStream(const PixImg* image, EncodeFormat format, qz::image_io::OutputStreamInterface* output) {
  switch (format) {
    case ENC_JPEG: return EncodeJpegToStream(image, output);
    case ENC_PNG: return PngWriteHelper(image, output);
    default: return piximg::CONTRACT_VIOLATION;
  }
}

}  // namespace piximgio
