#pragma once
// Sessions of composite finders need the index their own engine built: one
// child index per child. A missing index, or one of another engine, is
// refused rather than read.

#include <memory>
#include <stdexcept>
#include <string>

#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder::internal {

// std::runtime_error "<session>: template index is missing or of another
// engine" unless index is an Index.
template <typename Index>
std::shared_ptr<const Index> RequireIndex(const std::shared_ptr<const TemplateIndex>& index, const char* session) {
  std::shared_ptr<const Index> typed = std::dynamic_pointer_cast<const Index>(index);
  if (!typed) throw std::runtime_error(std::string(session) + ": template index is missing or of another engine");
  return typed;
}

}  // namespace qz::tplfinder::internal
