#include "mrz/internal/formatting.h"

#include "common/json_document.h"
#include "mrz/mrz_lines.h"
#include "mrz/mrz_type_matching.h"

namespace qz::ocr::internal {

namespace {

constexpr std::size_t kShortFirstLine = 9;
constexpr std::size_t kThreeLineLength = 30;

}  // namespace

MrzFormatterSetup ReadMrzFormatterSetup(const yajl::Node& settings, const arch::FilePath& path) {
  const yajl::Node types_entry = settings.Child("mrz_types");
  yajl::Document types_document;
  yajl::Node types = types_entry;
  if (types_entry.IsString()) {
    types_document = yajl::LoadDocument(path / types_entry.AsString());
    types = yajl::Node(types_document).Child("mrz_types");
  }
  // Each type file is read once: its patterns for matching, its layout and
  // legend checked as the types' other users read them.
  const std::vector<MrzTypeFile> files = ReadMrzTypeFiles(types, path, true);
  MrzFormatterSetup setup;
  setup.store = std::make_unique<const MrzPatternStore>(files);
  if (settings.HasChild("attributes_integrator")) {
    setup.integrator = OcrFieldIntegrator::CreateFromEntry(settings.Child("attributes_integrator"), path);
  }
  for (const MrzTypeFile& file : files) setup.types.insert(file.type);
  return setup;
}

MrzLineGroup CollectMrzLineGroup(const MrzFormatterSetup& setup, const OcrFieldCollection& fields,
                                 const std::vector<std::string>& names, bool all_or_none) {
  MrzLineGroup group;
  group.session = setup.integrator->CreateSession({}, {});
  std::vector<const OcrField*> present;
  for (const std::string& name : names) {
    const auto found = fields.find(name);
    if (found != fields.end()) {
      present.push_back(&found->second);
    } else if (all_or_none) {
      return group;
    }
  }
  for (const OcrField* field : present) {
    group.lines.push_back(field->value);
    group.session->AddField(*field, {}, "");
  }
  return group;
}

void PadShortFirstLine(MrzLineGroup& group) {
  if (group.lines.size() != 3 || group.lines[0].cells.size() != kShortFirstLine) return;
  group.lines[0].cells.insert(group.lines[0].cells.end(), kThreeLineLength - kShortFirstLine, MakeMrzFillerCell());
}

void MatchMrzLineGroup(const MrzFormatterSetup& setup, MrzLineGroup& group) {
  const std::map<std::string, double> scores = MatchMrzPatterns(group.lines, *setup.store, setup.types);
  for (const auto& [type, score] : scores) {
    if (group.best_type.empty() || score > group.best_score) {
      group.best_type = type;
      group.best_score = score;
    }
  }
}

OcrField MakeFullMrzField(const MrzLineGroup& group) {
  OcrString value;
  for (const OcrString& line : group.lines) value.cells.insert(value.cells.end(), line.cells.begin(), line.cells.end());
  return OcrField(std::move(value), ConfidenceInfo({ConfidenceEntry("formatter", "mrz_formatter", 1.0f, 1.0f)}),
                  group.session->GetResult().field.attributes, true, false);
}

void KeepOnlyStatus(OcrFieldCollection& fields, const std::string& status_name) {
  const auto status = fields.find(status_name);
  if (status == fields.end()) {
    fields.clear();
    return;
  }
  OcrField kept = std::move(status->second);
  fields.clear();
  fields.emplace(status_name, std::move(kept));
}

std::size_t CellCount(const OcrFieldCollection& fields, const std::string& name) {
  const auto found = fields.find(name);
  return found == fields.end() ? 0 : found->second.value.cells.size();
}

}  // namespace qz::ocr::internal
