#pragma once
// The owning image record of the results and integrators: one PixImg whose
// pixels belong to it and are freed with it. Copies are deep, so a result
// handed to a caller never shares pixels with the session that made it. A
// record without pixels is copied as its bare header. Every failure is
// std::runtime_error with the text of the step that failed.

#include "piximg/pix_img.h"

namespace qz::utils {

class SimpleImage {
 public:
  // No pixels.
  SimpleImage();
  // A deep copy of source's pixels: "Failed to create SimpleImage from PixImg
  // ref" when the copy cannot be allocated, "Failed to initialize SimpleImage
  // from PixImg ref" when the pixels cannot be copied.
  explicit SimpleImage(const PixImg& source);
  // "Failed to create SimpleImage from SimpleImage", "Failed to copy
  // SimpleImage contents".
  SimpleImage(const SimpleImage& other);
  SimpleImage(SimpleImage&& other) noexcept;
  // Frees the old pixels and copies the new ones: "Failed to free SimpleImage
  // for reassign", "Failed to clone SimpleImage for reassign", "Failed to copy
  // SimpleImage contents". The copy is made before anything is freed, so a
  // failed assignment leaves the image as it was.
  SimpleImage& operator=(const SimpleImage& other);
  SimpleImage& operator=(SimpleImage&& other) noexcept;
  ~SimpleImage();

  const PixImg& Get() const { return image_; }
  PixImg& Get() { return image_; }
  bool HasPixels() const { return image_.p_zero_line != nullptr; }

 private:
  PixImg image_;
};

}  // namespace qz::utils
