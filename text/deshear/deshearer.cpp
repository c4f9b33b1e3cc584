#include "text/deshearer.h"

#include <cmath>
#include <stdexcept>

namespace qz::ocr {

Deshearer::Deshearer(std::shared_ptr<DeshearerEngine> engine, const std::vector<std::string>& group_names,
                     const std::vector<std::size_t>& min_fields_counts) {
  if (group_names.size() != min_fields_counts.size())
    throw std::runtime_error("Inconsistent deshearer groups arguments");
  engine_ = std::move(engine);
  for (std::size_t i = 0; i < group_names.size(); ++i) {
    Group& group = groups_[group_names[i]];
    group.results.clear();
    // Counts travel as sizes; a count the caller took from a signed setting
    // comes back as it was.
    group.min_fields_count = static_cast<std::int32_t>(min_fields_counts[i]);
  }
}

void Deshearer::CheckGroup(const std::string& group) const {
  if (groups_.count(group) == 0) throw std::runtime_error("Group '" + group + "' not found!");
}

DeshearerResult Deshearer::Process(const std::string& group, const std::string& field, const PixImg& image,
                                   bool enable_multithreading) {
  CheckGroup(group);
  if (engine_ == nullptr) throw std::runtime_error("Deshearer: no deshearer engine");
  DeshearerResult& entry = groups_.at(group).results.emplace(field, DeshearerResult{}).first->second;
  const DeshearerResult result = engine_->Process(image, enable_multithreading);
  entry = result;
  return result;
}

std::pair<bool, DeshearerResult> Deshearer::GetGroupAngle(const std::string& group) const {
  CheckGroup(group);
  const Group& entry = groups_.at(group);
  std::int64_t count = 0;
  float sum = 0.0f;
  for (const auto& [field, result] : entry.results) {
    if (std::fabs(std::atan(result.shear)) >= kMinAngle) {
      ++count;
      sum += result.shear;
    }
  }
  if (count == 0 || count < entry.min_fields_count) return {false, DeshearerResult{0.0f, 0.0f}};
  return {true, DeshearerResult{sum / static_cast<float>(count), 0.5f}};
}

}  // namespace qz::ocr
