// The template image integrator session: one sample per frame, reconciled
// and ranked, and the image of the first-ranked sample as the result.

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/parallel_transform_projective.h"
#include "common/projective_transform.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"
#include "recognizer/forensics/fsic_utils.h"
#include "recognizer/template_image/template_image_integrator.h"

namespace tolvex_internal {

TemplateImageIntegratorSession::TemplateImageIntegratorSession() = default;

TemplateImageIntegratorSession::TemplateImageIntegratorSession(
    const ShotIntegratorParams& params, std::shared_ptr<const TemplateFieldRequirements> requirements,
    qz::common::Size tpl_size, std::unique_ptr<TemplateImageIntegratorSession> attributes_session)
    : shot_integrator_params_(params),
      field_requirements_(std::move(requirements)),
      tpl_size_(tpl_size),
      attributes_session_(std::move(attributes_session)) {}

TemplateImageIntegratorSession::~TemplateImageIntegratorSession() = default;

const TemplateFieldRequirements& TemplateImageIntegratorSession::Requirements() const {
  // A session spawned without requirements (a child of an attributes
  // integrator) treats every list as empty.
  static const TemplateFieldRequirements kNone;
  return field_requirements_ ? *field_requirements_ : kNone;
}

void TemplateImageIntegratorSession::ReleaseUnreachableImages() {
  const ShotIntegratorParams& p = shot_integrator_params_;
  // How two samples compare once both are rejected.
  const auto rejected_better = [&p](const TemplateImageSample& a, const TemplateImageSample& b) {
    if (p.use_flare && a.flare != b.flare) return a.flare > b.flare;
    return p.use_focus && a.focus > b.focus;
  };
  // A rejected sample can rank first again only if it beats, in the rejected
  // order, every sample ahead of it: those stay ahead while accepted, and
  // once rejected they keep their order against it (acceptance is only ever
  // lost, and the stable sort keeps ties in place). `leader` is the best of
  // the samples ahead in that order.
  const TemplateImageSample* leader = nullptr;
  for (TemplateImageSample& sample : samples_) {
    // Only a sample pushed after the last replacement can be copied into
    // the result again.
    bool unreachable = sample.sequence <= last_replacement_;
    if (!unreachable && !sample.is_accepted && leader != nullptr) unreachable = !rejected_better(sample, *leader);
    if (unreachable && sample.image.HasPixels()) sample.image = qz::utils::SimpleImage();
    if (leader == nullptr || rejected_better(sample, *leader)) leader = &sample;
  }
}

void TemplateImageIntegratorSession::Reset() { result_ = ImageIntegrationResult(); }

namespace {

bool PhysicalPresent(const qz::fpw::PhysicalFieldMap& fields, const std::string& name,
                     const qz::fpw::PhysicalField** field) {
  const auto found = fields.find(name);
  if (found == fields.end() || found->second.GetOcrField().value.cells.empty()) return false;
  *field = &found->second;
  return true;
}

bool StringPresent(const std::map<std::string, StringField>& fields, const std::string& name) {
  const auto found = fields.find(name);
  return found != fields.end() && !found->second.field.value.cells.empty();
}

bool Terminal(const std::map<std::string, bool>& terminal_fields, const std::string& logical) {
  const auto found = terminal_fields.find(logical);
  return found != terminal_fields.end() && found->second;
}

}  // namespace

void TemplateImageIntegratorSession::PushImage(qz::tplfinder::Template& tpl, const PixImg& image,
                                               real32_t focus_scale, const std::map<std::string, bool>& terminal_fields,
                                               const qz::fpw::PhysicalFieldMap& physical_fields,
                                               const std::map<std::string, StringField>& string_fields,
                                               const std::string& name,
                                               const std::map<std::string, std::string>& options) {
  const ShotIntegratorParams& p = shot_integrator_params_;
  const TemplateFieldRequirements& r = Requirements();
  // 1. The attributes session takes the frame first.
  if (attributes_session_) {
    attributes_session_->PushImage(tpl, image, focus_scale, terminal_fields, physical_fields, string_fields, name,
                                   options);
    for (const auto& [key, value] : attributes_session_->GetResult().attributes) result_.attributes[key] = value;
  }
  // 2. Focus.
  const float focus = p.use_focus ? ComputeFocusScore(image, focus_scale) : 2.0f;
  // 3.-5. Fields.
  PhysicalFieldPointerMap set_a, set_b, set_c;
  std::size_t present_required = 0, present_must = 0, present_strings = 0;
  std::vector<std::string> missing_required, missing_must;
  for (const std::string& field_name : r.required_fields) {
    const qz::fpw::PhysicalField* field = nullptr;
    if (PhysicalPresent(physical_fields, field_name, &field)) {
      set_a[field_name] = field, set_b[field_name] = field;
      ++present_required;
    } else {
      missing_required.push_back(field_name);
    }
  }
  for (const std::string& field_name : r.must_exist_fields) {
    const qz::fpw::PhysicalField* field = nullptr;
    if (PhysicalPresent(physical_fields, field_name, &field)) {
      set_b[field_name] = field;
      ++present_must;
    } else {
      missing_must.push_back(field_name);
    }
  }
  for (const std::string& field_name : r.must_exist_string_fields) {
    if (StringPresent(string_fields, field_name)) ++present_strings;
  }
  const auto logical = [&r](const std::string& physical) {
    const auto found = r.phys2logic.find(physical);
    return found != r.phys2logic.end() ? found->second : physical;
  };
  if (p.use_terminality_index) {
    for (const std::string& field_name : missing_required) present_required += Terminal(terminal_fields, logical(field_name));
    for (const std::string& field_name : missing_must) present_must += Terminal(terminal_fields, logical(field_name));
  }
  std::vector<std::string> found_optional, terminal_optional, found_optional_strings;
  for (const std::string& field_name : r.optional_fields) {
    const qz::fpw::PhysicalField* field = nullptr;
    if (PhysicalPresent(physical_fields, field_name, &field)) {
      set_a[field_name] = field, set_c[field_name] = field;
      found_optional.push_back(field_name);
    } else {
      const auto mapped = r.phys2logic.find(field_name);
      if (mapped != r.phys2logic.end() && Terminal(terminal_fields, mapped->second)) {
        terminal_optional.push_back(field_name);
      }
    }
  }
  for (const std::string& field_name : r.optional_string_fields) {
    if (StringPresent(string_fields, field_name)) found_optional_strings.push_back(field_name);
  }

  // 6.-7. The flare mask: a "flare_" field's image, or computed from the
  // frame at the template's size.
  const PixImg* flare_image = nullptr;
  const PixImg* template_image = &image;
  piximg::ImageGuard template_image_resized, output_mask_image;
  for (const auto& [field_name, field] : physical_fields) {
    if (field_name.find("flare_") == std::string::npos) continue;
    if (!field.GetImage() || !field.GetImage()->IsLeadOverlayAvailable()) {
      throw std::invalid_argument("TemplateImageIntegratorSession: flare field " + field_name + " has no image");
    }
    flare_image = &field.GetImage()->GetLeadOverlayRef();
    break;
  }
  if (flare_image == nullptr && p.use_flare) {
    if (!p.compute_absent_flare) {
      throw std::runtime_error("TemplateImageIntegratorSession failed: wrong input fields, check config for flare field");
    }
    if (image.width != tpl_size_.width || image.height != tpl_size_.height) {
      PIXIMG_CALL(piximg::CloneResizedPrototype(template_image_resized.get(), image, tpl_size_.width, tpl_size_.height));
      const float tw = static_cast<float>(tpl_size_.width), th = static_cast<float>(tpl_size_.height);
      const float w = static_cast<float>(image.width), h = static_cast<float>(image.height);
      const qz::geo::ProjectiveTransformF transform(
          qz::quad2<float>{{0, 0}, {tw - 1, 0}, {tw - 1, th - 1}, {0, th - 1}},
          qz::quad2<float>{{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}});
      // White outside the frame, in every channel.
      const std::vector<std::uint8_t> bg_pixel(static_cast<std::size_t>(std::max(image.channels, 1)), 255);
      const auto option = options.find("enableMultiThreading");
      const bool parallel = option != options.end() && option->second == "true";
      CORE_CALL((qz::utils::ParallelTransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(
          2, template_image_resized.get(), image, reinterpret_cast<const real32_t(*)[3]>(&transform[0][0]),
          bg_pixel.data(), parallel)));
      template_image = &template_image_resized.get();
    }
    PIXIMG_CALL(piximg::CloneDimensionedPrototype(output_mask_image.get(), *template_image, 1));
    PixImg no_mask{};
    if (fsic_utils::BinarizeImage(output_mask_image.get(), *template_image, p.flare_threshold, no_mask) < 0) {
      throw std::runtime_error("TemplateImageIntegrator: failed to extract flare image");
    }
    flare_image = &output_mask_image.get();
  }

  // 8. Scores.
  float flare = 0.0f, confidence = 0.0f;
  if (set_a.empty() && r.required_fields.empty() && r.must_exist_fields.empty() &&
      r.must_exist_string_fields.empty()) {
    flare = 1.0f, confidence = 1.0f;
  } else if (present_required < r.required_fields.size() || present_must < r.must_exist_fields.size() ||
             present_strings < r.must_exist_string_fields.size()) {
    flare = -2.0f, confidence = -1.0f;
    found_optional.clear();
  } else {
    if (p.use_confidence) {
      confidence = std::min(ComputeConfidenceScore(set_a), ComputeConfidenceScore(set_c));
    } else {
      confidence = 2.0f;
      found_optional.clear();
    }
    if (p.use_flare) {
      flare = std::min(ComputeFlareScore(*flare_image, *template_image, set_b),
                       ComputeFlareScore(*flare_image, *template_image, set_c));
    } else {
      flare = 2.0f;
    }
  }

  // 9.-11. The sample, reconciled and ranked.
  TemplateImageSample sample(image, frame_count_, p, found_optional, terminal_optional, found_optional_strings,
                             confidence, focus, flare);
  for (TemplateImageSample& older : samples_) {
    if (!sample.is_accepted) break;
    if (older.is_accepted) TemplateImageSample::ReconcileSamples(sample, older);
  }
  const bool previous_first_accepted = !samples_.empty() && samples_.front().is_accepted;
  if (previous_first_accepted && p.use_last_accepted) {
    samples_.insert(samples_.begin(), std::move(sample));
  } else {
    samples_.push_back(std::move(sample));
    std::stable_sort(samples_.begin(), samples_.end(),
                     [&p](const TemplateImageSample& a, const TemplateImageSample& b) {
                       return TemplateImageSample::IsBetterSample(a, b, p);
                     });
  }

  // 12.-13. The result.
  const TemplateImageSample& first = samples_.front();
  if (frame_count_ != 0 && first.sequence <= last_replacement_) {
    if (first.is_accepted != previous_first_accepted) result_.is_accepted = first.is_accepted;
  } else {
    result_.image = first.image;
    last_replacement_ = frame_count_;
    result_.score = 1.0;
    result_.is_accepted = first.is_accepted;
    result_.attributes["TemplateImage"] = "true";
    char count[16];
    std::snprintf(count, sizeof(count), "%d", frame_count_ + 1);
    result_.attributes["template_image_count"] = count;
    result_.attributes["best_shot"] = result_.is_accepted ? "good" : "bad";
  }
  ReleaseUnreachableImages();
  // 14.
  ++frame_count_;
  result_.weight += 1.0;
  ++result_.count;
}

}  // namespace tolvex_internal
