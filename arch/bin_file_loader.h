#pragma once
// Entries of a packed binary-data container (a packed model), held in memory
// whole and sliced on each read.
//
// Container layout: a little-endian uint32 H, then H bytes of header text,
// then the data area. The header lists entries as "name:offset?size?", where
// each "?" is any single character; offsets count from the start of the data
// area, and offsets and sizes are taken modulo 2^32. The first component of
// the first entry's name is the container's root directory.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "arch/abstract_file_loader.h"

namespace qz::arch {

class FilePath;

struct BinFileEntry {
  std::string name;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

class BinFileLoader : public AbstractFileLoader {
 public:
  // Reads the container through `container` (read failures propagate) and
  // indexes its header. A malformed header is no error: parsing stops where no
  // ':' follows, and the entries before it stay readable.
  explicit BinFileLoader(const FilePath& container);
  // The same over bytes already in memory (the loader takes them over).
  explicit BinFileLoader(BinaryFileContent container);

  // Failures, as std::runtime_error:
  //   "File not found in binary data: <p>" (no entry of that name);
  //   "Failed to get binary file contents for: <p>" after Release, and, with
  //   " (entry lies outside the container)" appended, for an entry whose
  //   bytes would lie past the end of the container;
  //   "Failed to get binary file contents as string for: <p>" for the
  //   as-string read of an empty entry.
  std::string GetTextFileContent(const std::string& path) const override;
  BinaryFileContent GetBinaryFileContent(const std::string& path) const override;
  std::string GetBinaryFileContentAsString(const std::string& path) const override;
  // The first entry's name up to its first "/"; "Failed to get root
  // directory." when there is none.
  std::string GetRootDirectory() const override;
  // Frees the container's bytes; the index stays, so entries are still found
  // but can no longer be read.
  void Release() const override;

  std::size_t GetEntriesCount() const;
  std::vector<std::string> GetEntryNames() const;

 private:
  void Parse();
  const BinFileEntry& Find(const std::string& path) const;

  mutable std::mutex mutex_;
  std::unordered_map<std::string, BinFileEntry> entries_;
  std::uint32_t header_length_ = 0;
  mutable std::unique_ptr<char[]> container_;
  mutable std::size_t container_size_ = 0;
  std::string first_entry_name_;
};

}  // namespace qz::arch
