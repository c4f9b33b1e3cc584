#pragma once
// Internals of the TIFF writer that its tests reach. The entry point SaveTiff
// is in codecs.h.

#include <tiffio.h>

#include "piximg/pix_img.h"
#include "piximgio/binary_stream.h"
#include "piximgio/image_file_info.h"

namespace piximgio {

// The number of pages of the TIFF behind stream (opened for reading here);
// 0, -3 when the stream cannot rewind, -5 when it holds no readable TIFF.
// Nothing is reported to the stream's log.
int CountTiffPages(int* count, BinaryStream* stream);

// Sets the tags of a new page for img (and info) and writes its rows: 0, -1
// for an invalid type, -8 for an image the page cannot hold, -5 when the
// library fails.
int WriteTiffPage(TIFF* tif, const PixImg& img, const ImageFileInfo* info);

}  // namespace piximgio
