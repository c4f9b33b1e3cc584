#pragma once
// Reading the settings of a group processor: a configuration without
// "settings" hands over a node that does not exist, which reads as an empty
// object (every optional member absent).

#include "common/json_node.h"

namespace tolvex_internal::internal {

// The member, or a non-existing node when it or the settings are absent.
inline qz::yajl::Node Member(const qz::yajl::Node& settings, const char* key) {
  return settings.Exists() ? settings.MaybeChild(key) : qz::yajl::Node();
}

}  // namespace tolvex_internal::internal
