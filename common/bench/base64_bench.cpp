// Base64 of a 3 MB buffer (the size of a Base64 JPEG answer) beside OpenSSL's
// EVP_EncodeBlock / EVP_DecodeBlock, UTF-8 to UTF-16 beside glibc's iconv, and
// the quadrangle IoU per call.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <openssl/evp.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/quad_geometry.h"
#include "common/utf_conversions.h"

namespace {

constexpr std::size_t kBytes = 3 * 1024 * 1024;

const std::vector<std::uint8_t>& Payload() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(kBytes);
    std::mt19937 rng(64);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
  }();
  return bytes;
}

const std::string& EncodedPayload() {
  static const std::string text = qz::common::ByteBufferToBase64(Payload());
  return text;
}

void EncodeQz(benchmark::State& state) {
  const auto& bytes = Payload();
  for (auto _ : state) benchmark::DoNotOptimize(qz::common::EncodeBase64(bytes.data(), bytes.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void EncodeOpenSsl(benchmark::State& state) {
  const auto& bytes = Payload();
  for (auto _ : state) {
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');  // as a caller of it must allocate
    benchmark::DoNotOptimize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                          static_cast<int>(bytes.size())));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void DecodeQz(benchmark::State& state) {
  const auto& text = EncodedPayload();
  for (auto _ : state) benchmark::DoNotOptimize(qz::common::DecodeBase64(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void DecodeOpenSsl(benchmark::State& state) {
  const auto& text = EncodedPayload();
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    benchmark::DoNotOptimize(EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                          static_cast<int>(text.size())));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

BENCHMARK(EncodeQz)->Name("Base64Encode/3MB/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK(EncodeOpenSsl)->Name("Base64Encode/3MB/openssl")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeQz)->Name("Base64Decode/3MB/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeOpenSsl)->Name("Base64Decode/3MB/openssl")->Unit(benchmark::kMicrosecond);

// Mixed Latin and Cyrillic text, as recognised fields hold it.
const std::string& FieldText() {
  static const std::string text = [] {
    std::string t;
    while (t.size() < 64 * 1024) t += "IVANOV \xD0\x98\xD0\x92\xD0\x90\xD0\x9D\xD0\x9E\xD0\x92 1985-04-12 ";
    return t;
  }();
  return text;
}

void Utf8ToUtf16Qz(benchmark::State& state) {
  const std::string& text = FieldText();
  for (auto _ : state) benchmark::DoNotOptimize(qz::common::Utf8ToUtf16(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Utf8ToUtf16Iconv(benchmark::State& state) {
  const std::string& text = FieldText();
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  for (auto _ : state) {
    std::vector<std::uint16_t> units(text.size());
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* out = reinterpret_cast<char*>(units.data());
    std::size_t out_left = units.size() * 2;
    iconv(cd, &in, &in_left, &out, &out_left);
    units.resize(units.size() - out_left / 2);
    benchmark::DoNotOptimize(units.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(Utf8ToUtf16Qz)->Name("Utf8ToUtf16/64KB/qz");
BENCHMARK(Utf8ToUtf16Iconv)->Name("Utf8ToUtf16/64KB/iconv");

void QuadsIoU(benchmark::State& state) {
  const MinQuad2f a{{100, 120}, {900, 80}, {950, 600}, {60, 650}};
  const MinQuad2f b{{150, 100}, {980, 140}, {900, 640}, {120, 600}};
  for (auto _ : state) benchmark::DoNotOptimize(qz::geo::ComputeQuadsIoU(a, b));
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(QuadsIoU)->Name("QuadsIoU/overlapping/qz");

}  // namespace
