#pragma once
// How composite finders create their children. A child is named by one JSON
// value: a string is the path of a configuration file, relative to the
// composite's own base path (":/" from the bundle's root); an object is an
// inline configuration created with the composite's base path.

#include <memory>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder::internal {

enum class ChildErrors {
  // Every std::exception of the creation becomes std::runtime_error
  // "Failed to create tplfinder: \n\t<message>", followed for a child given by
  // path by "\n [finder configuration path: <resolved path>]".
  kWrapped,
  // The creation's errors pass through unchanged.
  kUnwrapped,
};

// The child named by value; null when value is neither a string nor an object
// (each composite reports that with its own message).
std::unique_ptr<TplFinderEngineInteface> CreateChildFinder(const qz::yajl::Node& value, const qz::arch::FilePath& base,
                                                           ChildErrors errors);

}  // namespace qz::tplfinder::internal
