#include "pellix/chipcard/data_groups.h"

#include <stdexcept>

#include "pellix/chipcard/ber_readers.h"
#include "pellix/chipcard/proc_exceptions.h"

namespace Ostrel::Chipcard {
namespace {

using Crypto::ObjectInfo;

// End of the element's value, when the value lies inside [.., limit).
bool valueEndsBefore(const ObjectInfo& info, std::size_t limit, std::size_t& end) {
  if (info.valueOffset > limit || info.valueLength > limit - info.valueOffset) return false;
  end = info.valueOffset + info.valueLength;
  return true;
}

// An element at the offset whose value lies inside [offset, limit).
template <typename Failure>
ObjectInfo element(const std::vector<std::uint8_t>& data, std::size_t offset, std::size_t limit,
                   std::size_t& end) {
  ObjectInfo info;
  if (offset >= limit || !Crypto::ASN1_BER_TLV_objectInfo(data, offset, info) ||
      !valueEndsBefore(info, limit, end))
    throw Failure();
  return info;
}

std::uint64_t bigEndian(const std::vector<std::uint8_t>& data, std::size_t offset, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | data[offset + static_cast<std::size_t>(i)];
  return value;
}

}  // namespace

void extractMRZ(const std::vector<std::uint8_t>& dataGroup1, std::vector<std::uint8_t>& mrz) {
  std::size_t outerEnd = 0;
  const ObjectInfo outer = element<BrokenEF_Mrz>(dataGroup1, 0, dataGroup1.size(), outerEnd);
  std::size_t innerEnd = 0;
  const ObjectInfo inner = element<BrokenEF_Mrz>(dataGroup1, outer.valueOffset, outerEnd, innerEnd);
  mrz.assign(dataGroup1.begin() + static_cast<std::ptrdiff_t>(inner.valueOffset),
             dataGroup1.begin() + static_cast<std::ptrdiff_t>(innerEnd));
}

void parseFacialRecord(const std::vector<std::uint8_t>& dataGroup2, std::size_t valueOffset,
                       std::size_t valueLength, FaceImage& face) {
  // Offsets inside the block: L at 14, P at 18, image information at 34 + 8P,
  // image data 12 bytes after it, L - 8P - 32 bytes long.
  const std::uint64_t o = valueOffset;
  const std::uint64_t blockEnd = o + valueLength;
  if (blockEnd > dataGroup2.size() || valueLength < 20) throw BrokenEF_Face();
  const std::uint64_t l = bigEndian(dataGroup2, valueOffset + 14, 4);
  const std::uint64_t p = bigEndian(dataGroup2, valueOffset + 18, 2);
  const std::uint64_t information = o + 34 + 8 * p;
  if (information + 12 > blockEnd) throw BrokenEF_Face();
  const std::int64_t imageLength = static_cast<std::int64_t>(l) - static_cast<std::int64_t>(8 * p) - 32;
  if (imageLength < 0) throw std::length_error("facial record image length below zero");
  const std::uint64_t imageStart = information + 12;
  if (static_cast<std::uint64_t>(imageLength) > blockEnd - imageStart) throw BrokenEF_Face();

  face.faceImageType = dataGroup2[information];
  face.imageDataType = dataGroup2[information + 1];
  face.data.assign(dataGroup2.begin() + static_cast<std::ptrdiff_t>(imageStart),
                   dataGroup2.begin() + static_cast<std::ptrdiff_t>(imageStart + imageLength));
}

void extractFace(const std::vector<std::uint8_t>& dataGroup2, FaceImage& face) {
  const std::size_t size = dataGroup2.size();
  std::size_t groupEnd = 0;
  const ObjectInfo group = element<BrokenEF_Face>(dataGroup2, 0, size, groupEnd);
  std::size_t templateEnd = 0;
  const ObjectInfo biometricGroup =
      element<BrokenEF_Face>(dataGroup2, group.valueOffset, groupEnd, templateEnd);
  const std::size_t g = biometricGroup.valueOffset;

  std::int64_t count = 0;
  if (!Crypto::ASN1_BER_decode_int(dataGroup2, g, count)) throw BrokenEF_Face();
  std::size_t countEnd = 0;
  element<BrokenEF_Face>(dataGroup2, g, templateEnd, countEnd);

  std::size_t instanceEnd = 0;
  ObjectInfo instance = element<BrokenEF_Face>(dataGroup2, countEnd, templateEnd, instanceEnd);
  if (count <= 0) return;

  for (std::int64_t i = 0; i < count; ++i) {
    std::size_t headerEnd = 0;
    element<BrokenEF_Face>(dataGroup2, instance.valueOffset, instanceEnd, headerEnd);
    std::size_t blockEnd = 0;
    const ObjectInfo block = element<BrokenEF_Face>(dataGroup2, headerEnd, instanceEnd, blockEnd);
    switch (dataGroup2[block.valueOffset - block.headerLength]) {
      case 0x5F: parseFacialRecord(dataGroup2, block.valueOffset, block.valueLength, face); break;
      case 0x7F: break;  // enciphered
      default: throw BrokenEF_Face();
    }
    if (i + 1 < count) {
      const std::size_t next = instanceEnd;
      instance = element<BrokenEF_Face>(dataGroup2, next, templateEnd, instanceEnd);
    }
  }
}

}  // namespace Ostrel::Chipcard
