#pragma once
// The character recognizer's flat interface as the applier calls it: a table
// of the MinCharRecog functions, so that tests can put a recognizer of their
// own making behind the applier.

#include <cstdint>
#include <map>
#include <string>

#include "nn/charrec/char_recognizer.h"

namespace qz::laapl {

struct RecognizerFunctions {
  int (*createSession)(const MinCharRecognizer*, MinCharRecogSession**);
  int (*deleteSession)(MinCharRecogSession**);
  int (*getLayersInfo)(MinRecogMLPLayersInfo*, const MinCharRecogSession*);
  int (*setParallelConvThreads)(MinRecogMLPLayersInfo*, std::int32_t, const MinCharRecogSession*);
  int (*setParallelLayers)(MinRecogMLPLayersInfo*, const std::map<std::string, std::int32_t>*,
                           const MinCharRecogSession*);
  int (*getClassCount)(const MinCharRecogSession*);
  int (*getClassLabel)(const MinCharRecogSession*, std::int32_t);
  float (*getMultScX)(const MinCharRecogSession*);
  float (*getMultScY)(const MinCharRecogSession*);
  float (*getMultPadY)(const MinCharRecogSession*);
  int (*bindFeaturesImage)(MinCharRecogSession*, const PixImg*);
  int (*applyLayers)(MinRecogFloatArray*, const MinRecogFloatArray*, std::int32_t, std::int32_t,
                     const MinCharRecogSession*, MinRecogMLPLayersInfo*, float);
};

// The recognizer's own functions.
const RecognizerFunctions& CharRecognizerFunctions();

}  // namespace qz::laapl
