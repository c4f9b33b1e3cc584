#pragma once
// The QELA image processor of one light: it turns a calibration frame into a
// 16-bit compensation map and flattens later frames with it. Frames are one
// byte per pixel (Gray8 or an 8-bit Bayer format); the map is Gray16.
//
// Copying a processor shares both images; every replacement of the
// accumulated frame or the map installs a new image, so an earlier copy keeps
// seeing the old pixels. One thread uses a processor at a time.

#include <cstdint>
#include <string>

#include "libvorn/ostrel/image.h"

namespace Ostrel::QELA {

class IP {
 public:
  IP() = default;

  // Forgets the accumulated frame.
  void start();
  // The first frame after start is copied; later ones lower each byte to the
  // smaller of the two. A frame of another size or format, or one holding
  // fewer bytes than its size needs, throws std::invalid_argument.
  void next(Image frame);
  // out = blackLevel + (s - blackLevel) x ref / map, capped at 255, for each
  // accumulated byte s (pixels at or below the black level give the black
  // level; a map sample of 0 counts as 1). A map of another size is first
  // resampled to the frame's (and kept). Without a map: std::logic_error.
  void finish(Image& out);
  // Builds the map (and ref) from the accumulated frame. Reads
  // KR_QELA_HORIZONTAL_BLUR: std::invalid_argument or std::out_of_range
  // ("stoi") for a value that is no number, the previous map staying.
  void createMap();

  void setMap(Image map);
  Image getMap() const { return map; }
  void updateRef();
  void setRef(uint16_t value) { ref = value; }
  uint16_t getRef() const { return ref; }
  void setBlackLevel(uint8_t value) { blackLevel = value; }
  uint8_t getBlackLevel() const { return blackLevel; }
  void setDebug(bool value) { debug = value; }

 private:
  Image accumulated;
  uint8_t blackLevel = 2;
  Image map;
  uint16_t ref = 0;
  bool debug = false;
};

// The mean of a Gray16 image's samples: summed in storage order into a
// float, divided by the sample count in float, truncated; 0 when empty.
int image_mean_gray16(const Image& image);

// Writes a debug image "z_NNN-<tag>.png" into the current directory: Gray16
// as the PNG of its high bytes, anything else through Image::save.
void save_img(const Image& image, const std::string& tag);

// The map smoothing that follows map creation: three radius-0 row blurs,
// a transpose, three more, a transpose back; `a` (width x height) holds the
// result, `b` is work space of the same size.
void default_smoothing(uint16_t* a, uint16_t* b, int width, int height);

}  // namespace Ostrel::QELA
