#pragma once
// The MRZ text of data group 1 and the face image of data group 2 (ICAO Doc
// 9303-10, ISO/IEC 19794-5). Both parsers take the whole file as read (outer
// tag, length and value) and follow the nesting, not the tag values. Every
// length and offset the file declares is checked against the file's bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pellix/chipcard/case_types.h"

namespace Ostrel::Chipcard {

// The value of the first element inside the outer element; BrokenEF_Mrz when
// it cannot be read or does not lie inside the file.
void extractMRZ(const std::vector<std::uint8_t>& dataGroup1, std::vector<std::uint8_t>& mrz);

// The face of the last plain biometric data block; enciphered blocks are
// skipped. BrokenEF_Face when the structure cannot be read or a declared
// length runs past the file.
void extractFace(const std::vector<std::uint8_t>& dataGroup2, FaceImage& face);

// Fills the face from the facial record that is the value (offset, length) of
// a plain biometric data block.
void parseFacialRecord(const std::vector<std::uint8_t>& dataGroup2, std::size_t valueOffset,
                       std::size_t valueLength, FaceImage& face);

}  // namespace Ostrel::Chipcard
