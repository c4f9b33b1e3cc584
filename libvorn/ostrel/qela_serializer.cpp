#include "libvorn/ostrel/qela_serializer.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace Ostrel::QELA {
namespace {

constexpr size_t kHeaderMapOnly = 11;
constexpr size_t kHeaderWithBand = 17;
constexpr uint8_t kGray16 = static_cast<uint8_t>(PixelFormat::Gray16);

void PutLe16(uint8_t* p, uint64_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Samples of a Gray16 image, written little-endian.
void PutSamples(uint8_t* out, const Image& image) {
  const size_t bytes = size_t{image.width()} * image.height() * 2;
  if (bytes != 0) std::memcpy(out, image.data(), bytes);
}

// A Gray16 image of w x h samples read from record bytes.
Image ReadSamples(const uint8_t* in, size_t w, size_t h) {
  Image image(w, h, PixelFormat::Gray16);
  if (image.size() != 0) std::memcpy(image.data(), in, image.size());
  return image;
}

void RequireFits(size_t value, size_t limit, const char* what) {
  if (value > limit) throw std::runtime_error(std::string("ip saving error: ") + what + " does not fit its record field");
}

std::runtime_error Beyond() { return std::runtime_error("ip loading error: record reaches past the EEPROM block"); }

}  // namespace

MemBuf Serializer::save(const IP& ip) const {
  if (ipType != 0 && ipType != 1) throw std::runtime_error("Unknown type of IP");
  RequireFits(mapWidth, 0xFFFF, "map width");
  RequireFits(mapHeight, 0xFFFF, "map height");
  const Image map = ip.getMap();
  const Image reduced = map.resize(mapWidth, mapHeight);
  Image band;
  size_t header = kHeaderMapOnly;
  uint64_t length = header + uint64_t{2} * mapWidth * mapHeight;
  if (ipType == 1) {
    RequireFits(bandWidth, 0xFFFF, "band width");
    RequireFits(bandHeight, 0xFFFF, "band height");
    RequireFits(bandTopPercent, 0xFF, "band top");
    RequireFits(bandHeightPercent, 0xFF, "band height");
    const uint64_t rows = map.height();
    const uint64_t first = rows * bandTopPercent / 100;
    const uint64_t count = rows * bandHeightPercent / 100;
    if (first + count > rows) throw std::runtime_error("ip saving error: the band reaches past the map");
    // A view that shares the map's samples.
    const Image strip(map.width(), static_cast<size_t>(count), PixelFormat::Gray16,
                      count == 0 ? nullptr : map.data() + first * map.width() * 2, nullptr, 0);
    band = strip.resize(bandWidth, bandHeight);
    header = kHeaderWithBand;
    length = header + uint64_t{2} * mapWidth * mapHeight + uint64_t{2} * band.width() * band.height();
  }
  // The length field has 16 bits.
  if (length > 0xFFFF) throw std::runtime_error("ip saving error: record too large");
  MemBuf record(static_cast<size_t>(length));
  uint8_t* p = record.data();
  std::memset(p, 0, record.size());
  PutLe16(p, length);
  p[2] = static_cast<uint8_t>(ipType);
  p[3] = static_cast<uint8_t>(light);
  p[4] = static_cast<uint8_t>(qelaType);
  p[5] = kGray16;
  p[6] = ip.getBlackLevel();
  PutLe16(p + 7, mapWidth);
  PutLe16(p + 9, mapHeight);
  PutSamples(p + header, reduced);
  if (ipType == 1) {
    PutLe16(p + 11, band.width());
    PutLe16(p + 13, band.height());
    p[15] = static_cast<uint8_t>(bandTopPercent);
    p[16] = static_cast<uint8_t>(bandHeightPercent);
    PutSamples(p + header + 2 * mapWidth * mapHeight, band);
  }
  return record;
}

size_t Serializer::load(IP& ip, const uint8_t* record, size_t bytesLeft) {
  if (record == nullptr || bytesLeft < kHeaderMapOnly) throw Beyond();
  const size_t header = record[2] != 0 ? kHeaderWithBand : kHeaderMapOnly;
  if (bytesLeft < header) throw Beyond();
  const size_t stored_width = Le16(record + 7), stored_height = Le16(record + 9);
  const uint64_t map_bytes = uint64_t{2} * stored_width * stored_height;
  uint64_t consumed = header + map_bytes;
  if (consumed > bytesLeft) throw Beyond();
  const Image current = ip.getMap();
  const size_t w = current.width(), h = current.height();
  if (w == 0 || h == 0) throw std::runtime_error("ip loading error: the processor has no map to take the size from");
  if (stored_width == 0 || stored_height == 0) throw std::runtime_error("ip loading error: empty stored map");

  Image enlarged = ReadSamples(record + header, stored_width, stored_height).resize(w, h);
  size_t band_width = bandWidth, band_height = bandHeight, band_top = bandTopPercent, band_percent = bandHeightPercent;
  if (ipType == 1) {
    if (bytesLeft < kHeaderWithBand) throw Beyond();
    band_width = Le16(record + 11);
    band_height = Le16(record + 13);
    band_top = record[15];
    band_percent = record[16];
    const uint64_t band_bytes = uint64_t{2} * band_width * band_height;
    if (consumed + band_bytes > bytesLeft) throw Beyond();
    const uint64_t first = uint64_t{h} * band_top / 100;
    const uint64_t rows = uint64_t{h} * band_percent / 100;
    if (first + rows > h) throw std::runtime_error("ip loading error: the band reaches past the map");
    if (rows != 0) {
      if (band_width == 0 || band_height == 0) throw std::runtime_error("ip loading error: empty stored band");
      const Image band = ReadSamples(record + consumed, band_width, band_height).resize(w, rows);
      std::memcpy(enlarged.data() + first * w * 2, band.data(), band.size());
    }
    consumed += band_bytes;
    // The enlarged map passes the map smoothing of the processor.
    std::vector<uint16_t> a(w * h), b(w * h);
    std::memcpy(a.data(), enlarged.data(), enlarged.size());
    default_smoothing(a.data(), b.data(), static_cast<int>(w), static_cast<int>(h));
    std::memcpy(enlarged.data(), a.data(), enlarged.size());
  }
  ip.setMap(enlarged);
  ip.setBlackLevel(record[6]);
  mapWidth = stored_width;
  mapHeight = stored_height;
  if (ipType == 1) {
    bandWidth = band_width;
    bandHeight = band_height;
    bandTopPercent = band_top;
    bandHeightPercent = band_percent;
  }
  return static_cast<size_t>(consumed);
}

}  // namespace Ostrel::QELA
