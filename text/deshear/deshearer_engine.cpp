#include "text/deshearer_engine.h"

#include <cmath>
#include <ios>
#include <iomanip>

namespace qz::ocr {

std::ostream& operator<<(std::ostream& out, const DeshearerResult& result) {
  const float angle = std::atan(result.shear);
  out << std::fixed << std::setprecision(2) << "rad: " << angle << ", degrees: " << angle * 180.0f / 3.1415927f
      << ", confidence: " << result.confidence;
  return out;
}

std::unique_ptr<DeshearerEngine> DeshearerEngine::CreateFromConfig(const qz::yajl::Node& config,
                                                                   const qz::arch::FilePath& path) {
  return qz::arch::CreateFromConfig<DeshearerEngine>(config, path);
}

std::unique_ptr<DeshearerEngine> DeshearerEngine::Create(const qz::arch::FilePath& file) {
  return qz::arch::CreateFromConfigFile<DeshearerEngine>(file);
}

}  // namespace qz::ocr
