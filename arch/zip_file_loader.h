#pragma once
// Entries of a ZIP archive held in memory: a bundle packed in one file, or a
// zipped model inside a bundle. The archive is opened over the bytes without
// copying them. libzip archives are not safe for concurrent use, so every read
// and Release hold the loader's mutex for their whole length.

#include <mutex>
#include <string>

#include "arch/abstract_file_loader.h"

struct zip;

namespace qz::arch {

class FilePath;

class ZipFileLoader : public AbstractFileLoader {
 public:
  // Over borrowed bytes that the caller keeps alive for the loader's life.
  ZipFileLoader(const void* data, std::size_t size, const std::string& password);
  // Over bytes that the loader now owns; the ZIP data starts at `offset`.
  ZipFileLoader(BinaryFileContent content, std::size_t offset, const std::string& password);
  // Over the bytes of the file at `archive` (read whole and owned). A failure
  // of that read propagates unchanged.
  ZipFileLoader(const FilePath& archive, const std::string& password);
  ~ZipFileLoader() override;

  // An entry is found by exactly the path string (case, directories and
  // separators as stored). Failures, as std::runtime_error:
  //   "Failed to load <p>. Archive is deleted" after Release;
  //   "Failed to load <p> from archive " (no entry of that name);
  //   "Failed to load text data from <p> (internal ptr is null)" and
  //   "Failed to load binary data from <p> (internal ptr is null)" when the
  //   entry's data cannot be read whole.
  std::string GetTextFileContent(const std::string& path) const override;
  BinaryFileContent GetBinaryFileContent(const std::string& path) const override;
  std::string GetBinaryFileContentAsString(const std::string& path) const override;
  // std::logic_error "not implemented".
  std::string GetRootDirectory() const override;
  // Closes the archive and frees the bytes it owns; a second call does nothing.
  void Release() const override;

 private:
  class Archive;
  // Reads one entry whole into a Sink; `what` names the read in its failure.
  template <typename Sink>
  auto ReadEntry(const std::string& path, const char* what) const;
  void Open(const char* data, std::size_t size, const std::string& password, const std::string& failure);

  mutable std::mutex mutex_;
  mutable BinaryFileContent owned_;
  mutable ::zip* archive_ = nullptr;
  std::size_t archive_size_ = 0;
};

}  // namespace qz::arch
