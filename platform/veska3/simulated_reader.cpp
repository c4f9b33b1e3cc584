// Loading the images of a simulated reader from a folder.

#include "platform/veska3/simulated_reader.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include "piximg/pix_img.h"
#include "piximg/record.h"
#include "piximgio/image_file_io.h"

namespace ostrek::veska {
namespace {

namespace fs = std::filesystem;

// The first regular file of the folder (by name) whose name without its
// extension is `stem`.
fs::path FindImage(const fs::path& folder, const std::string& stem) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) throw std::runtime_error("cannot read the folder " + folder.string() + ": " + error.message());
  fs::path found;
  for (const fs::directory_entry& entry : it) {
    if (!entry.is_regular_file(error) || entry.path().stem() != stem) continue;
    if (found.empty() || entry.path() < found) found = entry.path();
  }
  if (found.empty()) throw std::runtime_error("no image \"" + stem + "\" in " + folder.string());
  return found;
}

struct FreeOnExit {
  PixImg& image;
  ~FreeOnExit() { piximg::FreeImage(image); }
};

// Decodes an 8-bit grey, RGB or RGBA file into `channels` interleaved
// channels: grey is repeated into colour, colour is weighed into grey
// (ITU-R BT.601), alpha is dropped.
SimulatedImage Decode(const fs::path& path, int channels) {
  const std::string name = path.string();
  PixImg image{};
  image.scalar_type = TYP_NONE;
  if (piximgio::ReadFilePrototype(&image, name.c_str(), 0) < 0) {
    throw std::runtime_error("cannot decode " + name);
  }
  if (image.scalar_type != TYP_UINT8 || (image.channels != 1 && image.channels != 3 && image.channels != 4)) {
    throw std::runtime_error(name + " is not an 8-bit grey or colour image");
  }
  if (image.width <= 0 || image.height <= 0 || image.width > 65535 || image.height > 65535) {
    throw std::runtime_error(name + " has an unsupported size");
  }
  if (piximg::AllocImage(image, 16) < 0) throw std::runtime_error("out of memory for " + name);
  FreeOnExit guard{image};
  if (piximgio::LoadFile(&image, name.c_str(), 0) < 0) throw std::runtime_error("cannot decode " + name);

  SimulatedImage out;
  out.width = image.width;
  out.height = image.height;
  out.channels = channels;
  out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * static_cast<size_t>(channels));
  uint8_t* dst = out.pixels.data();
  const int in = image.channels;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* row = image.p_zero_line + static_cast<std::ptrdiff_t>(y) * image.stride;
    for (int x = 0; x < image.width; ++x, row += in) {
      if (channels == 1) {
        *dst++ = in == 1 ? row[0]
                         : static_cast<uint8_t>((row[0] * 299u + row[1] * 587u + row[2] * 114u + 500u) / 1000u);
      } else {
        for (int c = 0; c < 3; ++c) *dst++ = row[in == 1 ? 0 : c];
      }
    }
  }
  return out;
}

}  // namespace

SimulatedReader LoadSimulatedReader(const std::string& folder) {
  SimulatedReader reader;
  reader.visible = Decode(FindImage(folder, "vis"), 3);
  reader.infrared = Decode(FindImage(folder, "ir"), 1);
  reader.ultraviolet = Decode(FindImage(folder, "uv"), 3);
  for (const SimulatedImage* image : {&reader.infrared, &reader.ultraviolet}) {
    if (image->width != reader.visible.width || image->height != reader.visible.height) {
      throw std::runtime_error("the vis, ir and uv images in " + folder + " differ in size");
    }
  }
  return reader;
}

}  // namespace ostrek::veska
