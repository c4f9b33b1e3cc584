#pragma once
// Test support of the document-number checkers: the registry keys of every
// checker whose run step exists, and one configuration that names every
// input any of them reads (members a class does not read are ignored):
//
//   number "number", birth date "birth", issue date "issue", gender
//   "gender", given names "names", surname "surname", longer number "big",
//   authority "authority", signature areas "signature" and "signature2",
//   honorifics ["MR", "DR"], MRZ issuer "number" with the exceptions D<< DEU,
//   GB< [XXA, GBR], g<< GBR and UT< UTOPIA.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ocr/postprocessor.h"

namespace tolvex_internal::testing {

// The single-input checkers first, then those with further inputs.
const std::vector<std::string>& SingleInputNumberCheckerKeys();
const std::vector<std::string>& FurtherInputNumberCheckerKeys();
std::vector<std::string> NumberCheckerKeys();

// For every checker, inputs (field name -> value) of a valid number that it
// passes (with "currentDate" 01.01.2020 for the Canadian one and
// "__document_type__" "rus.passport.national" for the MRZ issuer).
const std::map<std::string, std::map<std::string, std::string>>& ValidNumberCheckerInputs();

// The "settings" node's text, the verdict going to `check_name`.
std::string NumberCheckerSettings(const std::string& check_name);

// The checker built through the registry (whose keys the caller has
// registered).
std::unique_ptr<qz::ocr::Postprocessor> MakeNumberChecker(const std::string& key,
                                                          const std::string& check_name = "check");

}  // namespace tolvex_internal::testing
