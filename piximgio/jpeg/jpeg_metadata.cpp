#include "piximgio/jpeg/jpeg_metadata.h"

#include <cstring>

namespace piximgio {

namespace {

std::uint16_t Read16(const std::uint8_t* p, bool big_endian) {
  return big_endian ? static_cast<std::uint16_t>((p[0] << 8) | p[1])
                    : static_cast<std::uint16_t>((p[1] << 8) | p[0]);
}

std::uint32_t Read32(const std::uint8_t* p, bool big_endian) {
  return big_endian ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]
                    : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

constexpr std::uint16_t kTagOrientation = 0x0112;
constexpr std::uint16_t kTagFocalLength = 0x920A;
constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kTypeRational = 5;

constexpr std::uint8_t kIccMarkerName[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
constexpr unsigned kIccChunkHeader = 14;  // name, sequence number, chunk count

}  // namespace

void ParseExifIfd(const std::uint8_t* tiff, std::uint64_t length, bool big_endian, std::uint64_t offset,
                  int depth, ExifFindings* found) {
  if (offset >= length || length - offset < 2) return;
  const std::uint64_t declared = Read16(tiff + offset, big_endian);
  const std::uint64_t fitting = (length - offset - 2) / 12;
  const std::uint64_t visited = declared < fitting ? declared : fitting;
  const std::uint64_t entries_end = offset + 2 + 12 * declared;
  for (std::uint64_t i = 0; i < visited; ++i) {
    const std::uint8_t* entry = tiff + offset + 2 + 12 * i;
    const std::uint16_t tag = Read16(entry, big_endian);
    const std::uint16_t type = Read16(entry + 2, big_endian);
    const std::uint32_t count = Read32(entry + 4, big_endian);
    const std::uint8_t* value = entry + 8;
    if (count != 1) continue;
    if (tag == kTagOrientation && type == kTypeShort) {
      found->orientation = Read16(value, big_endian);
    } else if (tag == kTagFocalLength && type == kTypeRational) {
      // A value that ends exactly with the data is whole (writers put the
      // values last, so the focal length is often the final eight bytes).
      const std::uint64_t at = Read32(value, big_endian);
      if (at + 8 <= length) {
        found->has_focal_length = true;
        found->focal_length_num = Read32(tiff + at, big_endian);
        found->focal_length_den = Read32(tiff + at + 4, big_endian);
      }
    } else if (tag == kTagExifIfd && type == kTypeLong) {
      // Only forwards: a directory can never lead back to itself.
      const std::uint64_t at = Read32(value, big_endian);
      if (depth != 0 && at >= entries_end) ParseExifIfd(tiff, length, big_endian, at, depth - 1, found);
    }
  }
}

ExifFindings ReadExifMarkers(jpeg_saved_marker_ptr markers) {
  ExifFindings found;
  for (jpeg_saved_marker_ptr m = markers; m != nullptr; m = m->next) {
    const std::uint8_t* d = m->data;
    const std::uint64_t n = m->data_length;
    if (n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) continue;
    const std::uint8_t* tiff = d + 6;
    const std::uint64_t length = n - 6;
    bool big_endian;
    if (tiff[0] == 'I' && tiff[1] == 'I' && Read16(tiff + 2, false) == 42) {
      big_endian = false;
    } else if (tiff[0] == 'M' && tiff[1] == 'M' && Read16(tiff + 2, true) == 42) {
      big_endian = true;
    } else {
      continue;
    }
    ParseExifIfd(tiff, length, big_endian, Read32(tiff + 4, big_endian), 10, &found);
  }
  return found;
}

bool CollectIccProfile(jpeg_saved_marker_ptr markers, std::vector<std::uint8_t>& profile) {
  jpeg_saved_marker_ptr chunks[256] = {};  // by sequence number, 1 to 255
  int chunk_count = 0;
  std::uint64_t total = 0;
  for (jpeg_saved_marker_ptr m = markers; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 2) continue;
    if (m->data_length < sizeof kIccMarkerName ||
        std::memcmp(m->data, kIccMarkerName, sizeof kIccMarkerName) != 0) {
      continue;
    }
    if (m->data_length < kIccChunkHeader) return false;
    const int sequence = m->data[12];
    const int count = m->data[13];
    if (chunk_count == 0) chunk_count = count;
    if (count != chunk_count || sequence == 0 || sequence > chunk_count) return false;
    if (chunks[sequence] != nullptr) return false;
    chunks[sequence] = m;
    total += m->data_length - kIccChunkHeader;
  }
  if (chunk_count == 0) return false;
  for (int s = 1; s <= chunk_count; ++s) {
    if (chunks[s] == nullptr) return false;
  }
  if (total == 0) return false;
  profile.resize(total);
  std::uint64_t at = 0;
  for (int s = 1; s <= chunk_count; ++s) {
    const std::uint64_t n = chunks[s]->data_length - kIccChunkHeader;
    std::memcpy(profile.data() + at, chunks[s]->data + kIccChunkHeader, n);
    at += n;
  }
  return true;
}

}  // namespace piximgio
