#include "common/json_document.h"

namespace qz::yajl {

Document LoadDocument(const qz::common::TextFileSource& file) {
  return Document(file.GetTextFileContent(), file.GetPath());
}

}  // namespace qz::yajl
