#pragma once
// The MRZ language model: what the engine knows about the MRZ types of the
// documents it reads, all of it from the bundle. Per type it holds the line
// patterns that tell which type a set of recognised lines is, the layout and
// legend that cut the lines into named fields and put them together again,
// the postprocessing steps to run on the fields, and the document-type text.
//
// Model file: a JSON object whose "mrz_types" member maps labels to type-file
// paths, relative to the model file's directory (":/" from the bundle root);
// the files are read in the member order of the text, and a later file of
// the same type replaces an earlier one. Type file (mrz/mrz_pattern_store.h
// for "__type__", "pattern", "layout" and "layout_legend"; here a legend key
// counts by its first character, a later key of the same first character
// replacing an earlier one):
//   "postprocessing"  [{"field": name or [names] ("*": the whole
//                     collection), "postprocessor": path of a postprocessor
//                     file, relative to the model file's directory}, ...]
//   "doc_type"        the document-type text.
// Every member is required.
//
// The model is a bundle component: FilePath::GetComponent<MrzLanguageModel>
// loads it once per path and shares it read-only. Step postprocessors are
// loaded with the model, or on first use when the bundle prefers lazy
// loading; a step that leads back to the model is refused by the component
// cache's cycle guard. After loading the model only reads, so any number of
// threads may use it at once.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "arch/lazy_object.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "mrz/mrz_lines.h"
#include "mrz/mrz_pattern_store.h"
#include "ocr/postprocessor.h"

namespace qz::ocr {

// One postprocessing step of a type: a postprocessor run on named fields.
struct MrzPostprocessingStep {
  std::vector<std::string> fields;  // the single name "*": the whole collection
  // Loaded with the model unless the bundle loads lazily; the first Get then
  // loads it (and reports its load error).
  mutable arch::LazyComponent<Postprocessor> postprocessor;
};

struct MrzTypeMatch {
  std::string type;  // empty when no type fits
  float probability = 0.0f;
};

class MrzLanguageModel {
 public:
  using Steps = std::vector<std::unique_ptr<const MrzPostprocessingStep>>;

  // Loads the model file at `file`. Errors of the loader, the JSON nodes and
  // the step postprocessors (when loaded at once) pass through.
  static std::unique_ptr<MrzLanguageModel> Create(const arch::FilePath& file);
  // From the model file's root and its directory.
  MrzLanguageModel(const yajl::Node& root, const arch::FilePath& directory);

  // The type whose line patterns fit the lines best (the first by name among
  // equals), with e^(log score) as its probability, or {"", 0} when no type
  // has as many lines as given with a first line of the given length, or the
  // best log score is -500 or lower. The type "mrz.rus.passport" cannot win
  // for a first line beginning "PRRUS" whose second line does not read "RUS"
  // at cells 10 to 12. A later line shorter than its pattern is
  // std::out_of_range.
  MrzTypeMatch DetectMrzType(const std::vector<OcrString>& lines) const;
  // Replaces the collection by the fields cut out of the lines by the type's
  // layout (DecomposeMrzLines). A type without layout is std::out_of_range
  // before anything changes.
  void ParseLines(OcrFieldCollection& fields, const std::vector<OcrString>& lines, const std::string& type) const;
  // Builds the type's lines from the fields and stores them as "mrz_line1",
  // ... (ComposeMrzLines).
  void ComposeLines(std::vector<OcrString>& lines, OcrFieldCollection& fields, const std::string& type) const;

  const std::set<std::string>& GetTypeNames() const { return type_names_; }
  const std::map<std::string, Steps>& GetPostprocessingSteps() const { return postprocessing_steps_; }
  const std::map<std::string, OcrString>& GetDocTypes() const { return doc_types_; }

 private:
  MrzPatternStore pattern_table_;
  std::map<std::string, MrzLayout> layouts_;
  std::map<std::string, MrzLegend> legends_;
  std::set<std::string> type_names_;
  std::map<std::string, Steps> postprocessing_steps_;
  std::map<std::string, OcrString> doc_types_;
};

}  // namespace qz::ocr

// The component cache creates the model from its file.
template <>
std::shared_ptr<qz::ocr::MrzLanguageModel> qz::arch::CreateComponent<qz::ocr::MrzLanguageModel>(
    const qz::arch::FilePath& file);
