#pragma once
// Internal: one read of the front, carried through page lists so that the
// nesting of lists can be counted without any state outside the call.

#include "piximg/pix_img.h"
#include "piximgio/binary_stream.h"
#include "piximgio/image_file_info.h"

namespace piximgio::internal {

enum class ReadKind { kPrototype, kLoad, kAllocAndLoad };

struct ReadRequest {
  ReadKind kind;
  PixImg* image;
  ImageFileInfo* info;  // prototype reads only; may be null
  int page;
  int max_width;  // allocate-and-load only
  int max_height;
  int nesting;  // page lists entered so far
};

// Opens the stream for reading, detects the format and calls its codec.
int ReadThroughStream(const ReadRequest& request, BinaryStream* stream);

// Reads the file named by entry request.page of the list behind list_stream.
int ReadListEntry(const ReadRequest& request, BinaryStream* list_stream);

}  // namespace piximgio::internal
