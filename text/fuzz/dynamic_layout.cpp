// Layouts and zones of the "dynamic" segmentator driven by the bytes: sizes,
// tolerances, costs and grid steps of a bundle's configuration, on a small
// zone whose pixels the bytes draw. Never a crash, an overread or a hang:
// refusals are exceptions.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <string>

#include "common/json_document.h"
#include "piximg/record.h"
#include "text/vsg/dynamic_vertical_segmentator.h"

namespace {

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int Next(int modulo) { return at_ < size_ ? data_[at_++] % modulo : 0; }
  int Signed(int span) { return Next(2 * span + 1) - span; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::string Number(int value) { return std::to_string(value); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(data, size);
  const int width = 1 + bytes.Next(48), height = 1 + bytes.Next(40);
  std::string config = R"({"preprocessing": {"processing_steps": []}, "settings": {"gap_left": )" +
                       Number(bytes.Signed(4)) + R"(, "gap_right": )" + Number(bytes.Signed(4)) + R"(, "gap_top": )" +
                       Number(bytes.Signed(4)) + R"(, "gap_bot": )" + Number(bytes.Signed(4)) +
                       R"(, "grid_step_x": )" + Number(bytes.Signed(4)) + R"(, "grid_step_y": )" +
                       Number(bytes.Signed(4)) + R"(, "rejection_threshold": 0.1, "default_gap_dp_cost": 0,
                       "default_gap_otsu_cost": )" + Number(bytes.Signed(3)) + R"(, "adapter_top_padding": )" +
                       Number(bytes.Next(6)) + R"(, "adapter_bot_padding": )" + Number(bytes.Next(6)) +
                       R"(, "local_otsu_window_wing": )" + Number(bytes.Signed(3)) + R"(}, "layout": [)";
  const int lines = bytes.Next(6);
  for (int l = 0; l < lines; ++l) {
    const bool gap = bytes.Next(4) != 0 ? (l % 2 == 0) : (l % 2 == 1);
    const int h = bytes.Next(50), dh = bytes.Next(h + 1);
    config += std::string(l ? ", " : "") + R"({"line_type": ")" + (gap ? "gap" : "field") + R"(", "height": )" +
              Number(h) + R"(, "delta_height": )" + Number(dh);
    if (!gap) {
      config += R"(, "fields": [)";
      const int elements = bytes.Next(6);
      for (int f = 0; f < elements; ++f) {
        const bool element_gap = bytes.Next(4) != 0 ? (f % 2 == 0) : (f % 2 == 1);
        const int w = bytes.Next(60), dw = bytes.Next(w + 1);
        config += std::string(f ? ", " : "") + R"({"field_type": ")" + (element_gap ? "gap" : "field") +
                  R"(", "width": )" + Number(w) + R"(, "delta_width": )" + Number(dw);
        if (!element_gap) {
          config += R"(, "cost": )" + Number(bytes.Signed(3)) + R"(, "is_optional": )" +
                    (bytes.Next(2) ? "true" : "false") + R"(, "field_name": "f)" + Number(f) + R"(")";
        }
        config += "}";
      }
      config += "]";
    }
    config += "}";
  }
  config += "]}";
  piximg::ImageGuard zone;
  if (piximg::SetupPrototype(*zone, width, height, 1, TYP_UINT8) != 0) return 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) piximg::GetLine(*zone, y)[x] = static_cast<std::uint8_t>(bytes.Next(2) ? 20 : 235);
  try {
    const qz::yajl::Document document(config, "fuzz");
    const vsg::DynamicVerticalSegmentator segmentator{qz::yajl::Node(document), qz::arch::FilePath()};
    float confidence = 0.0f;
    const auto fields = segmentator.Process(*zone, confidence, "fuzz");
    for (const auto& entry : fields) {
      const MinRect& r = entry.second.rect;
      if (r.x < 0 || r.y < 0 || r.x + r.width > width || r.y + r.height > height) std::abort();
    }
  } catch (const std::exception&) {
  }
  return 0;
}
