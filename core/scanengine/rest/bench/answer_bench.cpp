// The cost of a scan answer around its images: three 3000 x 2000 colour
// images as the service sends them (JPEG, Base64, the answer written once in
// its canonical form) beside the JPEG encoding alone; and the answer's
// writing around the images' texts beside jsoncpp's parse-and-write of the
// same answer, which the service's answers once went through.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <vector>

#include <json/reader.h>
#include <json/writer.h>

#include "common/image_impl.h"
#include "common/json_emitter.h"
#include "core/scanengine/rest/answer_sections.h"
#include "core/scanengine/rest/responses.h"
#include "core/scanengine/rest/service_log.h"
#include "core/scanengine/scan_result_impl.h"
#include "core/scanengine/scan_settings.h"
#include "piximgio/encode_to_stream.h"
#include "piximgio/output_stream.h"

namespace {

constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

// A page-like picture: smooth shading, fine texture and sharp dark strokes,
// so that the encoder works as hard as on a scanned document.
std::shared_ptr<qz::common::Image> Page(int seed) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
  std::uint32_t noise = 2463534242u + static_cast<std::uint32_t>(seed);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      const bool stroke = ((x / 7 + y / 23) % 11 == 0) && (y % 40 < 18);
      const int base = stroke ? 40 : 200 + (x + y + seed * 50) % 40;
      unsigned char* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      p[0] = static_cast<unsigned char>(base + (noise & 7));
      p[1] = static_cast<unsigned char>(base - 10 + ((noise >> 3) & 7));
      p[2] = static_cast<unsigned char>(base - 20 + ((noise >> 6) & 7));
    }
  }
  return std::shared_ptr<qz::common::Image>(qz::common::CreateImageFromBuffer(
      pixels.data(), static_cast<int>(pixels.size()), kWidth, kHeight, kWidth * 3, 3));
}

const qz::scan::ScanResult& Scan() {
  static const qz::scan::ScanResult scan = [] {
    qz::scan::KeepScanMemory();  // the allocator as the service sets it

    qz::scan::ScanResultImpl impl;
    impl.status = 0;
    (*impl.images)["vis"] = Page(0);
    (*impl.images)["ir"] = Page(1);
    (*impl.images)["uv"] = Page(2);
    return qz::scan::ScanResult(impl);
  }();
  return scan;
}

// The images' Base64 texts, encoded once.
const std::vector<std::pair<std::string, std::string>>& Texts() {
  static const std::vector<std::pair<std::string, std::string>> texts = [] {
    std::vector<std::pair<std::string, std::string>> made;
    for (auto it = Scan().ImagesBegin(); it != Scan().ImagesEnd(); ++it) {
      made.emplace_back(it.GetKey(), qz::common::EncodeBase64Jpeg(it.GetValue()));
    }
    return made;
  }();
  return texts;
}

// The scan answer's plain text, as the route wrote it before the envelope
// parsed and wrote it again.
std::string PlainAnswerText() {
  std::ostringstream text;
  {
    qz::yajl::Emitter emitter(&text);
    qz::yajl::Emitter::ScopedObject root(emitter);
    emitter.Key("response");
    {
      qz::yajl::Emitter::ScopedObject response(emitter);
      emitter.Key("scan_res");
      qz::yajl::Emitter::ScopedObject images(emitter);
      for (const auto& [key, base64] : Texts()) emitter.Field(key, base64);
    }
    emitter.Field("status", "ok");
  }
  return text.str();
}

void SetPixels(benchmark::State& state) {
  state.counters["MPix/s"] = benchmark::Counter(3.0 * kWidth * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ScanAnswerJpegOnly(benchmark::State& state) {
  const qz::scan::ScanResult& scan = Scan();
  for (auto _ : state) {
    for (auto it = scan.ImagesBegin(); it != scan.ImagesEnd(); ++it) {
      const auto& image = dynamic_cast<const qz::common::ImageImpl&>(it.GetValue());
      qz::image_io::ExtensibleBufferOutputStream stream;
      piximgio::EncodeToStream(image.GetPixImgImpl(), piximgio::ENC_JPEG, &stream);
      benchmark::DoNotOptimize(stream.GetSize());
    }
  }
  SetPixels(state);
}
BENCHMARK(BM_ScanAnswerJpegOnly)->Name("ScanAnswer/3x3000x2000/jpeg")->Unit(benchmark::kMillisecond);

void BM_ScanAnswer(benchmark::State& state) {
  qz::rest::ServiceLog().set_level(spdlog::level::warn);
  Scan();
  for (auto _ : state) {
    const qz::http::Response answer = api::OkJsonResponse([](qz::yajl::Emitter& emitter) {
      qz::yajl::Emitter::ScopedObject root(emitter);
      api::WriteScanResults(emitter, Scan(), true);
    });
    benchmark::DoNotOptimize(answer.body.size());
  }
  SetPixels(state);
}
BENCHMARK(BM_ScanAnswer)->Name("ScanAnswer/3x3000x2000/qz")->Unit(benchmark::kMillisecond);

// The answer around texts already encoded (each handed over as the route
// hands over a fresh encoding).
void BM_Envelope(benchmark::State& state) {
  qz::rest::ServiceLog().set_level(spdlog::level::warn);
  const std::size_t size = PlainAnswerText().size();
  for (auto _ : state) {
    const qz::http::Response answer = api::OkJsonResponse([](qz::yajl::Emitter& emitter) {
      qz::yajl::Emitter::ScopedObject root(emitter);
      emitter.Key("scan_res");
      qz::yajl::Emitter::ScopedObject images(emitter);
      for (const auto& [key, base64] : Texts()) {
        emitter.Key(key);
        emitter.RawString(base64);
      }
    });
    benchmark::DoNotOptimize(answer.body.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_Envelope)->Name("Envelope/3x3000x2000/qz")->Unit(benchmark::kMillisecond);

void BM_EnvelopeJsoncpp(benchmark::State& state) {
  const std::string text = PlainAnswerText();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  for (auto _ : state) {
    Json::Value value;
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    const std::string out = Json::writeString(writer, value);
    benchmark::DoNotOptimize(out.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_EnvelopeJsoncpp)->Name("Envelope/3x3000x2000/jsoncpp")->Unit(benchmark::kMillisecond);

}  // namespace
