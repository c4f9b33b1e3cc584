#pragma once
// Text detectors: find the text lines of a page or zone image, each as a
// quadrangle, a confidence and a centre polyline with the local text height.
// Detectors are components of the bundle, created by key:
//
//   {"mclass": "TextDetector", "type": "<key>", "settings": {...}}
//   qz::txtdet::TextDetector::CreateFromConfig(node, base)
//   qz::txtdet::TextDetector::CreateFromConfigFile(file)   (base: the file's folder)
//
// and shared per file through the component storage
// (FilePath::GetComponent<qz::txtdet::TextDetector>). Detectors are immutable
// once built; DetectText is const and may run on several threads at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "piximg/pix_img.h"

namespace qz::txtdet {

// One sample of a line's centre: the text at column x covers rows
// y - height / 2 to y + height / 2.
struct TextLinePoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint64_t height = 0;
};

struct TextLine {
  // Start and end of the upper edge, end and start of the lower edge, in
  // pixels of the image given to DetectText.
  MinQuad quad{};
  float confidence = 0.0f;
  // In the order the detector produced them; x need not grow, and the vector
  // may be empty.
  std::vector<TextLinePoint> centerline;
};

class TextDetector {
 public:
  virtual ~TextDetector() = default;

  // The registry key of the class.
  virtual std::string GetName() const = 0;
  // The text lines of an 8-bit image. On success lines holds only the new
  // lines and the result is 0; a negative image-core code, or an exception,
  // leaves lines untouched.
  virtual int DetectText(std::vector<TextLine>& lines, const PixImg& image, bool multithreading_enabled) const = 0;

  // The registry's factory: std::runtime_error "Trying to configure
  // TextDetector <type> without specified \"mclass\"", "Trying to configure
  // TextDetector with a config of mclass <other>", "TextDetector <type> is not
  // registered"; a missing "type" is the node's error.
  static std::unique_ptr<TextDetector> CreateFromConfig(const qz::yajl::Node& config, const qz::arch::FilePath& base);
  // The same from a JSON file, with the file's folder as base; read and parse
  // errors pass through.
  static std::unique_ptr<TextDetector> CreateFromConfigFile(const qz::arch::FilePath& file);
};

// Registers Impl under key unless the key is present; always 0.
template <typename Impl>
int RegisterTextDetector(const std::string& key) {
  return qz::arch::RegisterImpl<TextDetector, Impl>(key);
}

}  // namespace qz::txtdet

template <>
struct qz::arch::ComponentInterface<qz::txtdet::TextDetector> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "TextDetector";
};
