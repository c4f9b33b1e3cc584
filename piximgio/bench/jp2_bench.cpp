// JPEG 2000 decoding of a lossless RGB picture held in memory, beside the
// OpenJPEG calls opj_decompress makes (read header, decode, end), without
// our copy of the components into interleaved rows.

#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "piximg/bench/bench_util.h"
#include "piximg/record.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/codecs.h"

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 800;

struct Memory {
  std::vector<std::uint8_t> data;
  std::uint64_t at = 0;
};

OPJ_SIZE_T MemRead(void* buf, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<Memory*>(user);
  if (m->at >= m->data.size()) return static_cast<OPJ_SIZE_T>(-1);
  const OPJ_SIZE_T take = std::min<OPJ_SIZE_T>(n, m->data.size() - m->at);
  std::memcpy(buf, m->data.data() + m->at, take);
  m->at += take;
  return take;
}
OPJ_SIZE_T MemWrite(void* buf, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<Memory*>(user);
  if (m->at + n > m->data.size()) m->data.resize(m->at + n);
  std::memcpy(m->data.data() + m->at, buf, n);
  m->at += n;
  return n;
}
OPJ_OFF_T MemSkip(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<Memory*>(user);
  m->at += std::uint64_t(n);
  if (m->at > m->data.size()) m->data.resize(m->at);
  return n;
}
OPJ_BOOL MemSeek(OPJ_OFF_T at, void* user) {
  static_cast<Memory*>(user)->at = std::uint64_t(at);
  return OPJ_TRUE;
}

opj_stream_t* MemStream(Memory& m, bool input) {
  opj_stream_t* s = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE);
  opj_stream_set_user_data(s, &m, nullptr);
  opj_stream_set_user_data_length(s, m.data.size());
  opj_stream_set_read_function(s, MemRead);
  opj_stream_set_write_function(s, MemWrite);
  opj_stream_set_skip_function(s, MemSkip);
  opj_stream_set_seek_function(s, MemSeek);
  return s;
}

// A lossless JPEG 2000 codestream of a photo-like RGB picture.
const std::vector<std::uint8_t>& Codestream() {
  static const std::vector<std::uint8_t> bytes = [] {
    opj_image_cmptparm_t parts[3] = {};
    for (auto& p : parts) {
      p.dx = p.dy = 1;
      p.w = kWidth;
      p.h = kHeight;
      p.prec = 8;
    }
    opj_image_t* image = opj_image_create(3, parts, OPJ_CLRSPC_SRGB);
    image->x1 = kWidth;
    image->y1 = kHeight;
    std::mt19937 rng(3);
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < kWidth * kHeight; ++i) {
        const int x = i % kWidth, y = i / kWidth;
        image->comps[c].data[i] = std::clamp(128 + (x * (c + 1)) / 12 - y / 7 + int(rng() % 9) - 4, 0, 255);
      }
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 0;
    params.cp_disto_alloc = 1;
    params.tcp_mct = 1;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    Memory out;
    opj_stream_t* stream = MemStream(out, false);
    if (!opj_setup_encoder(codec, &params, image) || !opj_start_compress(codec, image, stream) ||
        !opj_encode(codec, stream) || !opj_end_compress(codec, stream))
      std::abort();
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return out.data;
  }();
  return bytes;
}

void Jp2Qz(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = Codestream();
  piximg::ImageGuard img;
  if (piximg::SetupPrototype(img.get(), kWidth, kHeight, 3, TYP_UINT8, AO_EMPTY) != 0 ||
      piximg::AllocImage(img.get(), 16) != 0)
    std::abort();
  for (auto _ : state) {
    piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
    if (piximgio::LoadJp2(&img.get(), &stream, 0) != 0) std::abort();
    benchmark::DoNotOptimize(img->p_zero_line);
  }
  piximg_bench::SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

void Jp2OpenJpeg(benchmark::State& state) {
  Memory m{Codestream()};
  for (auto _ : state) {
    m.at = 0;
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_setup_decoder(codec, &params);
    opj_stream_t* stream = MemStream(m, true);
    opj_image_t* image = nullptr;
    if (!opj_read_header(stream, codec, &image) || !opj_decode(codec, stream, image) ||
        !opj_end_decompress(codec, stream))
      std::abort();
    benchmark::DoNotOptimize(image->comps[0].data);
    opj_image_destroy(image);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
  }
  piximg_bench::SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

}  // namespace

BENCHMARK(Jp2Qz)->Name("Jp2Decode/1200x800_rgb_lossless/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(Jp2OpenJpeg)->Name("Jp2Decode/1200x800_rgb_lossless/openjpeg")->Unit(benchmark::kMillisecond);
