#pragma once
// Internal: what the JPEG reader takes from a file's APP markers besides the
// pixels: the EXIF orientation and focal length, and the embedded ICC profile.

#include <cstdint>
#include <vector>

#include "piximgio/jpeg/jpeg_glue.h"

namespace piximgio {

struct ExifFindings {
  std::uint16_t orientation = 0;  // 0: no Orientation tag
  bool has_focal_length = false;
  std::uint32_t focal_length_num = 0;
  std::uint32_t focal_length_den = 0;
};

// Walks one EXIF directory at offset of the TIFF data (tiff, length bytes,
// byte order as given): Orientation (SHORT), FocalLength (RATIONAL) and the
// EXIF sub-directory, followed only forwards and at most depth levels deep.
// Every offset is checked against length: nothing is read outside the data.
void ParseExifIfd(const std::uint8_t* tiff, std::uint64_t length, bool big_endian, std::uint64_t offset,
                  int depth, ExifFindings* found);

// The EXIF findings of every "Exif\0\0" marker in file order, later markers
// overriding earlier ones.
ExifFindings ReadExifMarkers(jpeg_saved_marker_ptr markers);

// Joins the ICC_PROFILE chunks of the APP2 markers in sequence order. False
// (profile untouched) when there are none or they are inconsistent: a chunk
// shorter than its header, disagreeing chunk counts, a sequence number 0, too
// large, repeated or missing, or no payload at all.
bool CollectIccProfile(jpeg_saved_marker_ptr markers, std::vector<std::uint8_t>& profile);

}  // namespace piximgio
