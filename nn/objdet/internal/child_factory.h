#pragma once
// The factories with the nesting depth of the entry being built: composites
// build their children one level deeper, and a tree deeper than
// kMaxMessageNesting is refused (std::invalid_argument) so that a hostile
// description cannot exhaust the stack.

#include <memory>

#include "common/json_node.h"
#include "nn/objdet/classifier.h"

namespace objdet::internal {

std::unique_ptr<Classifier> CreateFromJson(const qz::yajl::Node& node, int depth);
std::unique_ptr<Classifier> CreateFromProtobuf(const pb::objdet::Classifier& message, int depth);

}  // namespace objdet::internal
