#include "arch/tests/test_components.h"

#include <stdexcept>

#include "arch/component_registry.h"

namespace qz::arch::testing {

std::atomic<int> Slow::constructed{0};
std::atomic<int> Flaky::failures{0};

Composite::Composite(const yajl::Node& settings, const FilePath& path) : Recorded<Shape>("composite", settings, path) {
  std::vector<std::string> names;
  if (settings.HasChild("parts")) {
    settings.Child("parts").ToVector(names);
    for (const std::string& name : names) parts.push_back((path / name).GetComponent<Shape>());
  }
  if (settings.HasChild("direct_parts")) {
    settings.Child("direct_parts").ToVector(names);
    for (const std::string& name : names) parts.push_back(CreateFromConfigFile<Shape>(path / name));
  }
}

Flaky::Flaky(const yajl::Node& settings, const FilePath& path) : Recorded<Shape>("flaky", settings, path) {
  if (failures > 0) {
    --failures;
    throw std::runtime_error("flaky component refused");
  }
}

void RegisterTestComponents() {
  RegisterImpl<Shape, Circle<Shape>>("circle");
  RegisterImpl<Shape, Square<Shape>>("square");
  RegisterImpl<Shape, Composite>("composite");
  RegisterImpl<Shape, Slow>("slow");
  RegisterImpl<Shape, Flaky>("flaky");
  RegisterImpl<Postprocessor, Circle<Postprocessor>>("iban");
  RegisterImpl<Features, Circle<Features>>("cardreader");
  RegisterImpl<Rejector, Circle<Rejector>>("barcodes");
}

}  // namespace qz::arch::testing
