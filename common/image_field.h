#pragma once
// A named image of a recognised document (the photo, a signature, a page)
// with its acceptance, terminality, the number of frames integrated into it,
// its confidence and free attributes. Copies duplicate the pixels (the copy
// semantics of SimpleImage); an image without pixels is copied as a header.

#include <cstdint>
#include <map>
#include <string>

#include "common/simple_image.h"

namespace qz::ocr {

struct ImageField {
  ImageField() = default;
  // The name and a deep copy of the image; everything else at its default.
  // "Failed to create SimpleImage from SimpleImage", "Failed to copy
  // SimpleImage contents".
  ImageField(const std::string& name, const qz::utils::SimpleImage& image);

  bool IsAccepted() const { return is_accepted; }
  void SetIsAccepted(bool value) { is_accepted = value; }
  bool IsTerminal() const { return is_terminal; }
  void SetIsTerminal(bool value) { is_terminal = value; }
  std::int32_t GetFramesCount() const { return frames_count; }
  void SetFramesCount(std::int32_t value) { frames_count = value; }
  double GetConfidence() const { return confidence; }
  void SetConfidence(double value) { confidence = value; }
  const std::string& GetName() const { return name; }
  void SetName(const std::string& value) { name = value; }
  const qz::utils::SimpleImage& GetImage() const { return image; }
  const std::map<std::string, std::string>& GetAttributes() const { return attributes; }
  void SetAttributes(const std::map<std::string, std::string>& value) { attributes = value; }

  bool is_accepted = false;
  bool is_terminal = false;
  std::int32_t frames_count = 0;  // frames integrated into the image
  double confidence = 0.0;
  std::string name;
  qz::utils::SimpleImage image;
  std::map<std::string, std::string> attributes;
};

}  // namespace qz::ocr
