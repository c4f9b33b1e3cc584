#pragma once
// Template image integrators keep, over the frames of a recognition session,
// the best image of one document template: every frame is scored for glare
// over the template's text fields (flare), sharpness (focus) and the
// recognition confidence of its fields, becomes a sample, and the image of
// the first-ranked sample is the session's result. A second integrator (the
// attributes integrator) receives every frame too, and its result attributes
// join the session's.
//
// Keys (RegisterTemplateImageIntegrators, in this order):
// "template_image_integrator" (TemplateImageIntegratorImpl, this header),
// "multi_attributes" and "priority_attributes" (attributes_integrators.h).
// Configurations: {"mclass": "TemplateImageIntegrator", "type": key,
// "settings": {...}}.
//
// Integrators are read-only after construction and shared through the
// component storage; a session is used by one thread at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/focus_score.h"
#include "common/json_node.h"
#include "common/size.h"
#include "common/simple_image.h"
#include "fpw/physical_field.h"
#include "id/recognition_result.h"
#include "piximg/pix_img.h"
#include "recognizer/image_integrator/image_integration_result.h"
#include "tplfinder/tplfinder_result.h"

namespace tolvex_internal {

using qz::image_integrator::ImageIntegrationResult;

// The statistic of a field's character confidences, or of the fields'
// scores. Settings words: "minimum", "median", "offset", "mean" (exactly;
// any other word is Minimum).
enum class ConfidenceCalcType : std::int32_t { Minimum = 0, Median = 1, Offset = 2, Mean = 3 };
ConfidenceCalcType ConfidenceCalcTypeFromWord(const std::string& word);

// The settings of a "template_image_integrator"; every session copies them.
struct ShotIntegratorParams {
  bool use_last_accepted = false;
  bool use_flare = true;
  bool compute_absent_flare = false;
  std::int32_t flare_threshold = 240;  // "threshold" of the "flare_detector" file
  bool use_focus = true;
  bool use_confidence = true;
  ConfidenceCalcType confidence_single_field_calc_type = ConfidenceCalcType::Minimum;
  ConfidenceCalcType conf_full_tpl_calc_type_ = ConfidenceCalcType::Offset;
  float threshold_conf = 0.95f;
  std::int32_t flare_delta_y = 5;
  std::int32_t flare_symb_x = 2;
  std::int32_t flare_space_x = 2;
  float flare_final_threshold = 1.0f;
  float flare_high_threshold_col = 0.5f;
  float flare_low_threshold_col = 0.3f;
  bool use_terminality_index = true;
  // From "focus_options": "recognize_code" (fill), "adjust_center" (mark),
  // "unwrap_radius_percent" (trigger), each the low 8 bits of an integer.
  FocusOptions focus_options_{255, 0, 255};
  float out_of_frame_threshold = 0.15f;
};

// Every key present replaces its default (the node's errors for wrong JSON
// types). "flare_detector" (a path against `path`) is read only when
// "compute_absent_flare" is true; its file must hold an integer "threshold".
ShotIntegratorParams ReadShotIntegratorParams(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

// Which fields of a template count, read from its field requirements file.
// Integrators of other kinds may hand their sessions records derived from it.
struct TemplateFieldRequirements {
  virtual ~TemplateFieldRequirements() = default;

  std::vector<std::string> required_fields;
  std::vector<std::string> optional_fields;
  std::vector<std::string> must_exist_fields;
  std::vector<std::string> must_exist_string_fields;
  std::vector<std::string> optional_string_fields;
  std::string tpl_name;
  // Per required and optional field: how many of its weakest characters the
  // offset statistic passes over.
  std::map<std::string, std::int32_t> worst_character_offsets;
  // Per field: indices into match_groups.
  std::map<std::string, std::vector<std::int32_t>> field_match_groups;
  // Groups of characters easily confused, the "match" keys in stored order.
  std::vector<std::string> match_groups;
  std::map<std::string, std::string> phys2logic;
};

// Reads a field requirements file; relative paths inside are taken against
// its directory. Loader, JSON and node errors pass through.
std::unique_ptr<TemplateFieldRequirements> ReadTemplateFieldRequirements(const qz::arch::FilePath& file);

using PhysicalFieldPointerMap = std::map<std::string, const qz::fpw::PhysicalField*>;

// One pushed frame with its scores and the optional fields found on it.
struct TemplateImageSample {
  // Copies the image; accepted when flare_final_threshold <= flare + 0.001,
  // threshold_conf <= confidence + 0.001 and focus >= 0.001 (in double).
  // Only an accepted sample keeps the three lists.
  TemplateImageSample(const PixImg& image, std::int32_t sequence, const ShotIntegratorParams& params,
                      const std::vector<std::string>& found_optional, const std::vector<std::string>& terminal_optional,
                      const std::vector<std::string>& found_optional_strings, float confidence, float focus,
                      float flare);

  // Reconciles the new sample with an older one, both accepted: a sample
  // lacking an optional field the other found (neither found nor terminal)
  // is rejected. True when the older one was rejected.
  static bool ReconcileSamples(TemplateImageSample& newer, TemplateImageSample& older);
  // True when a ranks strictly before b.
  static bool IsBetterSample(const TemplateImageSample& a, const TemplateImageSample& b,
                             const ShotIntegratorParams& params);

  float focus = 0.0f;
  float flare = 0.0f;
  float confidence = 0.0f;
  bool is_accepted = false;
  // The frame; released once the sample can no longer become the result.
  qz::utils::SimpleImage image;
  std::vector<std::string> found_optional_fields;
  std::vector<std::string> terminal_optional_fields;
  std::vector<std::string> found_optional_string_fields;
  std::int32_t sequence = 0;
};

class TemplateImageIntegratorSession {
 public:
  // The session of a "template_image_integrator". Null requirements count
  // as requirements with every list empty.
  TemplateImageIntegratorSession(const ShotIntegratorParams& params,
                                 std::shared_ptr<const TemplateFieldRequirements> requirements,
                                 qz::common::Size tpl_size,
                                 std::unique_ptr<TemplateImageIntegratorSession> attributes_session);
  virtual ~TemplateImageIntegratorSession();
  TemplateImageIntegratorSession(const TemplateImageIntegratorSession&) = delete;
  TemplateImageIntegratorSession& operator=(const TemplateImageIntegratorSession&) = delete;

  // One frame: the attributes session takes it first and its attributes are
  // copied into the result; then the frame is scored, becomes a sample, the
  // samples are reconciled and ranked, and the first-ranked sample's frame
  // becomes the result's image when it was pushed after the last
  // replacement (attributes "TemplateImage", "template_image_count",
  // "best_shot"). std::runtime_error "TemplateImageIntegratorSession failed:
  // wrong input fields, check config for flare field" when flare is used,
  // not computed, and no field name contains "flare_"; "TemplateImageIntegrator:
  // failed to extract flare image" when the computed flare mask fails. A
  // failed push adds no sample and leaves the result's image as it was.
  virtual void PushImage(qz::tplfinder::Template& tpl, const PixImg& image, real32_t focus_scale,
                         const std::map<std::string, bool>& terminal_fields,
                         const qz::fpw::PhysicalFieldMap& physical_fields,
                         const std::map<std::string, StringField>& string_fields, const std::string& name,
                         const std::map<std::string, std::string>& options);
  // Empties the result; samples, counters and the attributes session stay.
  virtual void Reset();
  // `score` is 1.0 once an image is kept, `weight` the frames pushed, `count`
  // the pushes since the last Reset.
  virtual const ImageIntegrationResult& GetResult() const { return result_; }

  // The scores, public for their tests and benchmarks.
  // 1.5 without fields; else the smallest field score, at most 0.5 for a
  // field that leaves the mask.
  float ComputeFlareScore(const PixImg& flare_mask, const PixImg& template_image,
                          const PhysicalFieldPointerMap& fields) const;
  // The score of one field's region: n rows of which rows C .. C + B - 1
  // hold the text, A rows in all.
  float ComputeSingleFieldFlareScore(const std::string& name, const qz::fpw::PhysicalField& field,
                                     const PixImg& region, std::int32_t& A, std::int32_t& B, std::int32_t& C) const;
  // 1.5 without fields.
  float ComputeConfidenceScore(const PhysicalFieldPointerMap& fields) const;
  float ComputeFieldMeanConfidence(const std::vector<qz::ocr::OcrCell>& cells) const;
  float ComputeFieldMedianConfidence(const std::vector<qz::ocr::OcrCell>& cells) const;
  float ComputeFieldOffsetConfidence(const std::vector<qz::ocr::OcrCell>& cells, const std::string& name) const;
  // Focus of the frame's grey image with the border runs of the trigger
  // value masked; 0 when more than "out_of_frame_threshold" is masked.
  real32_t ComputeFocusScore(const PixImg& image, const real32_t& scale) const;

  // The text box of a field in template coordinates.
  static MinRect ComputeTextRect(const qz::fpw::PhysicalField& field);
  // Mean widths of the non-space characters and of the gaps between cells.
  static void ComputeSymbolAndSpaceWidths(const qz::fpw::PhysicalField& field, std::int32_t& symb,
                                          std::int32_t& space);
  MinRect ComputeFlareRect(const qz::fpw::PhysicalField& field, std::int32_t pad, std::int32_t delta_y) const;

  const std::vector<TemplateImageSample>& GetSamples() const { return samples_; }
  std::int32_t GetFrameCount() const { return frame_count_; }
  std::int32_t GetLastReplacement() const { return last_replacement_; }

 protected:
  // The base part of the attribute sessions: default settings, no
  // requirements, no attributes session.
  TemplateImageIntegratorSession();

  ImageIntegrationResult result_;

 private:
  const TemplateFieldRequirements& Requirements() const;
  // Frees the pixel copies of samples that can never become the result.
  void ReleaseUnreachableImages();

  std::int32_t frame_count_ = 0;
  std::int32_t last_replacement_ = -1;
  std::vector<TemplateImageSample> samples_;
  ShotIntegratorParams shot_integrator_params_;
  std::shared_ptr<const TemplateFieldRequirements> field_requirements_;
  qz::common::Size tpl_size_;
  std::unique_ptr<TemplateImageIntegratorSession> attributes_session_;
};

class TemplateImageIntegrator {
 public:
  virtual ~TemplateImageIntegrator() = default;
  virtual std::string GetName() const = 0;
  virtual std::unique_ptr<TemplateImageIntegratorSession> SpawnSession(
      std::shared_ptr<const TemplateFieldRequirements> requirements, qz::common::Size tpl_size) const = 0;
  virtual std::unique_ptr<TemplateImageIntegrator> Create(const qz::yajl::Node& settings,
                                                          const qz::arch::FilePath& path) const = 0;
  // Every implementation reads the same file format.
  virtual std::unique_ptr<TemplateFieldRequirements> LoadFieldRequirements(const qz::arch::FilePath& file) const {
    return ReadTemplateFieldRequirements(file);
  }
};

// "template_image_integrator": settings of ShotIntegratorParams and the
// required "attributes_integrator", the path of an integrator configuration
// taken from the path's component storage (shared with every user of that
// path; a configuration that reaches itself fails in the storage's guard).
class TemplateImageIntegratorImpl : public TemplateImageIntegrator {
 public:
  TemplateImageIntegratorImpl(const qz::yajl::Node& settings, const qz::arch::FilePath& path);
  std::string GetName() const override { return "template_image_integrator"; }
  std::unique_ptr<TemplateImageIntegratorSession> SpawnSession(
      std::shared_ptr<const TemplateFieldRequirements> requirements, qz::common::Size tpl_size) const override;
  std::unique_ptr<TemplateImageIntegrator> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& path) const override;

  const ShotIntegratorParams& GetParams() const { return *params_; }
  const std::shared_ptr<TemplateImageIntegrator>& GetAttributesIntegrator() const { return attributes_integrator_; }

 private:
  std::unique_ptr<const ShotIntegratorParams> params_;
  std::shared_ptr<TemplateImageIntegrator> attributes_integrator_;
};

// Registers the three keys; a key already present stays. Called once at
// start-up by the engine's registration list.
void RegisterTemplateImageIntegrators();
std::vector<std::string> GetTemplateImageIntegratorKeys();

}  // namespace tolvex_internal

template <>
struct qz::arch::ComponentInterface<tolvex_internal::TemplateImageIntegrator>
    : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "TemplateImageIntegrator";
};
