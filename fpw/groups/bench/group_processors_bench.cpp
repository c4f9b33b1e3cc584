// Benchmarks of the field-group processors, single-threaded.
//
// "recropping": one marked 400 x 60 field of a slightly slanted quadrangle,
// widened by a one-pixel gap on the left, cut again out of a 2000 x 1200
// colour frame by the "recropping" session (bilinear, white border), the new
// image stored as the field's working overlay; beside OpenCV's
// warpPerspective of the same quadrangle (INTER_LINEAR, BORDER_CONSTANT 255)
// into a new Mat.
//
// "deshear": one 400 x 60 grey field through the "deshearer" session with the
// "dummy" engine (estimate: no slant; straightening: a copy, written back
// into the field's own pixels); beside OpenCV's warpAffine of the field with
// the shear matrix of a slant of 0.2 about the middle row (INTER_LINEAR,
// BORDER_CONSTANT 255). The estimating engines come with their family; the
// figure measures what the processor adds around the engine.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "arch/component_registry.h"
#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "common/json_document.h"
#include "fpw/field_group_processing_workflow.h"
#include "fpw/physical_field.h"
#include "id/engine_components.h"
#include "piximg/record.h"
#include "recognizer/documents/objects/document_template.h"

namespace {

constexpr int kFrameWidth = 2000, kFrameHeight = 1200;
constexpr int kFieldWidth = 400, kFieldHeight = 60;

cv::Mat MatOf(const PixImg& img) {
  return cv::Mat(img.height, img.width, CV_8UC(img.channels), img.p_zero_line, static_cast<std::size_t>(img.stride));
}

void Fill(PixImg& image, int width, int height, int channels) {
  piximg::SetupPrototype(image, width, height, channels, TYP_UINT8);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = piximg::GetLine(image, y);
    for (int x = 0; x < width * channels; ++x) row[x] = static_cast<std::uint8_t>((x * 7 + y * 13 + (x ^ y)) & 0xFF);
  }
}

qz::arch::FilePath Bundle() {
  static const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  return qz::arch::FilePath(std::make_shared<const qz::arch::RootedFileLoader>(QZ_SOURCE_DIR),
                            "fpw/groups/tests/data", storage, false, true);
}

std::unique_ptr<tolvex_internal::FieldGroupProcessingWorkflow> Processor(const std::string& type,
                                                                         const std::string& settings) {
  const qz::yajl::Document document(
      R"({"mclass": "FieldGroupProcessingWorkflow", "type": ")" + type + R"(", "settings": )" + settings + "}", "b");
  return qz::arch::CreateFromConfig<tolvex_internal::FieldGroupProcessingWorkflow>(qz::yajl::Node(document), Bundle());
}

const qz::fpw::FieldQuad kQuad{{800, 500}, {1200, 510}, {1198, 570}, {798, 560}};

void BM_RecroppingQz(benchmark::State& state) {
  cv::setNumThreads(1);
  qz::id::RegisterEngineComponents();
  piximg::ImageGuard frame, small;
  Fill(*frame, kFrameWidth, kFrameHeight, 3);
  Fill(*small, 8, 2, 3);
  const qz::yajl::Document node(R"({"config": "page_config.json", "zones": {},
      "fields": {"f": {"workflow": {"mclass": "FieldProcessingWorkflow", "type": "dummy"}}}})", "t");
  auto tpl = std::make_unique<tolvex_internal::DocumentTemplate>();
  tpl->Init(qz::yajl::Node(node), Bundle(), "doc", "page");
  const auto processor = Processor("recropping", R"({"group_name": "g", "input_fields": ["f"],
      "attrib_checked": "mark", "attrib_val": "yes", "gap_left": 1, "gap_right": 0, "gap_top": 0, "gap_bot": 0})");
  qz::fpw::PhysicalFieldMap fields;
  fields.emplace("f", qz::fpw::PhysicalField(qz::fpw::PhysicalField::kTextField, "page",
                                             qz::ocr::OcrField(qz::ocr::OcrString("A"), {}), kQuad));
  fields.at("f").GetImage()->AddWorkingOverlay<std::uint8_t>(*small, true);
  fields.at("f").GetOcrField().attributes["mark"] = "yes";
  const std::unique_ptr<tolvex_internal::DocumentFieldGroup> group;
  for (auto _ : state) {
    fields.at("f").GetQuadrangle() = kQuad;
    processor->SpawnSession(nullptr)->ProcessFieldGroup(fields, tpl, group, *frame);
    benchmark::DoNotOptimize(fields.at("f").GetImage()->GetLeadOverlayRef().p_zero_line);
  }
  state.SetItemsProcessed(state.iterations() * kFieldWidth * kFieldHeight);
}
BENCHMARK(BM_RecroppingQz)->Name("recropping/qz");

void BM_RecroppingOpenCV(benchmark::State& state) {
  cv::setNumThreads(1);
  piximg::ImageGuard frame;
  Fill(*frame, kFrameWidth, kFrameHeight, 3);
  const cv::Mat src = MatOf(*frame);
  // The quadrangle widened by one pixel on the left, as the processor does.
  const cv::Point2f to[4] = {{799, 500}, {1200, 510}, {1198, 570}, {797, 560}};
  const int width = 401, height = 60;
  const cv::Point2f from[4] = {{0, 0}, {float(width), 0}, {float(width), float(height)}, {0, float(height)}};
  const cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
  const cv::Mat unshift = (cv::Mat_<double>(3, 3) << 1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
  const cv::Mat matrix = unshift * cv::getPerspectiveTransform(from, to) * shift;
  for (auto _ : state) {
    cv::Mat dst;
    cv::warpPerspective(src, dst, matrix, cv::Size(width, height), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                        cv::BORDER_CONSTANT, cv::Scalar::all(255));
    benchmark::DoNotOptimize(dst.data);
  }
  state.SetItemsProcessed(state.iterations() * kFieldWidth * kFieldHeight);
}
BENCHMARK(BM_RecroppingOpenCV)->Name("recropping/opencv");

void BM_DeshearQz(benchmark::State& state) {
  qz::id::RegisterEngineComponents();
  piximg::ImageGuard image;
  Fill(*image, kFieldWidth, kFieldHeight, 1);
  const auto processor = Processor("deshearer", R"({"group_name": "g", "min_fields_count": 1, "input_fields": ["f"],
      "deshearer": "deshearer/dummy.json"})");
  qz::fpw::PhysicalFieldMap fields;
  fields.emplace("f", qz::fpw::PhysicalField(qz::fpw::PhysicalField::kTextField, "page",
                                             qz::ocr::OcrField(qz::ocr::OcrString("A"), {}), kQuad));
  fields.at("f").GetImage()->AddWorkingOverlay<std::uint8_t>(*image, true);
  const std::unique_ptr<tolvex_internal::DocumentTemplate> tpl;
  const std::unique_ptr<tolvex_internal::DocumentFieldGroup> group;
  for (auto _ : state) {
    processor->SpawnSession(nullptr)->ProcessFieldGroup(fields, tpl, group, *image);
    benchmark::DoNotOptimize(fields.at("f").GetImage()->GetLeadOverlayRef().p_zero_line);
  }
  state.SetItemsProcessed(state.iterations() * kFieldWidth * kFieldHeight);
}
BENCHMARK(BM_DeshearQz)->Name("deshear/qz");

void BM_DeshearOpenCV(benchmark::State& state) {
  cv::setNumThreads(1);
  piximg::ImageGuard image;
  Fill(*image, kFieldWidth, kFieldHeight, 1);
  const cv::Mat src = MatOf(*image);
  const double shear = 0.2;
  const cv::Mat matrix = (cv::Mat_<double>(2, 3) << 1, shear, -shear * kFieldHeight / 2.0, 0, 1, 0);
  for (auto _ : state) {
    cv::Mat dst;
    cv::warpAffine(src, dst, matrix, src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    benchmark::DoNotOptimize(dst.data);
  }
  state.SetItemsProcessed(state.iterations() * kFieldWidth * kFieldHeight);
}
BENCHMARK(BM_DeshearOpenCV)->Name("deshear/opencv");

}  // namespace
