#include "common/file_path.h"
#include "common/json_document.h"

namespace qz::yajl {

Document LoadDocument(const qz::arch::FilePath& path) {
  return Document(path.GetTextFileContent(), path.GetPath());
}

}  // namespace qz::yajl
