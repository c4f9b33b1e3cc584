#pragma once
// What the image-file layer knows about a file besides its pixels: the format
// codes and the information record that readers fill and writers consult.

#include <cstdint>

namespace piximgio {

// Formats recognised from file content (reading) or chosen by the caller or the
// file extension (writing).
enum FileFormat : std::int32_t {
  FMT_UNKNOWN = 0,
  FMT_TIFF = 1,
  FMT_JPEG = 2,
  FMT_PNG = 3,
  FMT_WEBP = 4,  // recognised, never decoded or written
  FMT_LST = 5,   // page list: a text file naming one image file per line
  FMT_JPEG2000 = 6,
};

}  // namespace piximgio

// Owned by the caller. A reader writes only the fields it knows, so a caller
// clears the record before a read.
struct ImageFileInfo {
  std::int32_t format;  // piximgio::FileFormat; on saving a non-zero value chooses the writer
  // 0 none or unknown, 1 LZW, 2 Deflate, 3 PackBits, 4 JPEG, 5 CCITT modified
  // Huffman, 6 CCITT Group 3, 7 CCITT Group 4 (not TIFF tag values).
  std::int32_t compression;
  float x_dpi;
  float y_dpi;
  std::int32_t quality;  // writers' quality setting (JPEG: 0 means 90); readers store 0
  std::uint32_t focal_length_num;  // from a JPEG file's EXIF block
  std::uint32_t focal_length_den;
};
