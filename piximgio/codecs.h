#pragma once
// The codec entry points the image-file front dispatches to, by format. Every
// reader takes the stream as the front left it and rewinds for itself; every
// writer opens the stream for writing itself. Argument orders are those of the
// dispatch: prototype readers (image, info, stream, page), loaders (image,
// stream, page), allocate-and-load (image, stream, page, max_width,
// max_height), writers (stream, image, info, page).
//
// Common to all readers: a prototype read and an allocate-and-load want a
// record without pixels, a load an allocated one; allocate-and-load refuses
// with -1 a picture wider than max_width or higher than max_height, a limit of
// 0 or less meaning none. Library messages go to the stream's error log.

#include "piximg/pix_img.h"
#include "piximgio/binary_stream.h"
#include "piximgio/image_file_info.h"

namespace piximgio {

// ---- TIFF: multi-page reading and writing ------------------------------------
int ReadTiffPrototype(PixImg* image, ImageFileInfo* info, BinaryStream* stream, int page);
int LoadTiff(PixImg* image, BinaryStream* stream, int page);
int AllocAndLoadTiff(PixImg* image, BinaryStream* stream, int page, int max_width, int max_height);
// Appends (page == page count) or replaces (page < page count) one page.
int SaveTiff(BinaryStream* stream, const PixImg* image, const ImageFileInfo* info, int page);

// ---- JPEG (page 0 only) -----------------------------------------------------------
int ReadJpegPrototype(PixImg* image, ImageFileInfo* info, BinaryStream* stream, int page);
int LoadJpeg(PixImg* image, BinaryStream* stream, int page);
int AllocAndLoadJpeg(PixImg* image, BinaryStream* stream, int page, int max_width, int max_height);
int SaveJpeg(BinaryStream* stream, const PixImg* image, const ImageFileInfo* info, int page);

// ---- PNG (one image; readers ignore the page) ---------------------------------
int ReadPngPrototype(PixImg* image, ImageFileInfo* info, BinaryStream* stream, int page);
int LoadPng(PixImg* image, BinaryStream* stream, int page);
int AllocAndLoadPng(PixImg* image, BinaryStream* stream, int page, int max_width, int max_height);
int SavePng(BinaryStream* stream, const PixImg* image, const ImageFileInfo* info, int page);

// ---- JPEG 2000, codestreams and JP2 files (reading only) -------------------
int ReadJp2Prototype(PixImg* image, ImageFileInfo* info, BinaryStream* stream, int page);
int LoadJp2(PixImg* image, BinaryStream* stream, int page);
int AllocAndLoadJp2(PixImg* image, BinaryStream* stream, int page, int max_width, int max_height);

// ---- page lists: page n reads page 0 of the file named by entry n -----------
int ReadListPrototype(PixImg* image, ImageFileInfo* info, BinaryStream* stream, int page);
int LoadList(PixImg* image, BinaryStream* stream, int page);
int AllocAndLoadList(PixImg* image, BinaryStream* stream, int page, int max_width, int max_height);

}  // namespace piximgio
