#pragma once
// A group run: all slots of one slot list over a document's field records,
// in the levels of BuildSlotLevels, one slot after another. Each slot works
// on a private collection of its present inputs (plus its "<output>_cached"
// entries), runs only when all inputs are present (or it allows incomplete
// inputs) and, with a non-empty required set, when one of its outputs is
// required; its outputs (and its removals of inputs) come back into the
// group's collection. The caller's maps are written only when every slot has
// run: a slot that throws leaves them exactly as they were.
//
// Cache entries: a component may keep a value for output o under the name
// o + "_cached"; such entries travel in the cache map, never among the
// fields, and live as long as the caller keeps that map.
//
// Terminal flags: an output is terminal only when every input taken from the
// fields is terminal (a slot without such inputs gives terminal outputs).
//
// Zone merging: with the option "enableForensicZones" "true", an output
// without "checked_zones" (and whose best text is neither "undefined" nor
// "skipped") takes the merge of its inputs' "checked_zones".

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/image_field.h"
#include "id/recognition_result.h"
#include "ocr/image_postprocessor.h"
#include "ocr/postprocessor.h"
#include "recognizer/documents/objects/document_template.h"
#include "recognizer/postprocessing/postprocessor_slots.h"

namespace tolvex_internal {

using StringFieldMap = std::map<std::string, StringField>;

// `session_options` decide the zone merging; `options` go to every component.
template <typename T>
void RunPostprocessorSlots(const std::map<std::string, std::string>& session_options,
                           const PostprocessorSlotList<T>& list, const std::map<std::string, std::string>& options,
                           qz::ocr::PostprocessingTrace* trace, StringFieldMap& fields,
                           std::map<std::string, qz::ocr::ImageField>& images,
                           const std::set<std::string>& required_fields, StringFieldMap& cache);

// The "checked_zones" texts merged zone by zone (a rectangle equal to one
// kept for the same zone is dropped); "" when no rectangle remains. A
// rectangle of other than four integers is std::invalid_argument "Invalid
// rect size", found as it is read.
std::string MergeCheckedZones(const std::vector<std::string>& texts);

// Rewrites the rectangles of the attribute (JSON {zone: {"rects": [...]}})
// from template size to each zone's template pixel size ("size_px"). A
// zone's template is its name less a trailing "_ir", "_uv" or "_ovd" (any
// other name, short ones included, is the template name itself), looked up
// with `templates` (std::out_of_range "map::at" for one the group lacks).
// Errors: std::runtime_error "Incorrect rectangle format in attributes for
// \"<field>\"." for a rectangle of other than four integers; std::runtime_error
// naming field and template for a size that is not positive or a scaled
// value outside the 32-bit range; the JSON reader's errors. The field is
// unchanged on every error.
using TemplateLookup = std::function<const DocumentTemplate&(const std::string&)>;
void RescaleZoneRects(const TemplateLookup& templates, qz::ocr::OcrField& field, const std::string& field_name,
                      const std::string& attribute);

}  // namespace tolvex_internal
