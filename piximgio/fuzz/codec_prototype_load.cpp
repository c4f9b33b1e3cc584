// An image file from outside on the road the engine's image loading takes:
// the prototype read, an allocation of it, then a load into the caller's
// image (and into a larger one, which takes the picture in its corner). The
// TIFF reader opens pages differently on this road than on allocate-and-load.

#include <cstddef>
#include <cstdint>

#include "piximg/record.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/image_file_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (int page = 0; page < 2; ++page) {
    piximgio::BinaryMemoryReadonlyStream stream(data, size);
    PixImg prototype{};
    ImageFileInfo info{};
    if (piximgio::ReadStreamPrototype(&prototype, &stream, &info, page) != 0) continue;
    // The fuzzer's memory allows pictures of this size, not a hostile header's.
    if (prototype.width > 1024 || prototype.height > 1024 || prototype.channels > 8) continue;
    for (int margin : {0, 3}) {
      PixImg shape = prototype;
      shape.width += margin;
      shape.height += margin;
      piximg::ImageGuard image(shape);
      if (piximg::AllocImage(image.get(), 16) != 0) continue;
      (void)piximgio::LoadStream(&image.get(), &stream, page);
    }
  }
  return 0;
}
