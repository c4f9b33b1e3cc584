#include "id/engine/field_converters.h"

#include <cstring>
#include <memory>
#include <string>

#include "common/ocr_string.h"
#include "id/engine/engine_images.h"

namespace qz::id {

namespace {

using tolvex_internal::MatchResult;
using tolvex_internal::SegmentationResult;

void CopyAttributes(const std::map<std::string, std::string>& attributes, IdBaseFieldInfo& info) {
  for (const auto& [key, value] : attributes) {
    if (key == kCorrespondingRawFieldNames) continue;
    info.SetAttribute(key.c_str(), value.c_str());
  }
}

IdCheckStatus StatusOf(const std::string& verdict) {
  if (verdict == "passed") return IdCheckStatus_Passed;
  if (verdict == "failed") return IdCheckStatus_Failed;
  return IdCheckStatus_Undefined;
}

common::Quadrangle ToQuadrangle(const MinQuad2d& q) {
  return common::Quadrangle(common::Point(q.a.x, q.a.y), common::Point(q.b.x, q.b.y),
                            common::Point(q.c.x, q.c.y), common::Point(q.d.x, q.d.y));
}

}  // namespace

std::string RecognisedText(const tolvex_internal::StringField& field) {
  return field.GetBestString();
}

IdTextField MakeTextField(const tolvex_internal::StringField& field) {
  IdTextField text(field.name.c_str(), common::OcrString(field.field.value), field.is_accepted,
                   field.confidence);
  CopyAttributes(field.field.attributes, text.GetMutableBaseFieldInfo());
  return text;
}

IdCheckField MakeCheckFieldFromText(const tolvex_internal::StringField& field) {
  IdCheckField check(field.name.c_str(), IdCheckStatus_Undefined, field.is_accepted,
                     field.confidence);
  check.SetValue(StatusOf(RecognisedText(field)));
  CopyAttributes(field.field.attributes, check.GetMutableBaseFieldInfo());
  return check;
}

IdCheckField MakeCheckField(const tolvex_internal::ForensicCheckField& field) {
  IdCheckField check(field.name.c_str(), IdCheckStatus_Undefined, field.is_accepted,
                     field.confidence);
  check.SetValue(StatusOf(field.value));
  CopyAttributes(field.attributes, check.GetMutableBaseFieldInfo());
  return check;
}

IdImageField MakeImageField(const qz::ocr::ImageField& field) {
  const std::unique_ptr<common::Image> image = NewImageFromPixels(field.image.Get());
  IdImageField result(field.name.c_str(), *image, field.is_accepted, field.confidence);
  // Unlike text fields, image fields keep every attribute.
  for (const auto& [key, value] : field.attributes) {
    result.GetMutableBaseFieldInfo().SetAttribute(key.c_str(), value.c_str());
  }
  return result;
}

IdAnimatedField MakeAnimatedField(const tolvex_internal::AnimatedField& field) {
  IdAnimatedField result(field.name.c_str(), field.is_accepted, field.is_terminal ? 1.0 : 0.0);
  for (const qz::utils::SimpleImage& frame : field.images) {
    const std::unique_ptr<common::Image> image = NewImageFromPixels(frame.Get());
    result.AppendFrame(*image);
  }
  return result;
}

std::vector<IdTemplateDetectionResult> ConvertTemplateDetectionResults(
    const std::vector<MatchResult>& matches) {
  std::vector<IdTemplateDetectionResult> results;
  results.reserve(matches.size());
  for (const MatchResult& match : matches) {
    IdTemplateDetectionResult detection(match.name.c_str(), ToQuadrangle(match.quadrangle),
                                        match.accepted,
                                        common::Size(match.size.width, match.size.height),
                                        match.score);
    for (const auto& [key, value] : match.attributes) {
      // The presenter's face is not part of the public result.
      if (key == "document_presenter_face_descriptor" || key == "document_presenter_face_quad") {
        continue;
      }
      detection.SetAttribute(key.c_str(), value.c_str());
    }
    results.push_back(std::move(detection));
  }
  return results;
}

std::vector<IdTemplateSegmentationResult> ConvertTemplateSegmentationResults(
    const tolvex_internal::SegmentationResults& segmentations) {
  std::vector<IdTemplateSegmentationResult> results;
  results.reserve(segmentations.size());
  for (const SegmentationResult& segmentation : segmentations) {
    IdTemplateSegmentationResult result(segmentation.has_fields,
                                        segmentation.has_fields ? 1.0 : 0.0);
    for (const auto& [name, quadrangle] : segmentation.image_quadrangles) {
      const auto second = segmentation.template_quadrangles.find(name);
      if (second == segmentation.template_quadrangles.end()) continue;
      result.SetRawFieldQuadrangles(name.c_str(), ToQuadrangle(quadrangle),
                                    ToQuadrangle(second->second));
    }
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace qz::id
