#include "ocr/field_integration/terminality_index.h"

#include <algorithm>
#include <stdexcept>

namespace qz::ocr {

namespace {

[[noreturn]] void ThrowShape() {
  throw std::runtime_error(
      "Failed to configure TerminalityIndex. Node should be array of string or array of array of string");
}

std::set<std::string> Group(const yajl::Node& node) {
  std::vector<std::string> names;
  node.ToVector(names);
  return std::set<std::string>(names.begin(), names.end());
}

}  // namespace

TerminalityIndex::TerminalityIndex(const yajl::Node& node) {
  if (!node.IsArray()) ThrowShape();
  const std::size_t length = node.Length();
  if (length == 0) return;
  const yajl::Node first = node.At(0);
  if (first.IsString()) {
    groups_.push_back(Group(node));
    return;
  }
  if (!first.IsArray()) ThrowShape();
  if (first.Length() == 0) return;
  if (!first.At(0).IsString()) ThrowShape();
  for (std::size_t i = 0; i < length; ++i) groups_.push_back(Group(node.At(i)));
}

TerminalityIndex::~TerminalityIndex() = default;

bool TerminalityIndex::IsTerminal(const OcrFieldCollection& fields) const {
  std::set<std::string> terminal;
  for (const auto& [name, field] : fields) {
    if (field.is_terminal) terminal.insert(terminal.end(), name);
  }
  return std::any_of(groups_.begin(), groups_.end(), [&](const std::set<std::string>& group) {
    return std::includes(terminal.begin(), terminal.end(), group.begin(), group.end());
  });
}

}  // namespace qz::ocr
