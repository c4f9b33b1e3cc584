#pragma once
// An ICC profile read from memory: the 128-byte header, the tag directory and
// the tag objects, all read when the profile is parsed.

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "piximgio/icc/icc_memory_stream.h"
#include "piximgio/icc/icc_tag.h"

namespace piximgio {

class MinIccProfile {
 public:
  struct DirectoryEntry {
    std::uint32_t signature;
    std::uint32_t offset;  // from the start of the profile
    std::uint32_t size;
    MinIccTag* tag;  // owned by the profile's tag list; shared by entries of one offset
  };

  MinIccProfile() = default;
  MinIccProfile(const MinIccProfile&) = delete;
  MinIccProfile& operator=(const MinIccProfile&) = delete;
  ~MinIccProfile() { ResetProfile(); }

  // 0 with header, directory and every tag read; -1 with the profile reset.
  int ParseProfile(MinIccMemoryStream& stream);
  // The tag of the first directory entry with that signature, or null.
  MinIccTag* LookUpTag(std::uint32_t signature) const;
  // Back to the constructed state: no tags, no directory, header zero.
  void ResetProfile();

  int ParseHeader(MinIccMemoryStream& stream);
  int ReadTagBody(DirectoryEntry& entry, MinIccMemoryStream& stream);

  const std::vector<DirectoryEntry>& Directory() const { return directory_; }

  // Header, in host byte order.
  std::uint32_t profile_size = 0;
  std::uint32_t cmm_type = 0;
  std::uint32_t version = 0;
  std::uint32_t device_class = 0;
  std::uint32_t color_space = 0;
  std::uint32_t pcs = 0;
  std::array<std::uint16_t, 6> creation_date{};
  std::uint32_t file_signature = 0;
  std::uint32_t platform = 0;
  std::uint32_t flags = 0;
  std::uint32_t manufacturer = 0;
  std::uint32_t model = 0;
  std::uint64_t attributes = 0;
  std::uint32_t rendering_intent = 0;
  std::array<float, 3> illuminant{};
  std::uint32_t creator = 0;
  std::array<std::uint8_t, 16> profile_id{};
  std::array<std::uint8_t, 28> reserved{};

 private:
  std::vector<DirectoryEntry> directory_;
  std::vector<std::unique_ptr<MinIccTag>> tags_;
  std::unordered_map<std::uint32_t, MinIccTag*> tags_by_offset_;
};

}  // namespace piximgio
