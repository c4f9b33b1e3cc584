#pragma once
// When a multi-frame reader's integrated fields are final: groups of field
// names, and a collection is terminal when every name of at least one group
// is a field marked terminal. Configured by an array of names (one group) or
// an array of arrays of names; a default index has no groups and is never
// terminal.

#include <set>
#include <string>
#include <vector>

#include "common/json_node.h"
#include "common/ocr_records.h"

namespace qz::ocr {

class TerminalityIndex {
 public:
  TerminalityIndex() = default;
  // std::runtime_error "Failed to configure TerminalityIndex. Node should be
  // array of string or array of array of string" for other shapes; an inner
  // element that is not an array, or not a string, fails with the node's
  // "non-array nodes cannot fill vectors" or "trash in array". An empty first
  // inner array leaves the index without groups.
  explicit TerminalityIndex(const yajl::Node& node);
  virtual ~TerminalityIndex();
  TerminalityIndex(const TerminalityIndex&) = default;
  TerminalityIndex& operator=(const TerminalityIndex&) = default;

  bool IsTerminal(const OcrFieldCollection& fields) const;

 private:
  std::vector<std::set<std::string>> groups_;
};

}  // namespace qz::ocr
