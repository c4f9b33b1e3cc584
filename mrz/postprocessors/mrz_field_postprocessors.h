#pragma once
// The MRZ field postprocessors, each registered under its key:
//
// "mrz_spaces_remover_postprocessor" (no settings): in every cell of every
//   field whose most confident variant is a space, that variant is dropped
//   and the others' confidences become a softmax of their scores; every
//   cell's variants end sorted by descending confidence; no cell goes away.
// "mrz_filler" ("fields_list": name -> length): in name order, a field of
//   exactly its length becomes '<' cells of confidence 1.0 and gains
//   {"Postprocessor", "mrz_filler", 1, last cumulative}; one of another length
//   gains {..., 0, 0} and ends the call. A missing field is
//   std::invalid_argument "Missing field: <name>"; a name met twice in the
//   settings "Field: <name> is already exists".
// "filler_formatter" ("is_mourzillic": bool): for every field N, "formatted_"
//   + N: the value without fillers at its ends and with inner filler runs as
//   single spaces, optionally in Cyrillic letters.
// "mrz_proprietor" ("data_field_name"): short segments between longer filler
//   gaps become fillers; the readable form goes to
//   "formatted_mrz_proprietor".
// "name_splitter" ("data_field_name"): the name field split at its first
//   "<<" into "mrz_last_name" and "mrz_first_name", each with
//   "should_integrate" ("false" when it still holds a filler).
// "validate" ("type_field_name", "dictionary_sets": type -> {"fields_list":
//   name -> threshold, "salient_fields_threshold": n}): too few salient
//   fields at or above their thresholds wipe the collection, leaving a
//   non-empty "mrz_status" as "rejected" with "reason" "rejected by low mrz
//   fields confidence".
//
// Cells are walked one by one, each read by its best variant, so text outside
// ASCII is handled like MRZ text. A cell without variants is neither a space
// nor a filler.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ocr/postprocessor.h"

namespace qz::ocr {

class MrzSpacesRemoverPostprocessor final : public Postprocessor {
 public:
  MrzSpacesRemoverPostprocessor(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "mrz_spaces_remover_postprocessor"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;
};

class FillerPostprocessor final : public Postprocessor {
 public:
  FillerPostprocessor(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "mrz_filler"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::map<std::string, std::int64_t> lengths_;
};

class FillerFormatter final : public Postprocessor {
 public:
  FillerFormatter(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "filler_formatter"; }
  // A cell without variants is std::out_of_range; the fields formatted
  // before it stay.
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  bool cyrillic_;
};

class ProprietorPostprocessor final : public Postprocessor {
 public:
  ProprietorPostprocessor(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "mrz_proprietor"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::string field_name_;
};

class NameSplitter final : public Postprocessor {
 public:
  NameSplitter(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "name_splitter"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::string field_name_;
};

class ValidateFieldsPostprocessor final : public Postprocessor {
 public:
  struct ParameterSet {
    std::vector<std::pair<std::string, double>> salient_fields;
    int salient_fields_threshold = 0;
  };

  ValidateFieldsPostprocessor(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "validate"; }
  // Errors, with the collection unchanged: "Missing field: <type field>",
  // std::out_of_range for a type cell without variants, "Parameters are not
  // defined for type: <text>".
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::string type_field_name_;
  std::map<std::string, ParameterSet> parameter_sets_;
};

}  // namespace qz::ocr
