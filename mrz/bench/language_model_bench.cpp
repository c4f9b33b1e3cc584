// MRZ type detection of the language model: 3 recognised lines of 44 cells
// (3 variants each) against 20 types of 3 pattern lines of 44 characters,
// in microseconds per call. Nothing comparable is packaged; the figure is
// absolute (work: 20 x 132 pattern positions).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "mrz/mrz_language_model.h"

namespace {

using namespace qz::ocr;

constexpr int kTypes = 20;
constexpr int kLines = 3;
constexpr int kCells = 44;

// Type t: a literal first character, then letters, digits or anything.
std::string Pattern(int type, int line) {
  const char classes[] = {'@', '#', '*', '$'};
  std::string pattern(1, static_cast<char>('A' + (type + line) % 26));
  for (int i = 1; i < kCells; ++i) pattern += classes[(type + line + i) % 4];
  return pattern;
}

class Model {
 public:
  Model() : root_(std::filesystem::temp_directory_path() / ("mrz_model_bench_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(root_);
    std::string types;
    for (int t = 0; t < kTypes; ++t) {
      std::string patterns;
      std::string layouts;
      for (int l = 0; l < kLines; ++l) {
        patterns += (l ? ", \"" : "\"") + Pattern(t, l) + "\"";
        layouts += (l ? ", \"" : "\"") + std::string(kCells, static_cast<char>('a' + l)) + "\"";
      }
      std::ofstream(root_ / ("t" + std::to_string(t) + ".json"))
          << R"({"__type__": "type)" << t << R"(", "pattern": [)" << patterns << R"(], "layout": [)" << layouts
          << R"(], "layout_legend": {"a": "a", "b": "b", "c": "c"}, "postprocessing": [], "doc_type": ""})";
      types += (t ? ", \"" : "\"") + std::to_string(t) + "\": \"t" + std::to_string(t) + ".json\"";
    }
    std::ofstream(root_ / "model.json") << R"({"mrz_types": {)" << types << "}}";
    const qz::arch::FilePath path(new qz::arch::RootedFileLoader(root_.string()), "model.json", storage_, false,
                                  false);
    model_ = path.GetComponent<MrzLanguageModel>();
  }
  ~Model() { std::filesystem::remove_all(root_); }
  const MrzLanguageModel& get() const { return *model_; }

 private:
  std::filesystem::path root_;
  std::shared_ptr<qz::arch::ComponentStorage> storage_ = std::make_shared<qz::arch::ComponentStorage>();
  std::shared_ptr<MrzLanguageModel> model_;
};

std::vector<OcrString> Lines() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> character(0, 36);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<";
  std::vector<OcrString> lines(kLines);
  for (int l = 0; l < kLines; ++l) {
    for (int i = 0; i < kCells; ++i) {
      OcrCell cell;
      for (int v = 0; v < 3; ++v) {
        const char c = i == 0 && v == 0 ? static_cast<char>('A' + (3 + l) % 26) : alphabet[character(rng)];
        cell.variants.push_back({static_cast<std::uint16_t>(c), unit(rng), 0.0f});
      }
      lines[l].cells.push_back(cell);
    }
  }
  return lines;
}

void DetectMrzType(benchmark::State& state) {
  const Model model;
  const std::vector<OcrString> lines = Lines();
  for (auto _ : state) benchmark::DoNotOptimize(model.get().DetectMrzType(lines));
  state.SetItemsProcessed(state.iterations() * kTypes);
}
BENCHMARK(DetectMrzType)->Unit(benchmark::kMicrosecond);

}  // namespace
