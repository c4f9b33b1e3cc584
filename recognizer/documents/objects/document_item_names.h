#pragma once
// The names with which a zone, a field or a field group of a document
// template is built and which it keeps.

#include <string>

namespace tolvex_internal {

struct DocumentItemNames {
  std::string document_name;  // the description's single root key: the document group
  std::string template_key;
  // The field key, the group key, or for a zone the template key, ":" and
  // the zone key ("front:mrz").
  std::string item_name;
};

}  // namespace tolvex_internal
