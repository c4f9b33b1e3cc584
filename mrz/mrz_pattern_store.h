#pragma once
// MRZ type files and the pattern store.
//
// An MRZ type file is a JSON object of the bundle describing one MRZ type:
//   "__type__"       the type name (such as "mrz.mrp");
//   "pattern"        one line pattern per MRZ line, first line first: literal
//                    characters and the character classes of type matching
//                    (mrz/mrz_type_matching.h);
//   "layout"         one line template per line (mrz/mrz_lines.h);
//   "layout_legend"  template character -> field name.
// The pattern store is the table of line patterns per type name that type
// matching scores recognised lines against; it is loaded once and then only
// read, so one store serves every thread.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "mrz/mrz_lines.h"

namespace qz::ocr {

// Type matching tries up to three placements per line and every combination
// of them: a type may have at most this many combinations (3^12), so that no
// type file can make matching run without end.
inline constexpr std::size_t kMaxMrzPatternCombinations = 531441;

// The number of combinations of `lines` lines with `starts` placements each,
// or 0 when it would exceed kMaxMrzPatternCombinations.
std::size_t CountMrzPatternCombinations(std::size_t lines, std::size_t starts);

struct MrzTypeFile {
  std::string type;
  std::vector<std::wstring> patterns;
  MrzLayout layout;    // filled only when asked for
  MrzLegend legend;    // filled only when asked for
};

// Reads the type file at `file`. "__type__" and "pattern" are always read;
// "layout" and "layout_legend" only `with_layout`. Errors: those of the
// loader, the JSON nodes and the UTF-8 conversion, and std::runtime_error
// "MRZ type file <path>: ..." for a "pattern" without lines (or with more
// lines than matching can combine) and a "layout_legend" member name that is
// not one character.
MrzTypeFile ReadMrzTypeFile(const arch::FilePath& file, bool with_layout);
// The same from the file's root node; `file` names it in errors.
MrzTypeFile ReadMrzTypeFile(const yajl::Node& root, const std::string& file, bool with_layout);

// The type files of an "mrz_types" node: its member values are paths
// relative to `base` (":/" from the bundle root), read in the node's member
// order.
std::vector<MrzTypeFile> ReadMrzTypeFiles(const yajl::Node& types, const arch::FilePath& base, bool with_layout);

class MrzPatternStore {
 public:
  MrzPatternStore() = default;
  // From an "mrz_types" node; a later file with the same "__type__" replaces
  // the earlier patterns. Errors as ReadMrzTypeFile.
  MrzPatternStore(const yajl::Node& types, const arch::FilePath& base);
  // From type files already read, in the same way.
  explicit MrzPatternStore(const std::vector<MrzTypeFile>& files);

  // Type name -> line patterns, first line first.
  std::map<std::string, std::vector<std::wstring>> patterns;
};

}  // namespace qz::ocr
