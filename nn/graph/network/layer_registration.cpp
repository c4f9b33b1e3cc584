// The one list of the layer families' registration functions.

#include <mutex>

#include "nn/graph/activation_layer.h"
#include "nn/graph/batch_norm_layer.h"
#include "nn/graph/combine_layers.h"
#include "nn/graph/concat_layer.h"
#include "nn/graph/conv_layer.h"
#include "nn/graph/cost_layers.h"
#include "nn/graph/loop_layers.h"
#include "nn/graph/pooling_layer.h"
#include "nn/graph/shape_layers.h"
#include "nn/graph/softmax_layers.h"
#include "nn/graph/training_layers.h"
#include "nn/graph/convert_layer.h"
#include "nn/graph/layer_factory.h"

namespace nnalgebra {

void RegisterNetworkLayers() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterActivationLayers();
    RegisterPoolingLayers();
    RegisterBatchNormLayers();
    RegisterSoftmaxLayers();
    RegisterShapeLayers();
    RegisterConcatLayers();
    RegisterCombineLayers();
    RegisterLoopLayers();
    RegisterTrainingLayers();
    RegisterCostLayers();
    // Each layer family adds its registration function here.
    RegisterConvertLayers();
    RegisterConvolutionLayers();
  });
}

}  // namespace nnalgebra
