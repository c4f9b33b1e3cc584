#pragma once
// How the recognition interface reaches the pixels of the engine's own images
// and makes new ones. Sessions need the image-core record behind a public
// image, and results need new images made from recognizer pixels; both belong
// to the image implementation, which installs itself here. Images of any other
// implementation are refused with std::bad_cast.

#include <memory>

#include "common/image.h"
#include "piximg/pix_img.h"

namespace qz::id {

class EngineImages {
 public:
  virtual ~EngineImages() = default;
  // The record holding the pixels of `image`, valid as long as the image;
  // std::bad_cast when the image is not one of the engine's own.
  virtual const PixImg& GetPixels(const common::Image& image) const = 0;
  // A new empty image.
  virtual common::Image* CreateEmpty() const = 0;
  // A new image owning a copy of the 8-bit samples of `pixels`; a record
  // without pixels gives an empty image.
  virtual common::Image* CreateFromPixels(const PixImg& pixels) const = 0;
};

// Installs the implementation (not owned; it must outlive every use). The
// engine's own image class, qz::common::ImageImpl, is installed from the
// start; tests may install another. Null uninstalls it.
void SetEngineImages(const EngineImages* images);
// The engine's own implementation, over qz::common::ImageImpl.
const EngineImages& DefaultEngineImages();

// The operations below throw InternalException while nothing is installed.
const PixImg& GetEngineImagePixels(const common::Image& image);
std::unique_ptr<common::Image> NewEmptyImage();
std::unique_ptr<common::Image> NewImageFromPixels(const PixImg& pixels);

}  // namespace qz::id
