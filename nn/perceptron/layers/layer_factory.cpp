#include "nn/perceptron/layer_factory.h"

#include <array>

#include "nn/perceptron/convert_layer.h"
#include "nn/perceptron/convolution_layer.h"
#include "nn/perceptron/fully_connected_layer.h"
#include "nn/perceptron/iir_layer.h"
#include "nn/perceptron/neuron_layer.h"
#include "nn/perceptron/pooling_layer.h"
#include "nn/perceptron/response_normalization_layer.h"
#include "nn/perceptron/sum_layer.h"

namespace Perceptron {

namespace {

using Creator = std::unique_ptr<AbstractLayer> (*)();

template <typename L>
std::unique_ptr<AbstractLayer> Make() {
  return std::make_unique<L>();
}

constexpr int kKindCount = 12;  // kinds 0 to 11; 12 lies outside the table

using TypeTable = std::array<Creator, kLayerDataTypeCount>;

// The creators of a kind's class template over the three element types.
template <template <typename> class L>
constexpr TypeTable ByElementType() {
  TypeTable table{};
  table[LDT_FLOAT] = &Make<L<float>>;
  table[LDT_LINQUANT32] = &Make<L<linquant32>>;
  table[LDT_LINQUANT8] = &Make<L<linquant8>>;
  return table;
}

constexpr std::array<TypeTable, kKindCount> MakeLayerTable() {
  std::array<TypeTable, kKindCount> table{};
  table[LK_FULLY_CONNECTED] = ByElementType<LayerFullyConnected>();
  table[LK_NEURON] = ByElementType<LayerNeuron>();
  table[LK_POOLING] = ByElementType<LayerPooling>();
  table[LK_SUM] = ByElementType<LayerSum>();
  table[LK_RESPONSE_NORMALIZATION] = ByElementType<LayerResponseNormalization>();
  table[LK_IIR] = ByElementType<LayerIIR>();
  return table;
}

constexpr std::array<TypeTable, kLayerDataTypeCount> MakeConvertTable() {
  std::array<TypeTable, kLayerDataTypeCount> table{};
  table[LDT_FLOAT][LDT_FLOAT] = &Make<LayerConvert<float, float>>;
  table[LDT_FLOAT][LDT_LINQUANT32] = &Make<LayerConvert<float, linquant32>>;
  table[LDT_FLOAT][LDT_LINQUANT8] = &Make<LayerConvert<float, linquant8>>;
  table[LDT_LINQUANT32][LDT_FLOAT] = &Make<LayerConvert<linquant32, float>>;
  table[LDT_LINQUANT32][LDT_LINQUANT32] = &Make<LayerConvert<linquant32, linquant32>>;
  table[LDT_LINQUANT32][LDT_LINQUANT8] = &Make<LayerConvert<linquant32, linquant8>>;
  table[LDT_LINQUANT8][LDT_FLOAT] = &Make<LayerConvert<linquant8, float>>;
  table[LDT_LINQUANT8][LDT_LINQUANT32] = &Make<LayerConvert<linquant8, linquant32>>;
  table[LDT_LINQUANT8][LDT_LINQUANT8] = &Make<LayerConvert<linquant8, linquant8>>;
  return table;
}

constexpr std::array<TypeTable, kKindCount> kLayers = MakeLayerTable();
constexpr std::array<TypeTable, kLayerDataTypeCount> kConverters = MakeConvertTable();

bool InTable(int code, int size) { return code >= 0 && code < size; }

}  // namespace

std::unique_ptr<AbstractLayer> CreateLayer(int kind, int data_type) {
  if (!InTable(kind, kKindCount) || !InTable(data_type, kLayerDataTypeCount)) return nullptr;
  const Creator create = kLayers[kind][data_type];
  return create != nullptr ? create() : nullptr;
}

std::unique_ptr<AbstractLayer> CreateConvertLayer(int from_type, int to_type) {
  if (!InTable(from_type, kLayerDataTypeCount) || !InTable(to_type, kLayerDataTypeCount)) return nullptr;
  const Creator create = kConverters[from_type][to_type];
  return create != nullptr ? create() : nullptr;
}

std::unique_ptr<AbstractLayer> CreateFilterLayer(int kind, int input_type, int output_type) {
  if (kind != LK_CONVOLUTION) return nullptr;
  if (input_type == LDT_FLOAT && output_type == LDT_FLOAT) return std::make_unique<LayerConvolution<float, float>>();
  if (input_type == LDT_LINQUANT8 && output_type == LDT_LINQUANT8) {
    return std::make_unique<LayerConvolution<linquant8, linquant8>>();
  }
  if (input_type == LDT_LINQUANT8 && output_type == LDT_LINQUANT32) {
    return std::make_unique<LayerConvolution<linquant8, linquant32>>();
  }
  if (input_type == LDT_LINQUANT8 && output_type == LDT_LINQUANTS5) {
    return std::make_unique<LayerConvolution<linquant8, linquantS5>>();
  }
  if (input_type == LDT_LINQUANTS5 && output_type == LDT_LINQUANT32) {
    return std::make_unique<LayerConvolution<linquantS5, linquant32>>();
  }
  if (input_type == LDT_LINQUANTS5 && output_type == LDT_LINQUANTS5) {
    return std::make_unique<LayerConvolution<linquantS5, linquantS5>>();
  }
  if (input_type == LDT_LINQUANTS5 && output_type == LDT_LINQUANT8) {
    return std::make_unique<LayerConvolution<linquantS5, linquant8>>();
  }
  return nullptr;
}

}  // namespace Perceptron
