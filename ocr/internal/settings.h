#pragma once
// Readers of settings shared by the generic postprocessors.

#include <map>
#include <string>

#include "common/json_node.h"

namespace qz::ocr::internal {

// The member `key` of the settings, or a missing node when the member is
// absent or null. A configuration without "settings" gives a missing settings
// node: then the settings node itself, so that optional settings take their
// defaults and a required one's error names the settings.
yajl::Node Setting(const yajl::Node& settings, const std::string& key);

// The members of an object whose values are strings, by name; members of
// other types are skipped, and of repeated names the first counts. A node
// that is not an object is the node's error "non-object nodes has no
// key-childs".
std::map<std::string, std::string> ReadStringMembers(const yajl::Node& object);

}  // namespace qz::ocr::internal
