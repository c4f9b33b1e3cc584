#pragma once
// The per-image cache of a detector: every named derived image and its
// integral image is computed once per source image, kept in buffers reused
// from one image to the next, and recomputed in place by update(), so the
// pointers handed out stay valid for the pool's life.
//
// A name is a chain of parts separated by "|": the first part is derived from
// the source image, each following one from the image named by everything
// before it ("gray|gradient0"). Kinds computed so far: "gray" (one channel:
// a copy of a one-channel source, else the mean of the channels). Other kinds
// answer -3 from request() and leave an empty image.

#include <memory>
#include <string>
#include <vector>

#include "piximg/pix_img.h"

namespace objdet {

class ImagePool {
 public:
  virtual ~ImagePool() = default;
  // Copies source (TYP_UINT8) and recomputes every registered image. 0, or -1
  // for a source that is not an allocated uint8 image.
  virtual int update(const PixImg& source) = 0;
  // Registers name and its integral image, computing them. 0 or a negative
  // code: -1 no source or an image without pixels, -3 a kind not computed.
  virtual int request(const std::string& name) = 0;
  // Never null; an image that cannot be computed is empty.
  virtual const PixImg* getIntegralImage(const std::string& name) = 0;
  virtual const PixImg* getImage(const std::string& name) = 0;
  virtual const PixImg* getSourceImage() = 0;
  virtual std::vector<std::string> imageNames() const = 0;
  virtual std::vector<std::string> integralImageNames() const = 0;
};

std::unique_ptr<ImagePool> CreateImagePool();

// Whether every part of name is a kind the pool computes into a one-channel
// image: the leaf classifiers read their integral images as single sums.
bool IsSingleChannelImageName(const std::string& name);

// The integral image of src (uint8) into dst's storage: (w + 1) x (h + 1),
// TYP_UINT32, zero first row and column, (x + 1, y + 1) the sum over
// (0, 0)..(x, y) modulo 2^32. dst must be an empty record or an owner from an
// earlier call; it is reallocated when the format changes. 0 or negative.
int ComputeIntegralImage(PixImg& dst, const PixImg& src);

}  // namespace objdet
