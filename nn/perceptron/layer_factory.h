#pragma once
// Empty layers by model kind and data type. A created layer is usable only
// after a Load (or Configure) that returned 0.

#include <memory>

#include "nn/perceptron/abstract_layer.h"

namespace Perceptron {

// The layer of a LayerKind over a LayerDataType: the float, linquant32 and
// linquant8 classes of the kinds the factory builds; none for every other
// pair (linquantS5 and the codes 1 to 16, the kinds without a class, and the
// convolution and locally connected kinds, which the loader builds from their
// input and output types), including codes outside the tables.
std::unique_ptr<AbstractLayer> CreateLayer(int kind, int data_type);

// The converter between two of LDT_FLOAT, LDT_LINQUANT32 and LDT_LINQUANT8
// (same-type pairs copy); none for any other pair.
std::unique_ptr<AbstractLayer> CreateConvertLayer(int from_type, int to_type);

// The convolution or locally connected layer over an (input, output) pair of
// data types; none for kinds and pairs without a class.
std::unique_ptr<AbstractLayer> CreateFilterLayer(int kind, int input_type, int output_type);

}  // namespace Perceptron
