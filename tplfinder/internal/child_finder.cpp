#include "tplfinder/internal/child_finder.h"

#include <exception>
#include <stdexcept>
#include <string>

namespace qz::tplfinder::internal {

namespace {

constexpr char kWrapPrefix[] = "Failed to create tplfinder: \n\t";

}  // namespace

std::unique_ptr<TplFinderEngineInteface> CreateChildFinder(const qz::yajl::Node& value, const qz::arch::FilePath& base,
                                                           ChildErrors errors) {
  const bool wrap = errors == ChildErrors::kWrapped;
  if (value.IsString()) {
    const qz::arch::FilePath path = base / value.AsString();
    if (!wrap) return qz::arch::CreateFromConfigFile<TplFinderEngineInteface>(path);
    try {
      return qz::arch::CreateFromConfigFile<TplFinderEngineInteface>(path);
    } catch (const std::exception& error) {
      throw std::runtime_error(std::string(kWrapPrefix) + error.what() +
                               "\n [finder configuration path: " + path.GetPath() + "]");
    }
  }
  if (value.IsObject()) {
    if (!wrap) return qz::arch::CreateFromConfig<TplFinderEngineInteface>(value, base);
    try {
      return qz::arch::CreateFromConfig<TplFinderEngineInteface>(value, base);
    } catch (const std::exception& error) {
      throw std::runtime_error(std::string(kWrapPrefix) + error.what());
    }
  }
  return nullptr;
}

}  // namespace qz::tplfinder::internal
