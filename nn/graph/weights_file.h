#pragma once
// The weights file of a layer: one pb::MatrixVector message (a list of named
// matrices), read whole through the model's loader and written through a
// temporary file that replaces the old one.

#include <string>

#include "arch/file_path.h"
#include "nn/proto/matrix_vector.pb.h"
#include "nn/tensor/imatrix.h"

namespace google::protobuf {
class MessageLite;
}

namespace nnalgebra {

// Limits of a weights file: the message may nest no deeper than this, and the
// file may not be larger than the parser can address.
inline constexpr int kWeightsFileMaxNesting = 64;
inline constexpr std::size_t kWeightsFileMaxBytes = 0x7FFFFFFE;

// Clears message and parses the whole file into it. The total-size limit is
// the file's size plus one byte. Loader errors pass through; a file that is
// too large or does not parse is std::runtime_error "Weights file <path> ...".
void readMessageFile(const qz::arch::FilePath& file, google::protobuf::MessageLite& message);

// Serialises message into a temporary file beside path and renames it over
// path, so that a failure leaves the old file as it was. Failures are
// std::runtime_error "Cannot write weights file <path>: <reason>".
void writeMessageFile(const std::string& path, const google::protobuf::MessageLite& message);

// Stores the float tensor under name: the first entry of that name is
// replaced in place, later ones are removed; without one the entry is
// appended.
void putMatrix(const IMatrix2& tensor, pb::MatrixVector& message, const std::string& name);

}  // namespace nnalgebra
