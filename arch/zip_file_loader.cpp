#include "arch/zip_file_loader.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "arch/file_path.h"

namespace qz::arch {

namespace {

// Archives opened from memory have no file name.
const char kArchiveName[] = "";

// An entry's size comes from the archive's directory, which a damaged or
// hostile archive may overstate. The first allocation is bounded by what the
// entry's compressed bytes can plausibly inflate to (an honest entry is read
// into one buffer of its size); beyond that the buffer grows only as inflated
// bytes actually arrive.
constexpr std::size_t kMinFirstChunk = std::size_t{1} << 20;
constexpr std::uint64_t kPlausibleInflation = 8;

// The compressed size is a directory record too: it counts for no more than
// the archive's bytes.
std::size_t FirstChunk(const zip_stat_t& stat, std::size_t size, std::size_t archive_size) {
  std::uint64_t plausible = kMinFirstChunk;
  if ((stat.valid & ZIP_STAT_COMP_SIZE) != 0) {
    const std::uint64_t compressed = std::min<std::uint64_t>(stat.comp_size, archive_size);
    plausible = std::max<std::uint64_t>(plausible, compressed * kPlausibleInflation);
  }
  return static_cast<std::size_t>(std::min<std::uint64_t>(size, plausible));
}

// A growable byte buffer handed over as a BinaryFileContent.
struct ByteSink {
  BinaryFileContent content;
  std::size_t capacity = 0;

  char* Reserve(std::size_t total) {
    if (total <= capacity) return content.data.get();
    std::unique_ptr<char[]> grown(new char[total]);
    if (content.size > 0) std::memcpy(grown.get(), content.data.get(), content.size);
    content.data = std::move(grown);
    capacity = total;
    return content.data.get();
  }
  void SetSize(std::size_t size) { content.size = size; }
  BinaryFileContent Take() { return std::move(content); }
};

struct StringSink {
  std::string text;
  char* Reserve(std::size_t total) {
    if (total > text.size()) text.resize(total);
    return text.data();
  }
  void SetSize(std::size_t size) { text.resize(size); }
  std::string Take() { return std::move(text); }
};

}  // namespace

ZipFileLoader::ZipFileLoader(const void* data, std::size_t size, const std::string& password) {
  Open(static_cast<const char*>(data), size, password, "Failed to open archive from buffer");
}

ZipFileLoader::ZipFileLoader(BinaryFileContent content, std::size_t offset, const std::string& password)
    : owned_(std::move(content)) {
  if (offset > owned_.size) throw std::runtime_error("Failed to open archive from buffer");
  Open(owned_.data.get() + offset, owned_.size - offset, password, "Failed to open archive from buffer");
}

ZipFileLoader::ZipFileLoader(const FilePath& archive, const std::string& password)
    : owned_(archive.GetBinaryFileContent()) {
  Open(owned_.data.get(), owned_.size, password,
       "Failed to open archive from filepath (uri " + archive.GetPath() + ")");
}

ZipFileLoader::~ZipFileLoader() { Release(); }

void ZipFileLoader::Open(const char* data, std::size_t size, const std::string& password,
                         const std::string& failure) {
  zip_error_t error;
  zip_error_init(&error);
  // An empty buffer is no archive; libzip wants a non-null pointer even then.
  zip_source_t* source = (data == nullptr || size == 0) ? nullptr : zip_source_buffer_create(data, size, 0, &error);
  ::zip* archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    if (source != nullptr) zip_source_free(source);
    zip_error_fini(&error);
    throw std::runtime_error(failure);
  }
  zip_error_fini(&error);
  if (!password.empty() && zip_set_default_password(archive, password.c_str()) != 0) {
    zip_discard(archive);
    throw std::runtime_error(failure);
  }
  archive_ = archive;
  archive_size_ = size;
}

template <typename Sink>
auto ZipFileLoader::ReadEntry(const std::string& path, const char* what) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (archive_ == nullptr) throw std::runtime_error("Failed to load " + path + ". Archive is deleted");
  const zip_int64_t index = zip_name_locate(archive_, path.c_str(), 0);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (index < 0 || zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
    throw std::runtime_error("Failed to load " + path + " from archive " + kArchiveName);
  }
  const auto failure = [&] {
    return std::runtime_error(std::string("Failed to load ") + what + " data from " + path + " (internal ptr is null)");
  };
  if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > SIZE_MAX / 2) throw failure();
  const std::size_t size = static_cast<std::size_t>(stat.size);

  zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) throw failure();
  Sink sink;
  const std::size_t first = FirstChunk(stat, size, archive_size_);
  std::size_t done = 0;
  bool complete = true;
  try {
    while (done < size) {
      const std::size_t reserve = std::min(size, std::max(done * 2, first));
      char* buffer = sink.Reserve(reserve);
      const zip_int64_t got = zip_fread(file, buffer + done, reserve - done);
      if (got <= 0) {
        complete = false;
        break;
      }
      done += static_cast<std::size_t>(got);
    }
  } catch (...) {
    zip_fclose(file);
    throw;
  }
  // Closing reports a checksum mismatch of an entry read to its end.
  if (zip_fclose(file) != 0) complete = false;
  if (!complete) throw failure();
  sink.SetSize(size);
  return sink.Take();
}

std::string ZipFileLoader::GetTextFileContent(const std::string& path) const {
  return ReadEntry<StringSink>(path, "text");
}

BinaryFileContent ZipFileLoader::GetBinaryFileContent(const std::string& path) const {
  return ReadEntry<ByteSink>(path, "binary");
}

std::string ZipFileLoader::GetBinaryFileContentAsString(const std::string& path) const {
  return ReadEntry<StringSink>(path, "binary");
}

std::string ZipFileLoader::GetRootDirectory() const { throw std::logic_error("not implemented"); }

void ZipFileLoader::Release() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (archive_ != nullptr) {
    zip_discard(archive_);
    archive_ = nullptr;
  }
  owned_ = BinaryFileContent();
}

}  // namespace qz::arch
