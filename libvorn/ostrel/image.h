#pragma once
// The camera library's own image: a shared handle to one pixel block with a
// pixel format. Copying a handle shares the pixels; deepCopy duplicates them.
// The block's reference count is atomic, its pixels are not: one thread
// writes an image at a time.
//
// Widths and heights are limited to 65535. Rows are lineSize() bytes long
// with no padding. Allocated pixels are released with the C library's free.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "libvorn/ostrel/pixel_format.h"

namespace Ostrel {

class Image {
 public:
  // Resolution in pixels per metre; carried along, never interpreted here.
  struct Ppm {
    float x = 0;
    float y = 0;
  };
  struct Fractional {
    uint64_t numerator = 0;
    uint64_t denominator = 1;
  };
  // Called with the pixel pointer when the last handle goes; null: the
  // pixels are not owned.
  using Deleter = std::function<void(void*)>;

  // Invalid, 0 x 0, no pixels.
  Image();
  // Allocates the computed size (nothing when it is 0).
  Image(size_t width, size_t height, PixelFormat format);
  // Wraps `data` without owning it; allocates when `data` is null.
  Image(size_t width, size_t height, PixelFormat format, void* data);
  // Wraps `data` with `deleter`; `size` 0 means the computed size. A null
  // `data` allocates `size` bytes.
  Image(size_t width, size_t height, PixelFormat format, void* data, Deleter deleter, size_t size);

  // h x (w x bits x channels / 8); throws std::out_of_range for an unknown format.
  static size_t computedSize(size_t width, size_t height, PixelFormat format);

  PixelFormat format() const { return block_->format; }
  uint16_t width() const { return block_->width; }
  uint16_t height() const { return block_->height; }
  uint8_t* data() const { return block_->data; }
  size_t size() const { return block_->size; }
  // Set by the device that produced the image; 0 when created.
  int32_t tag() const { return block_->tag; }
  void setTag(int32_t tag) { block_->tag = tag; }
  // Whether the two handles share one pixel block.
  bool sharesWith(const Image& other) const { return block_ == other.block_; }

  size_t lineSize() const;
  void copyFrom(const void* src);
  void fill(uint8_t value);
  void swap(Image& other) noexcept { block_.swap(other.block_); }
  // Bytes that are not 0.
  uint64_t area() const;
  // The byte sum over width, then over height, in float; 0 for an empty image.
  float average() const;
  bool isBayer8() const;

  // Each byte above numerator x 255 / denominator (kept in 8 bits) gives 255,
  // every other 0. A zero denominator throws std::invalid_argument.
  Image threshold(Fractional f) const;
  // Byte by byte against `other`, which must hold at least as many bytes
  // (std::invalid_argument otherwise): max(0, this - other), this ^ other,
  // this where other is not 0.
  Image subtract(Image other) const;
  Image xor_with(Image other) const;
  Image and_with(Image other) const;

  // Lanczos resampling of a Gray16 image (other formats throw
  // std::invalid_argument).
  Image resize(size_t width, size_t height) const;
  // New pixels, same format, size, tag and ppm.
  Image deepCopy() const;
  // The same format shares the pixels; otherwise a new image through the
  // conversion table (the four Bayer formats to RGB8). A conversion the table
  // lacks throws std::invalid_argument.
  Image convert(PixelFormat target) const;

  // JPEG: path + ".jpg" with the bytes as they are; any other format: BMP at
  // path + ".bmp". Returns 1; a file that cannot be written is skipped.
  int save(const std::string& path) const;
  // A Gray16 image as an 8-bit PNG of the high bytes, at `path` itself.
  int save16(const std::string& path) const;
  // Decodes an image file to grey; the image becomes BayerGB8 of the file's
  // size. std::runtime_error "Failed to load image from <path>" on failure.
  void load(const std::string& path);
  // load, then Gray16 with half the width: byte pairs become samples.
  void load16(const std::string& path);

  void setPpm(Ppm ppm) { block_->ppm = ppm; }
  Ppm ppm() const { return block_->ppm; }

 private:
  struct shared_data {
    PixelFormat format = PixelFormat::Invalid;
    int32_t tag = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t* data = nullptr;
    size_t size = 0;
    Ppm ppm;
    Deleter deleter;
    shared_data() = default;
    shared_data(const shared_data&) = delete;
    shared_data& operator=(const shared_data&) = delete;
    ~shared_data() {
      if (deleter && data != nullptr) deleter(data);
    }
  };

  void Assign(size_t width, size_t height, PixelFormat format, void* data, Deleter deleter, size_t size,
              bool allocate_when_null);
  // A new image of the same width, height and format with the computed size,
  // and the number of bytes a byte-wise operation visits.
  Image SameShape(size_t* bytes) const;

  std::shared_ptr<shared_data> block_;
};

// A conversion routine: fills `dst` (already allocated in the target format
// and the same size) from `src`.
using ConvertRoutine = void (*)(const Image& src, Image& dst);

// Hooks for the grey conversions. Their values are taken when the conversion
// table is built (first use); the library sets none of them, so by default
// those conversions are unsupported.
extern ConvertRoutine ConvertGRAY2RGB;
extern ConvertRoutine ConvertRGB2GRAY;
extern ConvertRoutine ConvertBayerBG2GRAY;
extern ConvertRoutine ConvertBayerGB2GRAY;
extern ConvertRoutine ConvertBayerGR2GRAY;
extern ConvertRoutine ConvertBayerRG2GRAY;

// Bilinear demosaicing of a w x h mosaic into w x h x 3 bytes: rows 1 to
// h - 2 and, within them, columns 1 to w - 2 (the border is not written).
// blueSide is +1 or -1, the side of the green byte that takes a non-green
// site's own value in row 1; startGreen: pixel (1, 1) is a green site.
void debayer_bilinear(const uint8_t* src, uint8_t* dst, int width, int height, int blueSide, bool startGreen);

}  // namespace Ostrel
