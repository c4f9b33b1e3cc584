#pragma once
// Encoding an image as a whole JPEG or PNG file into an in-memory sink.

#include "piximg/pix_img.h"
#include "piximgio/output_stream.h"

namespace piximgio {

// Not the file format codes: JPEG is 0 here, PNG 2.
enum EncodeFormat : int { ENC_JPEG = 0, ENC_PNG = 2 };

// The encoder's result unchanged (0, -2 image not accepted, -3 library or
// sink failure); -1 for another format code, with nothing written. After a
// failure the sink may hold a partial file.
int EncodeToStream(const PixImg* image, EncodeFormat format, qz::image_io::OutputStreamInterface* output);

// JPEG at quality 90, baseline, chroma of colour images subsampled 2x2, the
// library's default JFIF density. -2 for an image without pixels or not
// TYP_UINT8; -3 for a library or sink failure (nothing is logged).
int EncodeJpegToStream(const PixImg* image, qz::image_io::OutputStreamInterface* output);

}  // namespace piximgio

// PNG of an 8-bit image with 1, 3 or 4 channels (-2 otherwise), carrying a
// pHYs chunk of unknown unit and zero counts; -3 for a library or sink failure.
int PngWriteHelper(const PixImg* image, qz::image_io::OutputStreamInterface* output);
