#pragma once
// The converters from the recognizer's internal records to the public field
// and template-result classes, shared by the document session's result
// conversion and its reporter adapter. A converter stores nothing itself;
// every error of a constructor, of the OCR string or of an image copy reaches
// the caller.

#include <vector>

#include "id/id_fields.h"
#include "id/id_template_results.h"
#include "id/recognition_result.h"

namespace qz::id {

// The attribute of a text field that names the raw fields behind it; it is
// not copied into public fields.
inline constexpr const char* kCorrespondingRawFieldNames = "CorrespondingRawFieldNames";

IdTextField MakeTextField(const tolvex_internal::StringField& field);
// "passed" -> passed, "failed" -> failed, any other recognised text undefined.
IdCheckField MakeCheckFieldFromText(const tolvex_internal::StringField& field);
IdCheckField MakeCheckField(const tolvex_internal::ForensicCheckField& field);
IdImageField MakeImageField(const qz::ocr::ImageField& field);
// Confidence 1.0 when the terminal flag is set, else 0.0; no attributes.
IdAnimatedField MakeAnimatedField(const tolvex_internal::AnimatedField& field);
// Without the attributes "document_presenter_face_descriptor" and
// "document_presenter_face_quad".
std::vector<IdTemplateDetectionResult> ConvertTemplateDetectionResults(
    const std::vector<tolvex_internal::MatchResult>& matches);
// Confidence 1.0 when accepted, else 0.0; only raw fields present in both
// quadrangle maps.
std::vector<IdTemplateSegmentationResult> ConvertTemplateSegmentationResults(
    const tolvex_internal::SegmentationResults& segmentations);

// The recognised text of a field: the best variant of every cell, as UTF-8.
std::string RecognisedText(const tolvex_internal::StringField& field);

}  // namespace qz::id
