#pragma once
// Helpers of the TIFF and JPEG 2000 tests: PAM pictures (tiff2rgba output),
// pictures of one-bit images, small TIFF files written straight through
// libtiff for layouts the tools do not make, and tiffinfo.

#include <tiffio.h>

#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "piximgio/tests/io_test_util.h"

namespace piximgio_test {

// PGM/PPM (P5/P6, with the comment lines opj_decompress writes) or PAM (P7),
// 8- or 16-bit samples.
inline Picture ReadAnyPnm(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  std::size_t at = 0;
  auto token = [&]() {
    std::string t;
    while (at < bytes.size()) {
      const char c = char(bytes[at]);
      if (c == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        if (!t.empty()) break;
        ++at;
      } else {
        t += c;
        ++at;
      }
    }
    return t;
  };
  Picture p;
  const std::string magic = token();
  int maxval = 255;
  if (magic == "P7") {
    for (std::string key = token(); !key.empty() && key != "ENDHDR"; key = token()) {
      if (key == "WIDTH") p.width = std::stoi(token());
      if (key == "HEIGHT") p.height = std::stoi(token());
      if (key == "DEPTH") p.channels = std::stoi(token());
      if (key == "MAXVAL") maxval = std::stoi(token());
    }
  } else if (magic == "P5" || magic == "P6") {
    p.width = std::stoi(token());
    p.height = std::stoi(token());
    maxval = std::stoi(token());
    p.channels = magic == "P6" ? 3 : 1;
  } else {
    return p;
  }
  ++at;  // the one white-space byte before the samples
  p.bytes_per_sample = maxval > 255 ? 2 : 1;
  const std::size_t n = std::size_t(p.width) * p.height * p.channels * p.bytes_per_sample;
  if (at + n > bytes.size()) return Picture{};
  p.samples.assign(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + n));
  return p;
}

// A one-bit image as bytes of 0 and 255 (a set bit is white).
inline Picture PictureOfBits(const PixImg& img) {
  Picture p{img.width, img.height, img.channels, 1, {}};
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width * img.channels; ++x)
      p.samples.push_back((RowPtr(img, y)[x / 8] & (0x80 >> (x % 8))) ? 255 : 0);
  return p;
}

// Every sample mapped by f (for pictures whose expected file is scaled).
template <typename F>
Picture MapSamples(Picture p, F f) {
  if (p.bytes_per_sample == 2) {
    for (std::size_t i = 0; i < p.samples.size(); i += 2) {
      const int v = f((p.samples[i] << 8) | p.samples[i + 1]);
      p.samples[i] = std::uint8_t(v >> 8);
      p.samples[i + 1] = std::uint8_t(v);
    }
  } else {
    for (auto& s : p.samples) s = std::uint8_t(f(s));
  }
  return p;
}

struct RawTiffPage {
  std::uint32_t width, height;
  std::uint16_t samples, bits, photometric;
  std::uint16_t orientation = 1;
  std::uint16_t sample_format = SAMPLEFORMAT_UINT;
  std::uint32_t tile = 0;  // tile width and length; 0 for strips
  std::vector<std::uint8_t> data;  // rows (or tiles) as the file stores them
};

// Writes one uncompressed page with libtiff itself.
inline bool WriteRawTiff(const std::string& path, const RawTiffPage& page) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.photometric);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, page.orientation);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, page.sample_format);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  bool ok = true;
  if (page.tile != 0) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, page.tile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, page.tile);
    const tmsize_t size = TIFFTileSize(tif);
    std::vector<std::uint8_t> tile(std::size_t(size), 0);
    std::size_t at = 0;
    for (std::uint32_t t = 0; t < TIFFNumberOfTiles(tif); ++t, at += std::size_t(size)) {
      std::copy(page.data.begin() + std::ptrdiff_t(at), page.data.begin() + std::ptrdiff_t(at + size), tile.begin());
      ok = ok && TIFFWriteEncodedTile(tif, t, tile.data(), size) >= 0;
    }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.height);
    std::vector<std::uint8_t> data = page.data;
    ok = TIFFWriteEncodedStrip(tif, 0, data.data(), tmsize_t(data.size())) >= 0;
  }
  TIFFClose(tif);
  return ok;
}

// tiffinfo's report of a file (its status in status).
inline std::string TiffInfo(const std::string& path, int& status) {
  std::string out;
  if (!RunToolIfPresent("tiffinfo", "'" + path + "'", status, out)) {
    status = -1;
    return "tiffinfo is not installed (scripts/setup installs libtiff-tools)";
  }
  return out;
}

}  // namespace piximgio_test
