#include "mrz/formatters/mrz_formatter_new.h"

#include <set>
#include <vector>

namespace qz::ocr {

namespace {

constexpr std::size_t kMinRejectedLength = 4;
const char kRawFieldNames[] = "CorrespondingRawFieldNames";

std::string ReadPrefix(const yajl::Node& settings) {
  const std::string prefix = settings.MaybeChild("fields_prefix").AsString("");
  return prefix.empty() ? prefix : prefix + "_";
}

// The raw field names of the lines: each attribute cut at every comma (empty
// pieces kept), each name once, in byte order, joined by commas.
std::string JoinRawFieldNames(const OcrFieldCollection& fields, const std::vector<std::string>& lines) {
  std::set<std::string> names;
  for (const std::string& line : lines) {
    const auto field = fields.find(line);
    if (field == fields.end()) continue;
    const auto attribute = field->second.attributes.find(kRawFieldNames);
    if (attribute == field->second.attributes.end()) continue;
    const std::string& text = attribute->second;
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = text.find(',', start);
      names.insert(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  std::string joined;
  bool first = true;
  for (const std::string& name : names) {
    if (!first) joined += ',';
    joined += name;
    first = false;
  }
  return joined;
}

}  // namespace

MrzFormatterNew::MrzFormatterNew(const yajl::Node& settings, const arch::FilePath& path)
    : prefix_(ReadPrefix(settings)), setup_(internal::ReadMrzFormatterSetup(settings, path)) {
  for (int n = 1; n <= 3; ++n) {
    lines_.push_back(prefix_ + "mrz_line" + std::to_string(n));
    rotated_lines_.push_back(prefix_ + "rotated_mrz_line" + std::to_string(n));
  }
}

void MrzFormatterNew::Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>&) const {
  const std::string status_name = prefix_ + internal::kMrzStatus;
  if (fields.size() == 1 && fields.count(status_name) == 1) return;
  if (!setup_.integrator) return;

  internal::MrzLineGroup unrotated = internal::CollectMrzLineGroup(setup_, fields, lines_, false);
  const std::string raw_names = JoinRawFieldNames(fields, lines_);
  internal::PadShortFirstLine(unrotated);
  internal::MatchMrzLineGroup(setup_, unrotated);
  internal::MrzLineGroup rotated = internal::CollectMrzLineGroup(setup_, fields, rotated_lines_, false);
  internal::MatchMrzLineGroup(setup_, rotated);

  if (unrotated.best_type.empty() && rotated.best_type.empty()) {
    const bool rejected = internal::CellCount(fields, lines_[0]) > kMinRejectedLength ||
                          internal::CellCount(fields, rotated_lines_[0]) > kMinRejectedLength;
    OcrField status;
    if (rejected) {
      status.value = OcrString("rejected");
      status.attributes["reason"] = internal::kRejectionReason;
    } else {
      status.value = OcrString("skipped_empty");
    }
    fields.clear();
    fields.emplace(status_name, std::move(status));
    return;
  }

  const bool rotated_won =
      !rotated.best_type.empty() && (unrotated.best_type.empty() || rotated.best_score > unrotated.best_score);
  OcrField full_mrz = internal::MakeFullMrzField(rotated_won ? rotated : unrotated);
  full_mrz.attributes["is_rotated"] = rotated_won ? "1" : "0";
  full_mrz.attributes[kRawFieldNames] = raw_names;
  internal::KeepOnlyStatus(fields, status_name);
  fields[prefix_ + internal::kFullMrz] = std::move(full_mrz);
}

std::unique_ptr<Postprocessor> MrzFormatterNew::Create(const yajl::Node& settings,
                                                       const arch::FilePath& path) const {
  return std::make_unique<MrzFormatterNew>(settings, path);
}

}  // namespace qz::ocr
