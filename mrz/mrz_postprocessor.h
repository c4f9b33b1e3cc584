#pragma once
// "mrz_postprocessor": corrects a whole recognised MRZ through the MRZ
// language model. It cuts "full_mrz" into its lines, detects their MRZ type,
// writes the type to "__type__" and "__mrz_type__", cuts the lines into the
// type's named fields, runs the type's postprocessing steps on them and puts
// the lines and "full_mrz" together again from the corrected fields, so that
// corrections of single fields reach the whole zone.
//
// Settings: "language_model" (path of the model file, relative to the
// component's path; the model is shared through the component cache) and the
// optional "copy_attributes" (names of attributes of "full_mrz" that every
// recomposed line field receives).
//
// A "full_mrz" of an MRZ length (90, 72, 88 or 30 cells) is processed; one of
// another length is removed and nothing else changes. When no type fits, the
// two type fields are written empty and the call ends there: an ordinary
// document with an unknown MRZ loses nothing else. A composition that fails
// ends the call quietly, "full_mrz" untouched.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mrz/mrz_language_model.h"
#include "ocr/postprocessor.h"

namespace qz::ocr {

class MrzPostprocessor final : public Postprocessor {
 public:
  // A component storage that no longer exists is std::runtime_error
  // "FilePath::GetComponent<T>: ComponentStorage is expired or has never been
  // created, make sure it was passed in FilePath constructor".
  MrzPostprocessor(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "mrz_postprocessor"; }
  // `options` go unchanged to the type's steps.
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  void RunSteps(OcrFieldCollection& fields, const MrzLanguageModel::Steps& steps,
                const std::map<std::string, std::string>& options) const;
  void Recompose(OcrFieldCollection& fields, const std::string& type) const;

  std::string model_path_;
  std::shared_ptr<const MrzLanguageModel> model_;
  std::vector<std::string> copy_attributes_;
};

}  // namespace qz::ocr
