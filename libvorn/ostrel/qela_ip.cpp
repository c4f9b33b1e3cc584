#include "libvorn/ostrel/qela_ip.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "libvorn/ostrel/horizontal_blur.h"
#include "libvorn/ostrel/stb_codecs.h"
#include "libvorn/ostrel/utils.h"

namespace Ostrel::QELA {
namespace {

constexpr int kTile = 256;

// Rows x cols samples of `src` become cols x rows samples of `dst`, tile by tile.
void Transpose(const uint16_t* src, uint16_t* dst, int rows, int cols) {
  for (int r0 = 0; r0 < rows; r0 += kTile)
    for (int c0 = 0; c0 < cols; c0 += kTile) {
      const int r1 = r0 + kTile < rows ? r0 + kTile : rows;
      const int c1 = c0 + kTile < cols ? c0 + kTile : cols;
      for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c)
          dst[static_cast<size_t>(c) * rows + r] = src[static_cast<size_t>(r) * cols + c];
    }
}

// Bytes a frame-sized walk reads: height rows of lineSize bytes.
bool HoldsFrame(const Image& image) {
  const size_t needed = image.lineSize() * image.height();
  return needed == 0 || (image.data() != nullptr && image.size() >= needed);
}

std::atomic<int> debug_counter{0};

// The float sum of the mean rule can round past 65535 on large bright maps:
// the level is capped there rather than wrapped to a small number.
uint16_t ReferenceLevel(const Image& map) {
  const int mean = image_mean_gray16(map);
  return static_cast<uint16_t>(mean > 65535 ? 65535 : mean);
}

}  // namespace

void default_smoothing(uint16_t* a, uint16_t* b, int width, int height) {
  using Ostrel::Border;
  horizontal_blur<unsigned short, Border::Replicate>(a, b, width, height, 1, 0);
  horizontal_blur<unsigned short, Border::Replicate>(b, a, width, height, 1, 0);
  horizontal_blur<unsigned short, Border::Replicate>(a, b, width, height, 1, 0);
  Transpose(b, a, height, width);
  horizontal_blur<unsigned short, Border::Replicate>(a, b, height, width, 1, 0);
  horizontal_blur<unsigned short, Border::Replicate>(b, a, height, width, 1, 0);
  horizontal_blur<unsigned short, Border::Replicate>(a, b, height, width, 1, 0);
  Transpose(b, a, width, height);
}

int image_mean_gray16(const Image& image) {
  const size_t n = size_t{image.width()} * image.height();
  if (n == 0) return 0;
  if (image.data() == nullptr || image.size() < n * 2)
    throw std::invalid_argument("QELA: the map holds fewer samples than its size");
  const uint8_t* p = image.data();
  float sum = 0.0f;
  for (size_t i = 0; i < n; ++i) sum += static_cast<float>(p[2 * i] | p[2 * i + 1] << 8);
  return static_cast<int>(sum / static_cast<float>(n));
}

void save_img(const Image& image, const std::string& tag) {
  const int number = ++debug_counter;
  const std::string name = Utils::Format("z_%03d-%s.png", number, tag.c_str());
  if (image.format() != PixelFormat::Gray16) {
    image.save(name);
    return;
  }
  const size_t samples = size_t{image.width()} * image.height();
  if (samples == 0 || image.data() == nullptr || image.size() < samples * 2) return;
  std::vector<uint8_t> high(samples);
  for (size_t i = 0; i < samples; ++i) high[i] = image.data()[2 * i + 1];
  const std::vector<uint8_t> png = stb::EncodePng(high.data(), image.width(), image.height(), 1, image.width());
  if (!png.empty()) Utils::ReplaceFile(name, png.data(), png.size());
}

void IP::start() { accumulated = Image(); }

void IP::next(Image frame) {
  if (!HoldsFrame(frame)) throw std::invalid_argument("QELA::IP::next: the frame holds fewer bytes than its size");
  if (accumulated.format() == PixelFormat::Invalid) {
    accumulated = frame.deepCopy();
  } else {
    if (frame.width() != accumulated.width() || frame.height() != accumulated.height() ||
        frame.format() != accumulated.format())
      throw std::invalid_argument("QELA::IP::next: the frame differs in size or format from the first one");
    const size_t line = accumulated.lineSize();
    for (size_t y = 0; y < accumulated.height(); ++y) {
      uint8_t* a = accumulated.data() + y * line;
      const uint8_t* f = frame.data() + y * line;
      for (size_t x = 0; x < accumulated.width(); ++x)
        if (f[x] < a[x]) a[x] = f[x];
    }
  }
  if (debug) save_img(frame, "next");
}

void IP::finish(Image& out) {
  const uint16_t w = accumulated.width(), h = accumulated.height();
  const PixelFormat format = accumulated.format();
  if (out.width() != w || out.height() != h || out.format() != format) out = Image(w, h, format);
  const size_t pixels = size_t{w} * h;
  if (pixels != 0) {
    if (map.width() != w || map.height() != h || map.format() != PixelFormat::Gray16) {
      const size_t samples = size_t{map.width()} * map.height();
      if (samples == 0 || map.data() == nullptr || map.size() < samples * 2)
        throw std::logic_error("QELA::IP::finish: no compensation map");
      Image resized(w, h, PixelFormat::Gray16);
      if (!stb::ResizeGray16(reinterpret_cast<const uint16_t*>(map.data()), map.width(), map.height(),
                             reinterpret_cast<uint16_t*>(resized.data()), w, h))
        throw std::runtime_error("QELA::IP::finish: the map could not be resampled");
      map = resized;
    }
    if (map.data() == nullptr || map.size() < pixels * 2)
      throw std::logic_error("QELA::IP::finish: the map holds fewer samples than its size");
    if (debug) save_img(map, "map");
    const size_t in_line = accumulated.lineSize(), out_line = out.lineSize();
    const uint8_t* m = map.data();
    const uint32_t b = blackLevel;
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* s = accumulated.data() + y * in_line;
      uint8_t* o = out.data() + y * out_line;
      for (size_t x = 0; x < w; ++x) {
        const size_t at = 2 * (y * w + x);
        uint32_t sample = static_cast<uint32_t>(m[at] | m[at + 1] << 8);
        if (sample == 0) sample = 1;
        const uint32_t d = s[x] > b ? s[x] - b : 0;
        const uint32_t v = b + d * ref / sample;
        o[x] = static_cast<uint8_t>(v > 255 ? 255 : v);
      }
    }
  } else if (debug) {
    save_img(map, "map");
  }
  if (debug) save_img(out, "finish");
}

void IP::createMap() {
  const int w = accumulated.width(), h = accumulated.height();
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<uint16_t> a(n), b(n);
  const PixelFormat format = accumulated.format();
  int offset = format == PixelFormat::BayerRG8 || format == PixelFormat::BayerBG8 ? 1 : 0;
  const uint8_t black = blackLevel;
  auto level = [black](uint8_t s) -> uint16_t { return s > black ? static_cast<uint16_t>((s - black) * 256) : 1; };
  const size_t line = accumulated.lineSize();
  for (int y = 0; y < h; ++y, offset ^= 1) {
    const uint8_t* row = accumulated.data() + static_cast<size_t>(y) * line;
    uint16_t* out = a.data() + static_cast<size_t>(y) * w;
    for (int j = 0; j < w / 2; ++j) out[2 * j] = out[2 * j + 1] = level(row[2 * j + offset]);
    // An odd width leaves the last column without a pair: it keeps its own sample.
    if (w % 2 != 0) out[w - 1] = level(row[w - 1]);
  }

  int radius = 0;
  if (const char* text = std::getenv("KR_QELA_HORIZONTAL_BLUR")) radius = std::stoi(text);
  uint16_t* result = a.data();
  if (n != 0) {
    if (radius > 0) {
      horizontal_blur<unsigned short, Border::Replicate>(a.data(), b.data(), w, h, 1, radius);
      result = b.data();
    } else {
      // A negative radius has no meaning: it keeps the default stage.
      default_smoothing(a.data(), b.data(), w, h);
    }
  }
  Image created(static_cast<size_t>(w), static_cast<size_t>(h), PixelFormat::Gray16);
  if (n != 0) std::memcpy(created.data(), result, n * 2);
  map = created;
  if (debug) save_img(map, "createMap");
  updateRef();
}

void IP::setMap(Image value) {
  Image copy = value.deepCopy();
  const uint16_t mean = ReferenceLevel(copy);
  map = copy;
  ref = mean;
}

void IP::updateRef() { ref = ReferenceLevel(map); }

}  // namespace Ostrel::QELA
