#include "nn/laapl/internal/recognizer_functions.h"

namespace qz::laapl {

const RecognizerFunctions& CharRecognizerFunctions() {
  static const RecognizerFunctions functions{
      &MinCharRecogCreateSession,   &MinCharRecogDeleteSession,    &MinCharRecogGetLayersInfo,
      &MinCharRecogSetParallelConvThreads, &MinCharRecogSetParallelLayers, &MinCharRecogGetClassCount,
      &MinCharRecogGetClassLabel,   &MinCharRecogGetMultScX,       &MinCharRecogGetMultScY,
      &MinCharRecogGetMultPadY,     &MinCharRecogBindFeaturesImage, &MinCharRecogApplyLayers,
  };
  return functions;
}

}  // namespace qz::laapl
