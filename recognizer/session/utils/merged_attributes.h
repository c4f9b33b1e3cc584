#pragma once
// The attributes of an aggregated check field, merged from its constituent
// check fields: an attribute on which all constituents agree is taken as it
// is; differing reasons become the reason "constituent fields are undefined"
// and a "reason_verbose" list of all of them (joined by "; ", in byte-wise
// order); differing values of any other attribute are an error. The DPI
// check field "check_1000000010001" and the attributes
// "CorrespondingRawFieldNames", "checked_zones" and "focus_zones" never take
// part (rectangle attributes merge through ParseRectsAttribute).
//
// A key holding "_verbose" is a list: its base name is the key up to the
// first "_verbose", and each of its pieces counts as a value of the base.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/ocr_records.h"

namespace tolvex_internal::utils {

// Collects into `merged` the attributes of the fields (in name order) whose
// names are listed (all when the list is empty), restricted to the listed
// base names (all when empty). Two or more values for a base other than
// "reason" are std::runtime_error "creating \"***_verbose\" attribute
// supported only for \"reason\""; what earlier bases wrote stays.
void MergeConstituentAttributes(std::map<std::string, std::string>& merged, const qz::ocr::OcrFieldCollection& fields,
                                const std::vector<std::string>& field_names,
                                const std::vector<std::string>& attribute_names);
// Writes the merged attributes onto the aggregated field, replacing its own;
// "reason" and "reason_verbose" only when the field's best text is
// "undefined" (a verdict that stands needs no borrowed reason). A cell
// without variants fails, once a reason key is met, with the best text's
// std::out_of_range; attributes written before stay written.
void AssignMergedAttributes(qz::ocr::OcrField& field, const std::map<std::string, std::string>& merged);
// Inserts the pieces of the text split at every "; ", empty pieces included
// ("a; " gives "a" and ""); a text without separator gives itself.
void SplitToSet(std::set<std::string>& pieces, const std::string& text);

}  // namespace tolvex_internal::utils
