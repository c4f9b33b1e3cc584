#pragma once
// The validation of the forensic check fields a frame reports against the
// check attribute file of the bundle (the forensics section's "attributes";
// in memory the forensic check table): check field name -> attribute name ->
// allowed values, "__dynamic__" allowing any value.
//
// For each check field, in name order: the table must register it; a field
// whose verdict is "undefined" must carry "reason" (the image-resolution
// check "check_1000000010001" excepted); and each attribute, in name order,
// passes the first rule that applies:
//   "CorrespondingRawFieldNames"      always
//   "checked_zones", "focus_zones"    only with "enableForensicZones" "true"
//   a name containing "_verbose"      only beside its base attribute (the
//                                     name before the first "_verbose")
//   any other name                    registered for the field, with the value
//                                     among its allowed values
// Comparisons are exact. The first violation is std::runtime_error; the
// messages name the file ":/data/forensics/check_attributes.json".

#include <map>
#include <string>

#include "id/engine/persistent_session_settings_impl.h"
#include "id/recognition_result.h"
#include "recognizer/session/frame_preparation.h"

namespace tolvex_internal {

void ValidateForensicFields(const std::map<std::string, ForensicCheckField>& fields, const SessionOptions& options,
                            const qz::id::ForensicCheckTable& registry);

}  // namespace tolvex_internal
