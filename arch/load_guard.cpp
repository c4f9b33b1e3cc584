#include "arch/load_guard.h"

#include <stdexcept>
#include <vector>

#include "common/json_node.h"

namespace qz::arch {

namespace {

struct Load {
  const char* kind;
  const void* owner;
  std::string path;
};

thread_local std::vector<Load> loads;
thread_local std::size_t config_nesting = 0;

}  // namespace

LoadGuard::LoadGuard(const char* kind, const void* owner, const std::string& path) {
  for (std::size_t i = 0; i < loads.size(); ++i) {
    const Load& load = loads[i];
    if (load.kind != kind || load.owner != owner || load.path != path) continue;
    std::string chain;
    for (std::size_t j = i; j < loads.size(); ++j) {
      // The cache's and the file's load of one component show once.
      if (j > i && loads[j].path == loads[j - 1].path) continue;
      chain += loads[j].path + " -> ";
    }
    throw std::runtime_error("Configuration cycle: \"" + path +
                             "\" is loaded again while it is being loaded (" + chain + path + ")");
  }
  if (loads.size() >= kMaxLoadNesting) {
    throw std::runtime_error("Configuration nesting deeper than " + std::to_string(kMaxLoadNesting) +
                             " levels at \"" + path + "\"");
  }
  loads.push_back(Load{kind, owner, path});
}

LoadGuard::~LoadGuard() { loads.pop_back(); }

std::size_t LoadGuard::Depth() { return loads.size(); }

ConfigNestingGuard::ConfigNestingGuard(const yajl::Node& config) {
  if (config_nesting >= kMaxConfigNesting) {
    throw std::runtime_error("Configuration nesting deeper than " + std::to_string(kMaxConfigNesting) + " levels at " +
                             config.GetPath());
  }
  ++config_nesting;
}

ConfigNestingGuard::~ConfigNestingGuard() { --config_nesting; }

}  // namespace qz::arch
