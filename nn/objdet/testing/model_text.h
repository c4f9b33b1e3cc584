#pragma once
// Classifiers from JSON text, for tests.

#include <exception>
#include <memory>
#include <string>

#include "common/json_document.h"
#include "common/json_node.h"
#include "nn/objdet/classifier_factory.h"

namespace objdet_test {

// The document is named "model", so node errors read "[model][...]: ...".
inline std::unique_ptr<objdet::Classifier> FromJsonText(const std::string& text) {
  qz::yajl::Document document(text, "model");
  return objdet::CreateClassifierFromJsonRef(qz::yajl::Node(document));
}

// The message of the exception that building throws; empty when none.
inline std::string ErrorOf(const std::string& text) {
  try {
    FromJsonText(text);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace objdet_test
