// Parsing of an ICC profile: header, directory, then every tag body.

#include "piximgio/icc/icc_profile.h"

#include <algorithm>

#include "piximg/pix_img.h"
#include "piximgio/icc/icc_lut.h"
#include "piximgio/icc/icc_signature.h"

namespace piximgio {

void MinIccProfile::ResetProfile() {
  directory_.clear();
  tags_by_offset_.clear();
  tags_.clear();
  profile_size = cmm_type = version = device_class = color_space = pcs = 0;
  creation_date.fill(0);
  file_signature = platform = flags = manufacturer = model = 0;
  attributes = 0;
  rendering_intent = 0;
  illuminant.fill(0.0f);
  creator = 0;
  profile_id.fill(0);
  reserved.fill(0);
}

int MinIccProfile::ParseHeader(MinIccMemoryStream& stream) {
  if (stream.Seek(0, 0) != 0) return piximg::CONTRACT_VIOLATION;
  auto u32 = [&stream](std::uint32_t& v) { return stream.ReadBigEndian32(&v, 1) == 1; };
  if (!u32(profile_size) || !u32(cmm_type) || !u32(version) || !u32(device_class) ||
      !u32(color_space) || !u32(pcs))
    return piximg::CONTRACT_VIOLATION;
  for (std::uint16_t& v : creation_date)
    if (stream.ReadBigEndian16(&v, 1) != 1) return piximg::CONTRACT_VIOLATION;
  if (!u32(file_signature) || !u32(platform) || !u32(flags) || !u32(manufacturer) || !u32(model))
    return piximg::CONTRACT_VIOLATION;
  if (stream.ReadBigEndian64(&attributes, 1) != 1) return piximg::CONTRACT_VIOLATION;
  if (!u32(rendering_intent)) return piximg::CONTRACT_VIOLATION;
  std::uint32_t raw_illuminant[3];
  for (std::uint32_t& v : raw_illuminant)
    if (!u32(v)) return piximg::CONTRACT_VIOLATION;
  if (!u32(creator)) return piximg::CONTRACT_VIOLATION;
  if (stream.ReadBytes(profile_id.data(), 16) != 16) return piximg::CONTRACT_VIOLATION;
  if (stream.ReadBytes(reserved.data(), 28) != 28) return piximg::CONTRACT_VIOLATION;
  for (int i = 0; i < 3; ++i) illuminant[i] = IccS15Fixed16ToFloat(raw_illuminant[i]);
  if (file_signature != IccSignature("acsp")) return piximg::CONTRACT_VIOLATION;

  std::uint32_t count = 0;
  if (!u32(count)) return piximg::CONTRACT_VIOLATION;
  // Entries are appended as they are read, so a count beyond the data fails
  // on its short read without any memory asked for it in advance.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t fields[3];
    if (stream.ReadBigEndian32(fields, 3) != 3) return piximg::CONTRACT_VIOLATION;
    directory_.push_back({fields[0], fields[1], fields[2], nullptr});
  }
  return 0;
}

int MinIccProfile::ParseProfile(MinIccMemoryStream& stream) {
  ResetProfile();  // a profile holds one parse, never a mix of two
  if (ParseHeader(stream) == 0) {
    // Tags at distinct but overlapping offsets could each claim most of the
    // profile; their sum is held to a small multiple of the data so that a
    // hostile directory cannot multiply the memory and time of a parse.
    const std::uint64_t budget = 2 * static_cast<std::uint64_t>(stream.Length()) + 4096;
    std::uint64_t spent = 0;
    bool ok = true;
    for (DirectoryEntry& entry : directory_) {
      if (entry.tag != nullptr) continue;
      if (auto read = tags_by_offset_.find(entry.offset); read != tags_by_offset_.end()) {
        entry.tag = read->second;
        continue;
      }
      if (entry.offset < 128 || entry.size == 0 || entry.offset > INT32_MAX ||
          stream.Seek(static_cast<std::int32_t>(entry.offset), 0) !=
              static_cast<std::int32_t>(entry.offset)) {
        ok = false;
        break;
      }
      spent += std::min<std::uint64_t>(entry.size, stream.Remaining());
      if (spent > budget || ReadTagBody(entry, stream) != 0) {
        ok = false;
        break;
      }
    }
    if (ok) return 0;
  }
  ResetProfile();
  return piximg::CONTRACT_VIOLATION;
}

int MinIccProfile::ReadTagBody(DirectoryEntry& entry, MinIccMemoryStream& stream) {
  std::uint32_t type = 0;
  if (stream.ReadBigEndian32(&type, 1) != 1) return piximg::CONTRACT_VIOLATION;
  std::unique_ptr<MinIccTag> tag = CreateTagForType(type);
  if (entry.offset > INT32_MAX ||
      stream.Seek(static_cast<std::int32_t>(entry.offset), 0) !=
          static_cast<std::int32_t>(entry.offset))
    return piximg::CONTRACT_VIOLATION;
  if (!tag->ReadBody(entry.size, stream)) return piximg::CONTRACT_VIOLATION;
  if (tag->IsMBB()) {
    auto* mbb = static_cast<MinIccMBB*>(tag.get());
    switch (entry.signature) {
      case IccSignature("A2B0"):
      case IccSignature("A2B1"):
      case IccSignature("A2B2"): mbb->SetSpaces(color_space, pcs); break;
      case IccSignature("B2A0"):
      case IccSignature("B2A1"):
      case IccSignature("B2A2"): mbb->SetSpaces(pcs, color_space); break;
      default: break;
    }
  }
  // Every entry of the same offset shares the object; ParseProfile hands it
  // to the later ones through the offset index instead of a directory scan
  // per tag, which a directory of a million entries would make quadratic.
  entry.tag = tag.get();
  tags_by_offset_[entry.offset] = tag.get();
  tags_.push_back(std::move(tag));
  return 0;
}

MinIccTag* MinIccProfile::LookUpTag(std::uint32_t signature) const {
  for (const DirectoryEntry& entry : directory_)
    if (entry.signature == signature) return entry.tag;
  return nullptr;
}

}  // namespace piximgio
