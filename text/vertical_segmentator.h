#pragma once
// Vertical segmentators: given the image of a zone holding text lines stacked
// one above the other, they return the rectangle of every field of the zone.
// They are components of the bundle, created by key:
//
//   {"mclass": "VerticalSegmentator", "type": "dummy", "settings": {...}}
//   vsg::VerticalSegmentator::CreateFromConfig(node, dir)
//   vsg::VerticalSegmentator::Create(file)   (relative names against its folder)
//
// Keys registered by qz::text::RegisterComponents: "dummy" (the whole zone as
// the first field of its layout) and "multi_sequence" (the most confident of
// several segmentators).
//
// Segmentators are immutable after construction; Process is const and may
// run on several threads at once.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "piximg/pix_img.h"

namespace vsg {

struct FieldData {
  float angle = 0.0f;       // skew (radians) removed from the zone before the field was found
  float confidence = 0.0f;  // in [0, 1]; 1 where the segmentator does not grade fields
  bool is_empty = false;    // stands for a field that was not found on the image
  MinRect rect{};           // in the coordinates of the image the segmentator worked on
  MinRect source_rect{};    // rect carried back into the coordinates of the zone image
};

class VerticalSegmentator {
 public:
  virtual ~VerticalSegmentator() = default;

  // The class's registry key.
  virtual std::string GetName() const = 0;
  // One entry per field found, keyed by field name. confidence receives the
  // confidence of the whole segmentation in [0, 1], 0 when none was found;
  // zone_name only labels diagnostics.
  virtual std::map<std::string, FieldData> Process(const PixImg& zone_image, float& confidence,
                                                   const std::string& zone_name) const = 0;
  // Every field name Process can return.
  virtual std::set<std::string> GetSupportedFields() const = 0;
  // A new segmentator of the same class, as the registry builds one.
  virtual std::unique_ptr<VerticalSegmentator> Create(const qz::yajl::Node& settings,
                                                      const qz::arch::FilePath& dir) const = 0;

  // The registry's factory: std::runtime_error "Trying to configure
  // VerticalSegmentator <type> without specified \"mclass\"", "Trying to
  // configure VerticalSegmentator with a config of mclass <other>",
  // "VerticalSegmentator <type> is not registered".
  static std::unique_ptr<VerticalSegmentator> CreateFromConfig(const qz::yajl::Node& config,
                                                               const qz::arch::FilePath& dir);
  // The same from a JSON file; relative names inside are resolved against the
  // file's folder, and a file that names itself (directly or not) is refused
  // by the loader's cycle guard.
  static std::unique_ptr<VerticalSegmentator> Create(const qz::arch::FilePath& file);
};

// Registers Impl under key unless the key is present; always 0.
template <typename Impl>
int RegisterVerticalSegmentator(const std::string& key) {
  return qz::arch::RegisterImpl<VerticalSegmentator, Impl>(key);
}

}  // namespace vsg

template <>
struct qz::arch::ComponentInterface<vsg::VerticalSegmentator> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "VerticalSegmentator";
};
