#pragma once
// Postprocessor slots: one step of the postprocessing of a document or a
// template. A slot names one component (a field postprocessor, or for image
// slots an image postprocessor), the fields it reads (or the tables whose
// cells it reads), the fields it writes and whether it may run with inputs
// missing. Slot lists keep their slots in configuration order; they run in
// levels of their field dependencies (BuildSlotLevels).
//
// A slot node is an object, or a string naming a JSON file (relative to the
// base) whose root is the slot:
//   "postprocessor"           the component: a file name (relative to the
//                             base; loaded through the bundle's component
//                             cache, at once or on first use as the bundle
//                             prefers) or an inline configuration object
//   "formatter"               the same, read only without "postprocessor"
//   "allow_incomplete_inputs" boolean, false
//   "input_table_fields"      [{"table_name", "cols", "rows",
//                             "ignore_first_row", "ignore_last_row",
//                             "only_name_row", "only_last_row"}, ...]; when
//                             present "input_fields" is not read
//   "input_fields"            array of names (required without tables)
//   "output_fields"           array of names; the inputs when absent
// A slot list node is an array (or an object, taken as its member values)
// whose elements are slot objects, arrays of slot nodes, or names of JSON
// files holding either; names inside a file are relative to its directory.
//
// Errors: std::runtime_error "CommonPostprocessorSlot configuration: neither
// formatter nor postprocessor node found"; std::runtime_error
// "CommonPostprocessorSlot configuration: component node must be a file name
// or an object" for a component of another JSON type (refused here rather
// than at the first frame); std::invalid_argument "Argument mode should be
// allowed or missed." and "Type <name> is not allowed to be a
// FieldsPostprocessor."; the JSON nodes', files' and factories' errors.

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "arch/lazy_object.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "ocr/image_postprocessor.h"
#include "ocr/postprocessor.h"

namespace qz::ocr {
// The debug trace of a postprocessing run; only debug builds fill one, so the
// stage takes it by pointer and accepts null.
class PostprocessingTrace;
}  // namespace qz::ocr

namespace tolvex_internal {

// The rows, columns and row filters a slot takes from one input table.
struct InputTableField {
  std::set<int> col_indices;
  std::set<std::string> col_names;
  std::set<int> row_indices;
  bool ignore_first_row = false;
  bool ignore_last_row = false;
  bool only_name_row = false;
  bool only_last_row = false;
  bool has_rows = false;
  bool has_cols = false;
};

// T is qz::ocr::Postprocessor or qz::ocr::ImagePostprocessor.
template <typename T>
class CommonPostprocessorSlot {
 public:
  CommonPostprocessorSlot(const qz::yajl::Node& node, const qz::arch::FilePath& base);
  CommonPostprocessorSlot(const CommonPostprocessorSlot&) = delete;
  CommonPostprocessorSlot& operator=(const CommonPostprocessorSlot&) = delete;

  // The inline component, else the file's (loaded on the first call; the
  // loader's errors pass on and a later call tries again).
  std::shared_ptr<T> GetComponent() const { return component ? component : lazy_component.Get(); }

  // The declared type names: one, or one per element of a "multisequence"
  // chain ("undefined" for a chain file without "type").
  std::vector<std::string> types;
  std::vector<std::string> input_fields;
  std::vector<std::string> output_fields;
  bool allow_incomplete_inputs = false;
  std::map<std::string, InputTableField> input_tables;
  bool has_input_table_fields = false;
  // The holder loads on first use, so it changes inside const sessions; it
  // locks on its own.
  mutable qz::arch::LazyComponent<T> lazy_component;
  std::shared_ptr<T> component;
};

template <typename T>
using PostprocessorSlots = std::vector<std::unique_ptr<CommonPostprocessorSlot<T>>>;

template <typename T>
struct PostprocessorSlotList {
  // "properties" or "fields" once read; empty before.
  std::string mode;
  // The types a slot may declare in mode "fields".
  std::vector<std::string> fields_postprocessor_types{"reverser", "replacer", "symbols_near_digits_replacer",
                                                      "clutter_remover"};
  PostprocessorSlots<T> slots;
};

// Replaces the list's slots by those of the node. An empty mode is
// "properties"; in mode "fields" every declared type must be one of
// fields_postprocessor_types. A failure leaves the slots read before it.
template <typename T>
void ReadPostprocessorSlots(PostprocessorSlotList<T>& list, const qz::arch::FilePath& base,
                            const qz::yajl::Node& node, const std::string& mode);

// Appends the slots of one list element (a slot object, an array of slot
// nodes, or the name of a file holding either) read against the base.
template <typename T>
void AppendSlotsOfElement(PostprocessorSlots<T>& slots, const qz::yajl::Node& element,
                          const qz::arch::FilePath& base);

// The order in which a list's slots run: levels of slot indices, each in
// increasing order. A slot comes after every earlier-configured slot that
// writes or reads one of its inputs; a slot whose only input is "__all__"
// comes after every earlier slot and before every later slot with inputs.
using SlotLevels = std::vector<std::vector<unsigned>>;
template <typename T>
void BuildSlotLevels(const PostprocessorSlots<T>& slots, SlotLevels& levels);

// Runs one formatter slot over the fields: its inputs (all fields for the
// single input "__all__") go to its postprocessor, its outputs come back and
// their names join `allowed`; an output that was an input and that the
// postprocessor removed is erased. A slot with a missing input is skipped
// unless it allows incomplete inputs. On an error nothing has changed.
void RunFormatterSlot(const PostprocessorSlotList<qz::ocr::Postprocessor>& list, qz::ocr::OcrFieldCollection& fields,
                      unsigned slot_index, const std::map<std::string, std::string>& options,
                      std::set<std::string>& allowed, qz::ocr::PostprocessingTrace* trace);

// The name of a slot's single input that stands for every field.
inline constexpr char kAllFieldsInput[] = "__all__";

extern template class CommonPostprocessorSlot<qz::ocr::Postprocessor>;
extern template class CommonPostprocessorSlot<qz::ocr::ImagePostprocessor>;

}  // namespace tolvex_internal
