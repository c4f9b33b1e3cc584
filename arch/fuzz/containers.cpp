// The two packed formats read from outside: ZIP archives held in memory and
// packed binary containers. Every entry of whatever the bytes declare is read
// through the loaders; a hostile input may only give their errors.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "arch/bin_file_loader.h"
#include "arch/zip_file_loader.h"

namespace {

std::vector<std::string> ZipEntryNames(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> names;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  zip_t* archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    if (source != nullptr) zip_source_free(source);
  } else {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && i < 64; ++i) {
      const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
      if (name != nullptr) names.emplace_back(name);
    }
    zip_discard(archive);
  }
  zip_error_fini(&error);
  return names;
}

template <typename Loader>
void ReadAll(const Loader& loader, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    try {
      loader.GetTextFileContent(name);
    } catch (const std::runtime_error&) {
    }
    try {
      loader.GetBinaryFileContent(name);
    } catch (const std::runtime_error&) {
    }
    try {
      loader.GetBinaryFileContentAsString(name);
    } catch (const std::runtime_error&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const qz::arch::ZipFileLoader zip(data, size, "");
    ReadAll(zip, ZipEntryNames(data, size));
    zip.Release();
    ReadAll(zip, {"a.json"});
  } catch (const std::runtime_error&) {
  }

  qz::arch::BinaryFileContent bytes;
  bytes.data.reset(new char[size > 0 ? size : 1]);
  for (std::size_t i = 0; i < size; ++i) bytes.data[i] = static_cast<char>(data[i]);
  bytes.size = size;
  const qz::arch::BinFileLoader bin(std::move(bytes));
  ReadAll(bin, bin.GetEntryNames());
  try {
    bin.GetRootDirectory();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
