#include "improc/checkbox_recognizer.h"

namespace qz::omr {

std::ostream& operator<<(std::ostream& out, TickStatus status) {
  switch (status) {
    case EMPTY:
      return out << "EMPTY";
    case DOUBT:
      return out << "DOUBT";
    case TICKED:
      return out << "TICKED";
  }
  return out << static_cast<int>(status);
}

std::unique_ptr<CheckBoxRecognizerInterface> CreateCheckBoxRecognizer(const qz::yajl::Node& config,
                                                                      const qz::arch::FilePath& dir) {
  return qz::arch::CreateFromConfig<CheckBoxRecognizerInterface>(config, dir);
}

std::unique_ptr<CheckBoxRecognizerInterface> CreateCheckBoxRecognizerFromFile(const qz::arch::FilePath& file) {
  return qz::arch::CreateFromConfigFile<CheckBoxRecognizerInterface>(file);
}

}  // namespace qz::omr
