// Reading the MRZ of the 1000 x 704 sample passport page, one thread:
//   sample_page_mrz/qz         the "mrz" zone workflow on the whole page: the
//                              line-graph finder, rectification, preparation,
//                              segmentation and 88 character recognitions;
//   sample_page_mrz/tesseract  Tesseract 5 (LSTM, page segmentation mode 7,
//                              whitelist A-Z0-9<) on the two MRZ lines cut
//                              from the page by their ground-truth boxes.
// Per stage: the finder alone (the rest of sample_page_mrz/qz is the
// rectification, preparation, segmentation and recognition), and the
// finder's scaling, Gaussian and labelling steps beside OpenCV's
// cv::resize(INTER_AREA), cv::GaussianBlur and cv::connectedComponentsWithStats.
// Counters "chars_right" and "lines_right" give accuracy on the page; the
// heldout_mrzs cases read the engine tests' 15 held-out synthetic MRZs (the
// engine on each zone, Tesseract on each line's ground-truth box) and give
// the shares right.

#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "id/engine_components.h"
#include "piximg/gauss_filter.h"
#include "piximg/label_zero_regions.h"
#include "piximg/niblack.h"
#include "piximg/record.h"
#include "piximg/scale.h"
#include "piximgio/image_file_io.h"
#include "recognizer/mrz_engine/mrz_zone_processor.h"
#include "recognizer/mrz_engine/testing/sample_bundle.h"

namespace {

const std::filesystem::path kRoot(QZ_SOURCE_DIR);
const std::string kLines[2] = {"P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<",
                               "L898902C36UTO7408122F1204159ZE184226B<<<<<10"};
// Ground-truth boxes of the two lines on the page (x, y, width, height).
const MinRect kBoxes[2] = {{24, 588, 920, 36}, {24, 643, 920, 36}};

qz::arch::FilePath BundlePath(const std::string& path) { return tolvex_internal::testing::SampleBundlePath(path); }

// The visible page as the reader delivers it: RGB.
const PixImg& Page() {
  static PixImg rgb = [] {
    PixImg file{};
    const std::string path = (kRoot / "data/simulated_scanner/vis.png").string();
    piximgio::ReadFilePrototype(&file, path.c_str(), 0);
    piximg::AllocImage(file, 16);
    piximgio::LoadFile(&file, path.c_str(), 0);
    PixImg out{};
    piximg::SetupPrototype(out, file.width, file.height, 3, TYP_UINT8);
    for (int y = 0; y < file.height; ++y)
      for (int x = 0; x < file.width; ++x)
        for (int c = 0; c < 3; ++c)
          piximg::GetLine<std::uint8_t>(out, y)[3 * x + c] = piximg::GetLine<std::uint8_t>(file, y)[file.channels * x + c];
    piximg::FreeImage(file);
    return out;
  }();
  return rgb;
}

const PixImg& GreyPage() {
  static PixImg grey = [] {
    const PixImg& page = Page();
    PixImg out{};
    piximg::SetupPrototype(out, page.width, page.height, 1, TYP_UINT8);
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x) {
        const std::uint8_t* p = piximg::GetLine<std::uint8_t>(page, y) + 3 * x;
        piximg::GetLine<std::uint8_t>(out, y)[x] = static_cast<std::uint8_t>((p[0] + p[1] + p[2]) / 3);
      }
    return out;
  }();
  return grey;
}

void Score(benchmark::State& state, const std::string read[2]) {
  int chars = 0, lines = 0;
  for (int l = 0; l < 2; ++l) {
    for (std::size_t c = 0; c < kLines[l].size() && c < read[l].size(); ++c) chars += read[l][c] == kLines[l][c];
    lines += read[l] == kLines[l];
  }
  state.counters["chars_right"] = chars;
  state.counters["lines_right"] = lines;
}

void BM_SamplePageMrz_Qz(benchmark::State& state) {
  qz::id::RegisterEngineComponents();
  const auto workflow = BundlePath("engines/mrz/mrz_zone.json").GetComponent<qz::zpw::ZoneProcessingWorkflow>();
  const auto session = workflow->SpawnSession(
      std::make_shared<qz::fpw::SessionOptions>(qz::fpw::SessionOptions{{"enableMultiThreading", "false"}}), nullptr);
  std::string read[2];
  const std::unique_ptr<qz::zpw::DocumentZoneConfiguration> no_zone;
  const qz::zpw::RoiExtractorInfo roi;
  for (auto _ : state) {
    auto zone = qz::utils::ImageOverlaysContainer::Create();
    zone->AddImageOverlay<std::uint8_t>(Page(), qz::utils::OverlayType::VIS);
    qz::fpw::PhysicalFieldMap fields;
    qz::ocr::ConfidenceInfo confidence;
    qz::tplfinder::Template tmpl;
    session->ProcessCroppedZone(fields, no_zone, zone, confidence, tmpl, roi);
    for (int l = 0; l < 2; ++l) {
      const auto it = fields.find("mrz2_line" + std::to_string(l + 1));
      read[l] = it == fields.end() ? "" : qz::ocr::OcrString::GetBestString(it->second.GetOcrField().value);
    }
  }
  Score(state, read);
}
BENCHMARK(BM_SamplePageMrz_Qz)->Name("sample_page_mrz/qz")->Unit(benchmark::kMillisecond);

// Tesseract on one thread, reading single lines of MRZ characters; false
// (the benchmark skipped) without its English data.
bool StartLineReader(tesseract::TessBaseAPI& api, benchmark::State& state) {
  ::setenv("OMP_THREAD_LIMIT", "1", 1);
  if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
    state.SkipWithError("tesseract eng data missing");
    return false;
  }
  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  api.SetVariable("tessedit_char_whitelist", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<");
  return true;
}

void BM_SamplePageMrz_Tesseract(benchmark::State& state) {
  tesseract::TessBaseAPI api;
  if (!StartLineReader(api, state)) return;
  const PixImg& grey = GreyPage();
  std::string read[2];
  for (auto _ : state) {
    for (int l = 0; l < 2; ++l) {
      const MinRect& b = kBoxes[l];
      api.SetImage(piximg::GetLine<std::uint8_t>(grey, b.y) + b.x, b.width, b.height, 1, grey.stride);
      std::unique_ptr<char[]> text(api.GetUTF8Text());
      read[l] = text ? std::string(text.get()) : "";
      while (!read[l].empty() && (read[l].back() == '\n' || read[l].back() == ' ')) read[l].pop_back();
    }
  }
  api.End();
  Score(state, read);
}
BENCHMARK(BM_SamplePageMrz_Tesseract)->Name("sample_page_mrz/tesseract")->Unit(benchmark::kMillisecond);

// ---- the held-out synthetic MRZs of the engine's tests ------------------------

struct HeldOut {
  PixImg image{};
  std::vector<std::string> lines;
  std::vector<MinRect> boxes;
};

const std::vector<HeldOut>& HeldOutSet() {
  static const std::vector<HeldOut> set = [] {
    const std::filesystem::path dir = kRoot / "recognizer/mrz_engine/tests/data";
    std::vector<HeldOut> out;
    std::ifstream truth(dir / "heldout.txt"), boxes(dir / "heldout_boxes.txt");
    std::string row, box_row;
    while (std::getline(truth, row) && std::getline(boxes, box_row)) {
      HeldOut h;
      std::istringstream in(row), bin(box_row);
      std::string file, line;
      in >> file;
      while (in >> line) h.lines.push_back(line);
      bin >> file;
      MinRect b;
      while (bin >> b.x >> b.y >> b.width >> b.height) h.boxes.push_back(b);
      const std::string path = (dir / file).string();
      piximgio::ReadFilePrototype(&h.image, path.c_str(), 0);
      piximg::AllocImage(h.image, 16);
      piximgio::LoadFile(&h.image, path.c_str(), 0);
      out.push_back(h);
    }
    return out;
  }();
  return set;
}

void Tally(benchmark::State& state, const std::vector<std::vector<std::string>>& read) {
  int chars = 0, total = 0, lines = 0, line_total = 0;
  const auto& set = HeldOutSet();
  for (std::size_t k = 0; k < set.size(); ++k)
    for (std::size_t l = 0; l < set[k].lines.size(); ++l) {
      const std::string& truth = set[k].lines[l];
      const std::string got = l < read[k].size() ? read[k][l] : "";
      for (std::size_t c = 0; c < truth.size() && c < got.size(); ++c) chars += got[c] == truth[c];
      total += static_cast<int>(truth.size());
      lines += got == truth;
      ++line_total;
    }
  state.counters["chars_right"] = static_cast<double>(chars) / total;
  state.counters["lines_right"] = static_cast<double>(lines) / line_total;
}

void BM_HeldOut_Qz(benchmark::State& state) {
  qz::id::RegisterEngineComponents();
  const tolvex_internal::MrzInternalEngine engine(BundlePath("engines/mrz/mrz_internal_engine.json"));
  const auto& set = HeldOutSet();
  std::vector<std::vector<std::string>> read(set.size());
  for (auto _ : state) {
    for (std::size_t k = 0; k < set.size(); ++k) {
      auto zone = qz::utils::ImageOverlaysContainer::Create();
      zone->AddImageOverlay<std::uint8_t>(set[k].image, qz::utils::OverlayType::GRAYSCALE);
      auto pre = qz::utils::ImageOverlaysContainer::Create();
      bool found = false;
      MinQuad2d quad{};
      const auto fields = engine.ProcessImage(zone, pre, found, quad, {"mrz.mrp", "mrz.td1", "mrz.td2"}, "mrz",
                                              false, false, nullptr, false, false);
      const std::string prefix = set[k].lines.size() == 2 ? "mrz2_line" : "mrz3_line";
      read[k].clear();
      for (std::size_t l = 0; l < set[k].lines.size(); ++l) {
        const auto it = fields.find(prefix + std::to_string(l + 1));
        read[k].push_back(it == fields.end() ? "" : qz::ocr::OcrString::GetBestString(it->second.GetOcrField().value));
      }
    }
  }
  Tally(state, read);
}
BENCHMARK(BM_HeldOut_Qz)->Name("heldout_mrzs/qz")->Unit(benchmark::kMillisecond);

void BM_HeldOut_Tesseract(benchmark::State& state) {
  tesseract::TessBaseAPI api;
  if (!StartLineReader(api, state)) return;
  const auto& set = HeldOutSet();
  std::vector<std::vector<std::string>> read(set.size());
  for (auto _ : state) {
    for (std::size_t k = 0; k < set.size(); ++k) {
      read[k].clear();
      for (const MinRect& b : set[k].boxes) {
        const PixImg& img = set[k].image;
        api.SetImage(piximg::GetLine<std::uint8_t>(img, b.y) + b.x, b.width, b.height, 1, img.stride);
        std::unique_ptr<char[]> text(api.GetUTF8Text());
        std::string got = text ? std::string(text.get()) : "";
        while (!got.empty() && (got.back() == '\n' || got.back() == ' ')) got.pop_back();
        read[k].push_back(got);
      }
    }
  }
  api.End();
  Tally(state, read);
}
BENCHMARK(BM_HeldOut_Tesseract)->Name("heldout_mrzs/tesseract")->Unit(benchmark::kMillisecond);

// ---- stages -------------------------------------------------------------------

void BM_Finder(benchmark::State& state) {
  qz::id::RegisterEngineComponents();
  const auto finder = BundlePath("engines/mrz/mrz_finder.json").GetComponent<qz::tplfinder::TplFinderEngineInteface>();
  qz::tplfinder::TplFinderSessionOptions request;
  request.templates = {"mrz:2_lines", "mrz:3_lines"};
  const auto session = finder->SpawnSession(request, nullptr);
  for (auto _ : state) {
    auto frame = qz::utils::ImageOverlaysContainer::Create();
    frame->AddImageOverlay<std::uint8_t>(Page(), qz::utils::OverlayType::VIS);
    qz::tplfinder::TplFinderResult result;
    session->ProcessStreamFrame(frame, result);
    benchmark::DoNotOptimize(result.variants.size());
  }
}
BENCHMARK(BM_Finder)->Name("stage_finder/qz")->Unit(benchmark::kMillisecond);

// The finder's working size: the page's 1000 columns to 800.
void BM_Scale_Qz(benchmark::State& state) {
  const PixImg& src = GreyPage();
  PixImg dst{};
  piximg::CloneResizedPrototype(dst, src, 800, 563);
  for (auto _ : state) piximg::Scale<std::uint8_t, QO_SUBPIXEL>(dst, src);
  piximg::FreeImage(dst);
}
BENCHMARK(BM_Scale_Qz)->Name("finder_scale/qz");

void BM_Scale_OpenCV(benchmark::State& state) {
  // OpenCV splits images among its worker threads unless told otherwise.
  cv::setNumThreads(1);
  const PixImg& src = GreyPage();
  const cv::Mat in(src.height, src.width, CV_8UC1, src.p_zero_line, static_cast<std::size_t>(src.stride));
  cv::Mat out;
  for (auto _ : state) cv::resize(in, out, cv::Size(800, 563), 0, 0, cv::INTER_AREA);
}
BENCHMARK(BM_Scale_OpenCV)->Name("finder_scale/opencv");

void BM_Gauss_Qz(benchmark::State& state) {
  const PixImg& src = GreyPage();
  PixImg dst{};
  piximg::ClonePrototype(dst, src);
  for (auto _ : state) GaussFilterImage(&dst, &src, 0.5f, 0.5f, BO_REPEAT);
  piximg::FreeImage(dst);
}
BENCHMARK(BM_Gauss_Qz)->Name("finder_gauss/qz");

void BM_Gauss_OpenCV(benchmark::State& state) {
  cv::setNumThreads(1);
  const PixImg& src = GreyPage();
  const cv::Mat in(src.height, src.width, CV_8UC1, src.p_zero_line, static_cast<std::size_t>(src.stride));
  cv::Mat out;
  for (auto _ : state) cv::GaussianBlur(in, out, cv::Size(0, 0), 0.5, 0.5, cv::BORDER_REPLICATE);
}
BENCHMARK(BM_Gauss_OpenCV)->Name("finder_gauss/opencv");

const PixImg& Binary() {
  static PixImg bin = [] {
    PixImg out{};
    piximg::ClonePrototype(out, GreyPage());
    BinarizeNiblackImage(&out, &GreyPage(), 24, 24, 1.0, 7.0, BO_REPEAT, false);
    return out;
  }();
  return bin;
}

void BM_Label_Qz(benchmark::State& state) {
  const PixImg& mask = Binary();
  PixImg labels{};
  piximg::CloneRetypifiedPrototype(labels, mask, TYP_UINT32);
  std::uint32_t count = 0;
  for (auto _ : state) LabelZeroRegions(&labels, &mask, &count);
  piximg::FreeImage(labels);
  state.counters["regions"] = count;
}
BENCHMARK(BM_Label_Qz)->Name("finder_label/qz");

void BM_Label_OpenCV(benchmark::State& state) {
  cv::setNumThreads(1);
  const PixImg& mask = Binary();
  const cv::Mat in(mask.height, mask.width, CV_8UC1, mask.p_zero_line, static_cast<std::size_t>(mask.stride));
  cv::Mat ink = in == 0, labels, stats, centroids;
  int count = 0;
  for (auto _ : state) count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 4, CV_32S);
  state.counters["regions"] = count - 1;
}
BENCHMARK(BM_Label_OpenCV)->Name("finder_label/opencv");

}  // namespace
