#pragma once
// What the two MRZ formatters share: their configuration (the MRZ types and
// the attributes integrator) and the matching of one group of line fields.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "mrz/mrz_pattern_store.h"
#include "ocr/field_integration/ocr_field_integrator.h"

namespace qz::ocr::internal {

struct MrzFormatterSetup {
  std::unique_ptr<const MrzPatternStore> store;
  std::set<std::string> types;
  std::unique_ptr<const OcrFieldIntegrator> integrator;  // null: the formatter does nothing
};

// "mrz_types" (an object of type-file paths, or the path of a file whose
// root holds such an object) and the optional "attributes_integrator".
MrzFormatterSetup ReadMrzFormatterSetup(const yajl::Node& settings, const arch::FilePath& path);

// One group of line fields on its way through matching.
struct MrzLineGroup {
  std::vector<OcrString> lines;  // copies of the present lines, trimmed and cut by matching
  std::unique_ptr<OcrFieldIntegratorSession> session;
  std::string best_type;  // empty when nothing fits
  double best_score = 0.0;
};

// Starts a group: a session of the integrator, and the named lines (all of
// them when `all_or_none`, otherwise those present) copied into the group
// and added to the session.
MrzLineGroup CollectMrzLineGroup(const MrzFormatterSetup& setup, const OcrFieldCollection& fields,
                                 const std::vector<std::string>& names, bool all_or_none);

// When the group holds three lines and the first has 9 cells, the first is
// padded with 21 filler cells to 30 (a short first line of a three-line MRZ).
void PadShortFirstLine(MrzLineGroup& group);

// Matches the group against the MRZ types and keeps its best type: the
// highest score, the first name among equals.
void MatchMrzLineGroup(const MrzFormatterSetup& setup, MrzLineGroup& group);

// "full_mrz" of the group: its lines joined, the trail {"formatter",
// "mrz_formatter", 1, 1} and the integrated attributes of its lines.
OcrField MakeFullMrzField(const MrzLineGroup& group);

// Removes every field, keeping only a field of the status name.
void KeepOnlyStatus(OcrFieldCollection& fields, const std::string& status_name);

// The number of cells of a field, or 0 when it is absent.
std::size_t CellCount(const OcrFieldCollection& fields, const std::string& name);

inline constexpr char kFullMrz[] = "full_mrz";
inline constexpr char kMrzStatus[] = "mrz_status";
inline constexpr char kRejectionReason[] = "rejected by MRZ type or wrong found mrz lines length";

}  // namespace qz::ocr::internal
