#pragma once
// Helpers of the document-model tests: the test bundle (tests/data/bundle as
// a folder or as bundle.zip) with a component cache of its own, the stand-in
// components its files name, and the loaded model printed as compact JSON.

#include <memory>
#include <string>
#include <vector>

#include "common/testing/thrown.h"
#include "recognizer/documents/document_collection.h"
#include "recognizer/documents/testing/test_bundle.h"

namespace tolvex_internal::testing {

// Registers the engine's components and the stand-ins the bundle names
// (once): the zone workflow "documents_test_zone", the field workflow
// "image" (a workflow that does nothing) and the field-group processor
// "documents_test_group", whose setting "next" names another processor file
// that it loads through the component cache.
void RegisterAll();

extern const std::string kDataDir;

// The module's test bundle, after registering what its files name.
struct Bundle : TestBundle {
  static Bundle Folder();
  static Bundle Zip();
};

// The documents and types of a collection as compact JSON, keys in byte-wise
// order: for each document its documentation, thresholds, types and
// templates (size, description, zones, fields, groups with their processors
// numbered by identity in the order met, postprocessing stage), and the
// document name every type resolves to.
std::string PrintModel(const DocumentCollection& collection, const std::vector<std::string>& document_names);

// The message of the std::exception that call throws, or "<no exception>".
template <typename Call>
std::string ErrorOf(Call call) {
  return qz::common::testing::ThrownText<std::exception>(call);
}

}  // namespace tolvex_internal::testing
