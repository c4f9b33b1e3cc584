// Writing recognised fields as JSON: OcrField::Serialize of 30 fields of 12
// cells with 3 variants each, beside nlohmann-json's dump of the same
// document held in its own tree (built beforehand, numbers as doubles and the
// hexadecimal texts as strings).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>

#include "common/json_emitter.h"
#include "common/ocr_records.h"

namespace {

using qz::ocr::OcrField;
using qz::ocr::OcrFieldCollection;

OcrFieldCollection MakeFields() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  OcrFieldCollection fields;
  for (int f = 0; f < 30; ++f) {
    OcrField field(qz::ocr::OcrString("ABCDEFGH1234"), qz::ocr::ConfidenceInfo(),
                   {{"CorrespondingRawFieldNames", "field_" + std::to_string(f)}, {"lang", "eng"}}, true, false);
    for (qz::ocr::OcrCell& cell : field.value.cells) {
      cell.variants.push_back({static_cast<std::uint16_t>(0x410 + f), unit(rng), unit(rng)});
      cell.variants.push_back({'0', unit(rng), 0.0f});
      cell.confidence = unit(rng);
      cell.quad = {{10 * f, 20}, {10 * f + 9, 20}, {10 * f + 9, 48}, {10 * f, 48}};
    }
    field.confidence.Append("Postprocessor", "levdict", unit(rng));
    fields["field_" + std::to_string(f)] = field;
  }
  return fields;
}

std::string Hex(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

nlohmann::ordered_json Pair(float value) {
  return nlohmann::ordered_json::array({static_cast<double>(value), Hex(static_cast<double>(value))});
}

nlohmann::ordered_json ToNlohmann(const OcrFieldCollection& fields) {
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (const auto& [name, field] : fields) {
    nlohmann::ordered_json cells = nlohmann::ordered_json::array();
    for (const qz::ocr::OcrCell& cell : field.value.cells) {
      nlohmann::ordered_json variants = nlohmann::ordered_json::array();
      for (const qz::ocr::OcrVariant& v : cell.variants) {
        std::string text;
        if (v.value < 0x80) {
          text = std::string(1, static_cast<char>(v.value));
        } else {
          text = {static_cast<char>(0xC0 | (v.value >> 6)), static_cast<char>(0x80 | (v.value & 0x3F))};
        }
        variants.push_back({{"type", "qz::ocr::OcrVariant"},
                            {"value", text},
                            {"confidence", Pair(v.confidence)},
                            {"score", Pair(v.score)}});
      }
      const auto& q = cell.quad;
      cells.push_back({{"type", "qz::ocr::OcrCell"},
                       {"variants", variants},
                       {"confidence", Pair(cell.confidence)},
                       {"quad", {{q.a.x, q.a.y}, {q.b.x, q.b.y}, {q.c.x, q.c.y}, {q.d.x, q.d.y}}}});
    }
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const qz::ocr::ConfidenceEntry& e : field.confidence.entries) {
      entries.push_back({{"type", "qz::ocr::ConfidenceEntry"},
                         {"class_name", e.class_name},
                         {"type_name", e.type_name},
                         {"self_confidence", Pair(e.self_confidence)},
                         {"cumulative_confidence", Pair(e.cumulative_confidence)}});
    }
    nlohmann::ordered_json attributes = nlohmann::ordered_json::object();
    for (const auto& [key, value] : field.attributes) attributes[key] = value;
    document[name] = {{"type", "qz::ocr::OcrField"},
                      {"value", {{"type", "qz::ocr::OcrString"}, {"cells", cells}}},
                      {"confidence", {{"type", "qz::ocr::ConfidenceInfo"}, {"entries", entries}}},
                      {"attributes", attributes},
                      {"is_accepted", field.is_accepted},
                      {"is_terminal", field.is_terminal}};
  }
  return document;
}

std::string Serialize(const OcrFieldCollection& fields) {
  std::ostringstream out;
  {
    qz::yajl::Emitter emitter(&out);
    emitter.OpenObject();
    for (const auto& [name, field] : fields) {
      emitter.Key(name);
      field.Serialize(emitter);
    }
    emitter.CloseObject();
  }
  return out.str();
}

void SerializeFields_qz(benchmark::State& state) {
  const OcrFieldCollection fields = MakeFields();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = Serialize(fields);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void SerializeFields_nlohmann(benchmark::State& state) {
  const nlohmann::ordered_json document = ToNlohmann(MakeFields());
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = document.dump();
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

BENCHMARK(SerializeFields_qz)->Name("SerializeFields/qz");
BENCHMARK(SerializeFields_nlohmann)->Name("SerializeFields/nlohmann");

}  // namespace
