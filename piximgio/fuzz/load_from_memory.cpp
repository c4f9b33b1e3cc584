// The image-file front reading a file held in memory, as the document
// recognizer and the chip reader do with outside bytes: detection, the
// prototype read of a "mem://" path, allocate-and-load with the file's
// information, and re-encoding what decoded. Page lists are only parsed:
// following their entries would read this machine's files.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "piximg/record.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/encode_to_stream.h"
#include "piximgio/front/page_list.h"
#include "piximgio/image_file_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  piximgio::BinaryMemoryReadonlyStream stream(data, size);
  int format = piximgio::FMT_UNKNOWN;
  if (piximgio::DetectStreamFormat(&format, &stream) != 0) return 0;
  if (format == piximgio::FMT_LST) {
    char entry[4096];
    for (int page = 0; page < 3; ++page) {
      if (piximgio::FindListEntry(entry, sizeof entry, &stream, page) == 0) {
        (void)piximgio::ResolveListEntryPath("./", entry);
      }
    }
    return 0;
  }

  char path[64];
  std::snprintf(path, sizeof path, "mem://%p.%zu", static_cast<const void*>(data), size);
  PixImg prototype{};
  ImageFileInfo info{};
  (void)piximgio::ReadFileInfo(&prototype, &info, path, 0);

  // Limits keep a hostile header from asking for more memory than the fuzzer
  // allows; the pages after the first exercise multi-page files.
  for (int page = 0; page < 2; ++page) {
    piximg::ImageGuard image;
    if (piximgio::AllocAndLoad(&image.get(), &stream, page, 1024, 1024) != 0) continue;
    if (image->scalar_type == TYP_UINT8 && image->width <= 256 && image->height <= 256) {
      qz::image_io::ExtensibleBufferOutputStream jpeg, png;
      (void)piximgio::EncodeToStream(&image.get(), piximgio::ENC_JPEG, &jpeg);
      (void)piximgio::EncodeToStream(&image.get(), piximgio::ENC_PNG, &png);
    }
  }
  return 0;
}
