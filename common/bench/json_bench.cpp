// JSON throughput: parsing a bundle-like configuration beside RapidJSON's and
// jsoncpp's DOM parsers, and writing an answer that carries a large Base64
// image beside RapidJSON's writer and yajl's bare generator.

#include <benchmark/benchmark.h>
#include <json/json.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <yajl/yajl_gen.h>

#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "common/json_document.h"
#include "common/json_emitter.h"

namespace {

// A configuration bundle of about `bytes` bytes: indented objects of zones
// and fields with names, paths, thresholds, rectangles, switches and lists.
std::string MakeBundle(std::size_t bytes) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> pixels(0, 4000);
  std::string text = "{\n    \"name\": \"benchmark_bundle\",\n    \"version\": 12,\n    \"documents\": [\n";
  for (int doc = 0; text.size() < bytes; ++doc) {
    if (doc) text += ",\n";
    text += "        {\n            \"type\": \"doc_" + std::to_string(doc) + "\",\n";
    text += "            \"template\": \"templates/doc_" + std::to_string(doc) + "/layout.json\",\n";
    text += "            \"enabled\": " + std::string(doc % 3 ? "true" : "false") + ",\n";
    text += "            \"zones\": [\n";
    for (int zone = 0; zone < 12; ++zone) {
      if (zone) text += ",\n";
      text += "                {\"name\": \"zone_" + std::to_string(zone) + "\", \"rect\": [" +
              std::to_string(pixels(rng)) + ", " + std::to_string(pixels(rng)) + ", " +
              std::to_string(pixels(rng)) + ", " + std::to_string(pixels(rng)) + "], \"threshold\": " +
              std::to_string(unit(rng)) + ", \"scale\": " + std::to_string(unit(rng) * 4) +
              ", \"alphabet\": \"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<\", \"engines\": [\"ocr\", \"mrz\"], "
              "\"debug\": null, \"weights\": [" +
              std::to_string(unit(rng)) + ", " + std::to_string(-unit(rng)) + ", " + std::to_string(unit(rng)) +
              "]}";
    }
    text += "\n            ],\n            \"comment\": \"Zone layout of the page, \\\"front\\\" side\\n\"\n        }";
  }
  text += "\n    ]\n}\n";
  return text;
}

const std::string& Bundle() {
  static const std::string text = MakeBundle(5u << 20);
  return text;
}

void JsonParseQz(benchmark::State& state) {
  const std::string& text = Bundle();
  for (auto _ : state) {
    qz::yajl::Document doc(text, "bundle.json");
    benchmark::DoNotOptimize(doc.Root());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(JsonParseQz)->Name("JsonParse/5MB/qz")->Unit(benchmark::kMillisecond);

void JsonParseRapidJson(benchmark::State& state) {
  const std::string& text = Bundle();
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError()) state.SkipWithError("rapidjson failed");
    benchmark::DoNotOptimize(doc.IsObject());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(JsonParseRapidJson)->Name("JsonParse/5MB/rapidjson")->Unit(benchmark::kMillisecond);

void JsonParseJsonCpp(benchmark::State& state) {
  const std::string& text = Bundle();
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (auto _ : state) {
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
      state.SkipWithError("jsoncpp failed");
    }
    benchmark::DoNotOptimize(root.isObject());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(JsonParseJsonCpp)->Name("JsonParse/5MB/jsoncpp")->Unit(benchmark::kMillisecond);

const std::string& Base64Image() {
  static const std::string text = [] {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(11);
    std::string s(3u << 20, 'A');
    for (char& c : s) c = kAlphabet[rng() & 63];
    return s;
  }();
  return text;
}

// The answer: status, a few recognised fields with confidences, the image.
constexpr int kFields = 40;

void JsonEmitQz(benchmark::State& state) {
  const std::string& image = Base64Image();
  std::size_t written = 0;
  for (auto _ : state) {
    // Into a string, as the service writes its answers.
    std::string out;
    {
      qz::yajl::Emitter e(&out, qz::yajl::Form::kCompact);
      qz::yajl::Emitter::ScopedObject root(e);
      e.Field("status", "ok");
      e.Key("fields");
      {
        qz::yajl::Emitter::ScopedObject fields(e);
        for (int i = 0; i < kFields; ++i) {
          e.Key("field_" + std::to_string(i));
          qz::yajl::Emitter::ScopedObject field(e);
          e.Field("value", "IVANOV<<IVAN");
          e.Field("confidence", 0.875f);
          e.Field("accepted", true);
        }
      }
      e.Field("image", image);
    }
    written = out.size();
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}
BENCHMARK(JsonEmitQz)->Name("JsonEmit/Base64_3MB/qz")->Unit(benchmark::kMillisecond);

void JsonEmitRapidJson(benchmark::State& state) {
  const std::string& image = Base64Image();
  std::size_t written = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("status");
    w.String("ok");
    w.Key("fields");
    w.StartObject();
    for (int i = 0; i < kFields; ++i) {
      const std::string key = "field_" + std::to_string(i);
      w.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
      w.StartObject();
      w.Key("value");
      w.String("IVANOV<<IVAN");
      w.Key("confidence");
      w.Double(0.875);
      w.Key("accepted");
      w.Bool(true);
      w.EndObject();
    }
    w.EndObject();
    w.Key("image");
    w.String(image.c_str(), static_cast<rapidjson::SizeType>(image.size()));
    w.EndObject();
    written = buffer.GetSize();
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}
BENCHMARK(JsonEmitRapidJson)->Name("JsonEmit/Base64_3MB/rapidjson")->Unit(benchmark::kMillisecond);

void GenString(yajl_gen g, const std::string& s) {
  yajl_gen_string(g, reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

void JsonEmitYajl(benchmark::State& state) {
  const std::string& image = Base64Image();
  std::size_t written = 0;
  for (auto _ : state) {
    yajl_gen g = yajl_gen_alloc(nullptr);
    yajl_gen_config(g, yajl_gen_validate_utf8, 1);
    yajl_gen_map_open(g);
    GenString(g, "status");
    GenString(g, "ok");
    GenString(g, "fields");
    yajl_gen_map_open(g);
    for (int i = 0; i < kFields; ++i) {
      GenString(g, "field_" + std::to_string(i));
      yajl_gen_map_open(g);
      GenString(g, "value");
      GenString(g, "IVANOV<<IVAN");
      GenString(g, "confidence");
      yajl_gen_number(g, "0.875", 5);
      GenString(g, "accepted");
      yajl_gen_bool(g, 1);
      yajl_gen_map_close(g);
    }
    yajl_gen_map_close(g);
    GenString(g, "image");
    GenString(g, image);
    yajl_gen_map_close(g);
    const unsigned char* buf;
    std::size_t len;
    yajl_gen_get_buf(g, &buf, &len);
    written = len;
    std::string copy(reinterpret_cast<const char*>(buf), len);  // into a string, as the emitter's stream
    benchmark::DoNotOptimize(copy.data());
    yajl_gen_free(g);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}
BENCHMARK(JsonEmitYajl)->Name("JsonEmit/Base64_3MB/yajl")->Unit(benchmark::kMillisecond);

}  // namespace
