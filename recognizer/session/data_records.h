#pragma once
// Data records: a document's data given to a recognizer session instead of
// a frame (the fields read from its chip, say), as a JSON object
//   {"doc_type": "<document type>",
//    "physical_fields": {"<field>": {"value": "<text>", "type": "String"},
//                        "<field>": {"value": "<Base64 image file>", "type": "Image"}}}
// and a finished template-finder result given as the session option
// "s2p_tplfinder_result":
//   {"tplfinder_result_variants": [[{"confirmed": b, "should_be_rejected": b,
//     "type": {"str": s, "score": x, "size": {"width": i, "height": i}},
//     "attributes": {"k": "v", ...},
//     "quad": {"score": x, "quad": {"a": {"x": x, "y": y}, "b": ..., "c": ..., "d": ...}}}]]}
// Every missing member and every value of the wrong type is the node
// reader's error ("node not an int" for a width written 1250.0).

#include <map>
#include <set>
#include <string>

#include "common/json_node.h"
#include "fpw/physical_field.h"
#include "tplfinder/tplfinder_result.h"

namespace tolvex_internal {

// One variant holding the record's template "<doc_type>:rfid": size 1 x 1,
// both scores 1.0, unit-square quadrangle, confirmed, attribute "DPI" "256".
qz::tplfinder::TplFinderResult TplFinderResultFromData(const qz::yajl::Node& record);

// The record's "physical_fields" as fields of every template of the first
// variant: a "String" value as a field of kind 3, an "Image" value (Base64 of
// a PNG, JPEG, TIFF or JPEG 2000 file, at most 25000 pixels each way) as a
// field of kind 1 holding the decoded image; any other type is ignored, and
// so is a field the template does not request (`requested`, by template
// name) or that the document has settled (`settled`). Every field gets the
// integer unit square and a 1 x 1 image container. An image that cannot be
// loaded (empty, damaged, too large, out of memory) is std::runtime_error
// "Call of [piximgio::AllocAndLoad(image_field, mem_stream, 0)] ...".
void PhysicalFieldsFromData(const qz::yajl::Node& record, const qz::tplfinder::TplFinderResult& result,
                            const std::map<std::string, std::set<std::string>>& requested,
                            const std::set<std::string>& settled,
                            std::map<std::string, qz::fpw::PhysicalFieldMap>& fields);

// The result of the option "s2p_tplfinder_result" from its parsed root.
qz::tplfinder::TplFinderResult TplFinderResultFromJson(const qz::yajl::Node& root);

}  // namespace tolvex_internal
