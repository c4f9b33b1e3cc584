#pragma once
// Element types of the perceptron layers' buffers and the codes that name
// layer kinds and data types in a model.

#include <cstdint>

namespace Perceptron {

// Codes of linearly quantised buffers. A linquant8 code q stands for
// (q - zero point) * scale, a linquant32 code for q * scale; the scale and
// the zero point travel in the AdditionalInfo beside the buffer. linquantS5
// codes are used only by convolutions.
struct linquant8 {
  using code_type = std::uint8_t;
};
struct linquant32 {
  using code_type = std::int32_t;
};
struct linquantS5 {
  using code_type = std::int8_t;
};

// The stored element of each element type.
template <typename T>
struct ElementTraits {
  using code_type = typename T::code_type;
};
template <>
struct ElementTraits<float> {
  using code_type = float;
};
template <typename T>
using CodeOf = typename ElementTraits<T>::code_type;
template <typename T>
inline constexpr int kElementBytes = static_cast<int>(sizeof(CodeOf<T>));

// The data type of a layer in the model (input_data_type and
// output_data_type). 1 to 16 are valid codes that name no element type.
enum LayerDataType : std::int32_t {
  LDT_FLOAT = 0,
  LDT_LINQUANT32 = 17,
  LDT_LINQUANT8 = 18,
  LDT_LINQUANTS5 = 19,
};
inline constexpr int kLayerDataTypeCount = 20;

// The layer kind of the model (the layer message's type). 5, 6, 9 and 12 are
// valid codes without a layer class. Layers report MinRecogLayerType codes,
// a different numbering.
enum LayerKind : std::int32_t {
  LK_FULLY_CONNECTED = 0,
  LK_NEURON = 1,
  LK_CONVOLUTION = 2,
  LK_POOLING = 3,
  LK_RESPONSE_NORMALIZATION = 4,
  LK_FAST_HOUGH = 7,
  LK_LOCAL = 8,
  LK_IIR = 10,
  LK_SUM = 11,
};

// The activation a neuron layer stores. The model's codes 10 to 14 are stored
// as 11 to 15; 10 is not a kind, and 16 can be configured but not loaded.
enum ActivationKind : std::int32_t {
  AK_TANH = 0,
  AK_RECTIFIED_TANH = 1,
  AK_LINEAR = 2,
  AK_EXP = 3,
  AK_LOG = 4,
  AK_LOGISTIC = 5,
  AK_GAUSSIAN = 6,
  AK_RELU = 7,
  AK_SOFTMAX = 8,
  AK_CLIPPED_RELU = 9,
  AK_HARD_TANH = 11,
  AK_POWER_SOFTSIGN = 12,
  AK_ABS = 13,
  AK_SIGN_MIX = 14,
  AK_SIGNED_LOG = 15,
  AK_SIGNED_POWER = 16,
};

enum PoolingKind : std::int32_t { PK_AVG = 0, PK_MAX = 1, PK_MIN = 2, PK_SUM = 3 };

// How a pooling layer rounds its output size.
enum PoolingPaddingType : std::int32_t { PPT_FLOOR = 0, PPT_CEIL = 1 };

}  // namespace Perceptron
