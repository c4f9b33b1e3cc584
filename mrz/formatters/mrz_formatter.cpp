#include "mrz/formatters/mrz_formatter.h"

#include <vector>

namespace qz::ocr {

namespace {

const std::vector<std::string> kTwoLines = {"mrz2_line1", "mrz2_line2"};
const std::vector<std::string> kTwoLinesRotated = {"rotated_mrz2_line1", "rotated_mrz2_line2"};
const std::vector<std::string> kThreeLines = {"mrz3_line1", "mrz3_line2", "mrz3_line3"};
const std::vector<std::string> kThreeLinesRotated = {"rotated_mrz3_line1", "rotated_mrz3_line2",
                                                     "rotated_mrz3_line3"};
constexpr std::size_t kMinRejectedLength = 4;

}  // namespace

MrzFormatter::MrzFormatter(const yajl::Node& settings, const arch::FilePath& path)
    : setup_(internal::ReadMrzFormatterSetup(settings, path)) {}

void MrzFormatter::Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>&) const {
  if (fields.size() == 1 && fields.count(internal::kMrzStatus) == 1) return;
  if (!setup_.integrator) return;

  internal::MrzLineGroup two = internal::CollectMrzLineGroup(setup_, fields, kTwoLines, true);
  internal::MrzLineGroup two_rotated = internal::CollectMrzLineGroup(setup_, fields, kTwoLinesRotated, true);
  internal::MrzLineGroup three = internal::CollectMrzLineGroup(setup_, fields, kThreeLines, true);
  internal::PadShortFirstLine(three);
  internal::MrzLineGroup three_rotated = internal::CollectMrzLineGroup(setup_, fields, kThreeLinesRotated, true);
  for (internal::MrzLineGroup* group : {&two, &two_rotated, &three, &three_rotated}) {
    internal::MatchMrzLineGroup(setup_, *group);
  }

  if (two.best_type.empty() && two_rotated.best_type.empty() && three.best_type.empty() &&
      three_rotated.best_type.empty()) {
    bool rejected = false;
    for (const char* name : {"mrz2_line1", "mrz3_line1", "rotated_mrz2_line1", "rotated_mrz3_line1"}) {
      if (internal::CellCount(fields, name) > kMinRejectedLength) rejected = true;
    }
    OcrField status;
    if (rejected) {
      status.attributes["reason"] = internal::kRejectionReason;
    } else {
      status.value = OcrString("skipped_empty");
    }
    fields.clear();
    fields.emplace(internal::kMrzStatus, std::move(status));
    return;
  }

  const internal::MrzLineGroup& two_choice = two_rotated.best_score > two.best_score ? two_rotated : two;
  const internal::MrzLineGroup& three_choice = three_rotated.best_score > three.best_score ? three_rotated : three;
  const internal::MrzLineGroup& winner = three_choice.best_score >= two_choice.best_score ? three_choice : two_choice;
  OcrField full_mrz = internal::MakeFullMrzField(winner);
  internal::KeepOnlyStatus(fields, internal::kMrzStatus);
  fields[internal::kFullMrz] = std::move(full_mrz);
}

std::unique_ptr<Postprocessor> MrzFormatter::Create(const yajl::Node& settings, const arch::FilePath& path) const {
  return std::make_unique<MrzFormatter>(settings, path);
}

}  // namespace qz::ocr
