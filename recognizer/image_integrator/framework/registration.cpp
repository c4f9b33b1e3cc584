#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "recognizer/image_integrator/image_integrator.h"
#include "recognizer/image_integrator/photo_integrator.h"

namespace qz::image_integrator {

namespace {

const std::vector<qz::arch::Registration>& Table() {
  static const std::vector<qz::arch::Registration> table = {
      {"image", &qz::arch::RegisterImpl<ImageIntegrator, ImageIntegratorImpl>},
      {"photo", &qz::arch::RegisterImpl<ImageIntegrator, PhotoIntegrator>},
  };
  return table;
}

}  // namespace

void RegisterImageIntegrators() { qz::arch::RegisterTable(Table()); }

std::vector<std::string> GetImageIntegratorKeys() { return qz::arch::KeysOfTable(Table()); }

}  // namespace qz::image_integrator
