#pragma once
// Checkbox recognizers: say whether the grey image of one printed checkbox is
// empty, ticked or doubtful, with a number that measures the ink found. Each
// is a component registered under its key and built from the "settings" of a
// configuration node:
//
//   {"mclass": "CheckBoxRecognizerInterface", "type": "checkbox_recognizer2",
//    "settings": {...}}
//   qz::omr::CreateCheckBoxRecognizer(node, dir)
//   qz::omr::CreateCheckBoxRecognizerFromFile(file)   (relative names against its folder)
//
// Built so far: "checkbox_recognizer2" (dark pixels below the zone's Otsu
// level, optionally after a top-hat). Recognizers are immutable after
// construction; Recognize may run on several threads at once.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "piximg/pix_img.h"

namespace qz::omr {

// The image core's result code: 0, or negative for an error.
using MinErr = MinResult;

enum TickStatus : std::int32_t { EMPTY = 0, DOUBT = 1, TICKED = 2 };
// "EMPTY", "DOUBT", "TICKED".
std::ostream& operator<<(std::ostream& out, TickStatus status);

// {error code, status, score}: status EMPTY and score 0 whenever the code is
// not 0. The score is recognizer-specific (recognizer 2: the black count).
using CheckBoxRecognition = std::tuple<MinErr, TickStatus, int>;

struct CalculateScoreSettings {
  float gss_sigma_ = 0.5f;
  float thr_max_proj_ = 0.07f;
  float clap_threshold_ = 0.75f;
  float thr_low_fill_ = 0.02f;
};

// Thickness of the printed box lines, in pixels.
struct BoxLineThickness {
  std::int32_t left = 4;
  std::int32_t right = 4;
  std::int32_t top = 4;
  std::int32_t bottom = 4;
};

struct CheckboxProcessingWorkflowSettings {
  std::int32_t open_wing = 0;
  double black_percent_threshold = 0.0;
  double black_percent_doubt = 0.0;
  std::int32_t black_level_upper_bound = 0;
  std::string checkbox_type = "crossed";
};

class CheckBoxRecognizerInterface {
 public:
  virtual ~CheckBoxRecognizerInterface() = default;
  // The registry key of the class.
  virtual std::string GetName() const = 0;
  // image: the checkbox, one channel, TYP_UINT8. name only names debug
  // output. Image-core failures are exceptions (the call-failure text).
  virtual CheckBoxRecognition Recognize(const PixImg& image, const std::string& name) const = 0;
  // A new instance of the same class, as the registry builds it.
  virtual std::unique_ptr<CheckBoxRecognizerInterface> Create(const qz::yajl::Node& settings,
                                                              const qz::arch::FilePath& dir) const = 0;

  std::int32_t GetEmptyThreshold() const { return empty_threshold; }
  std::int32_t GetDoubtThreshold() const { return doubt_threshold; }
  const CalculateScoreSettings& GetCalculateScoreSettings() const { return calc_score_settings; }
  const BoxLineThickness& GetBoxLineThickness() const { return box_line_thickness; }

 protected:
  std::int32_t empty_threshold = 25;
  std::int32_t doubt_threshold = 40;
  CalculateScoreSettings calc_score_settings;
  BoxLineThickness box_line_thickness;
};

// std::runtime_error "Trying to configure CheckBoxRecognizerInterface <type>
// without specified \"mclass\"", "Trying to configure
// CheckBoxRecognizerInterface with a config of mclass <other>",
// "CheckBoxRecognizerInterface <type> is not registered"; the node's and the
// recognizer's errors pass through.
std::unique_ptr<CheckBoxRecognizerInterface> CreateCheckBoxRecognizer(const qz::yajl::Node& config,
                                                                      const qz::arch::FilePath& dir);
// The same from a JSON file; read and parse errors pass through.
std::unique_ptr<CheckBoxRecognizerInterface> CreateCheckBoxRecognizerFromFile(const qz::arch::FilePath& file);

}  // namespace qz::omr

template <>
struct qz::arch::ComponentInterface<qz::omr::CheckBoxRecognizerInterface> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "CheckBoxRecognizerInterface";
};
