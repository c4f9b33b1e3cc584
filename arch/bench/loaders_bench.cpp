// Reading bundles and models through the loaders beside plain libzip: the
// sample bundle from its folder and from its archive, and a 20 MB model entry
// of an archive.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "arch/file_loader.h"
#include "arch/file_path.h"
#include "arch/zip_file_loader.h"

namespace {

namespace fs = std::filesystem;

// The repository's data folder holds the sample bundle.
fs::path DataDir() { return fs::path(QZ_SOURCE_DIR) / "data"; }

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> BundleFiles() {
  std::vector<std::string> files;
  const fs::path root = DataDir() / "bundle";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).string());
  }
  return files;
}

void ReadBundleFolder(benchmark::State& state) {
  const std::vector<std::string> files = BundleFiles();
  const std::string root = (DataDir() / "bundle").string();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const qz::arch::FilePath bundle(std::make_shared<qz::arch::RootedFileLoader>(root), "", {}, true, true);
    for (const std::string& file : files) bytes += (bundle / file).GetTextFileContent().size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(ReadBundleFolder)->Name("ReadBundle/folder/qz")->Unit(benchmark::kMicrosecond);

void ReadBundleZip(benchmark::State& state) {
  const std::string archive = ReadAll(DataDir() / "bundle.zip");
  const std::vector<std::string> files = BundleFiles();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const qz::arch::FilePath bundle(std::make_shared<qz::arch::ZipFileLoader>(archive.data(), archive.size(), ""), "",
                                    {}, true, true);
    for (const std::string& file : files) bytes += (bundle / file).GetTextFileContent().size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(ReadBundleZip)->Name("ReadBundle/zip/qz")->Unit(benchmark::kMicrosecond);

// The same reads with libzip alone: open over the bytes, locate, stat, read.
std::size_t LibzipRead(zip_t* archive, const std::string& name, std::unique_ptr<char[]>& buffer) {
  zip_stat_t stat;
  if (zip_stat(archive, name.c_str(), 0, &stat) != 0) return 0;
  buffer.reset(new char[stat.size]);
  zip_file_t* file = zip_fopen_index(archive, stat.index, 0);
  const zip_int64_t got = zip_fread(file, buffer.get(), stat.size);
  zip_fclose(file);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

zip_t* LibzipOpen(const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  return archive;
}

void ReadBundleLibzip(benchmark::State& state) {
  const std::string archive = ReadAll(DataDir() / "bundle.zip");
  const std::vector<std::string> files = BundleFiles();
  std::size_t bytes = 0;
  std::unique_ptr<char[]> buffer;
  for (auto _ : state) {
    zip_t* zip = LibzipOpen(archive);
    for (const std::string& file : files) bytes += LibzipRead(zip, file, buffer);
    zip_discard(zip);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(ReadBundleLibzip)->Name("ReadBundle/zip/libzip")->Unit(benchmark::kMicrosecond);

// A 20 MB model (half noise, half runs, as weights files are) zipped with
// the zip tool once per process.
const std::string& ModelArchive() {
  static const std::string bytes = [] {
    const fs::path dir = fs::temp_directory_path() / ("qz_loader_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string model(20u << 20, '\0');
    std::mt19937 random(7);
    for (std::size_t i = 0; i < model.size(); ++i) model[i] = (i / 4096) % 2 == 0 ? static_cast<char>(random()) : 'w';
    std::ofstream(dir / "model.bin", std::ios::binary) << model;
    const std::string command = "cd '" + dir.string() + "' && zip -q -1 model.zip model.bin";
    std::string archive;
    if (std::system(command.c_str()) == 0) archive = ReadAll(dir / "model.zip");
    fs::remove_all(dir);
    return archive;
  }();
  return bytes;
}

void ReadModelQz(benchmark::State& state) {
  const std::string& archive = ModelArchive();
  const qz::arch::FilePath model(std::make_shared<qz::arch::ZipFileLoader>(archive.data(), archive.size(), ""),
                                 "model.bin", {}, true, true);
  std::size_t bytes = 0;
  for (auto _ : state) bytes += model.GetBinaryFileContent().size;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(ReadModelQz)->Name("ReadModel/zip20MB/qz")->Unit(benchmark::kMillisecond);

void ReadModelLibzip(benchmark::State& state) {
  const std::string& archive = ModelArchive();
  zip_t* zip = LibzipOpen(archive);
  std::unique_ptr<char[]> buffer;
  std::size_t bytes = 0;
  for (auto _ : state) bytes += LibzipRead(zip, "model.bin", buffer);
  zip_discard(zip);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(ReadModelLibzip)->Name("ReadModel/zip20MB/libzip")->Unit(benchmark::kMillisecond);

}  // namespace
