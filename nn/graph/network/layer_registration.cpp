// The one list of the layer families' registration functions.

#include <mutex>

#include "nn/graph/conv_layer.h"
#include "nn/graph/convert_layer.h"
#include "nn/graph/layer_factory.h"

namespace nnalgebra {

void RegisterNetworkLayers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Each layer family adds its registration function here.
    RegisterConvertLayers();
    RegisterConvolutionLayers();
  });
}

}  // namespace nnalgebra
