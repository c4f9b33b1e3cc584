// nn_apply <config.json> <image.png>: configures a network applier from the
// "layer_applier" member of a JSON file, applies it to an 8-bit image (samples
// divided by 255), prints the input size, the input-size grid, every
// output's size, scale, shift and padding, and writes each output channel as
// a PFM image "<output>_<channel>.pfm" in the working directory.

#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "nn/graph/layer_factory.h"
#include "nn/laapl/layer_applier.h"
#include "piximg/convert.h"
#include "piximg/record.h"
#include "piximgio/image_file_io.h"

namespace {

// One channel of an interleaved REAL32 image as PFM (bottom row first).
bool WritePfm(const std::string& path, const PixImg& image, int channel) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  std::fprintf(out, "Pf\n%d %d\n-1.0\n", image.width, image.height);
  std::vector<float> row(static_cast<std::size_t>(image.width));
  for (int y = image.height - 1; y >= 0; --y) {
    const real32_t* line = piximg::GetLine<real32_t>(image, y);
    for (int x = 0; x < image.width; ++x) row[static_cast<std::size_t>(x)] = line[x * image.channels + channel];
    std::fwrite(row.data(), sizeof(float), row.size(), out);
  }
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <config.json> <image.png>\n", argv[0]);
    return 2;
  }
  try {
    nnalgebra::RegisterNetworkLayers();
    auto storage = std::make_shared<qz::arch::ComponentStorage>();
    const qz::arch::FilePath config(std::make_shared<const qz::arch::FileLoader>(), argv[1], storage, false, true);
    qz::laapl::LayerApplier applier;
    applier.ConfigureFromFile(config);

    piximg::ImageGuard bytes, image;
    if (piximgio::ReadFilePrototype(&bytes.get(), argv[2], 0) < 0 || piximg::AllocImage(bytes.get(), 16) < 0 ||
        piximgio::LoadFile(&bytes.get(), argv[2], 0) < 0 || bytes->scalar_type != TYP_UINT8) {
      std::fprintf(stderr, "cannot read an 8-bit image from %s\n", argv[2]);
      return 1;
    }
    if (piximg::CloneRetypifiedPrototype(image.get(), bytes.get(), TYP_REAL32) < 0 ||
        piximg::ConvertWithScale<real32_t, std::uint8_t>(image.get(), bytes.get(), 1.0f / 255.0f, 0.0f) < 0) {
      std::fprintf(stderr, "cannot convert %s\n", argv[2]);
      return 1;
    }
    std::printf("backend %s\n", applier.IsNNT() ? "graph" : "recognizer");
    std::printf("image %d x %d x %d\n", image->width, image->height, image->channels);
    std::printf("network input %d x %d x %d\n", applier.GetInputImgWidth(), applier.GetInputImgHeight(),
                applier.GetInputImgChannels());
    if (applier.GetStandartizeImg())
      std::printf("grid x %d + k * %g, y %d + k * %g\n", applier.GetStrideOffsetX(), applier.GetStrideX(),
                  applier.GetStrideOffsetY(), applier.GetStrideY());
    else
      std::printf("grid none\n");

    std::map<std::string, std::vector<PixImg>> outputs;
    std::vector<std::string> names = applier.GetOutputLayersV();
    if (applier.IsNNT()) {
      nnalgebra::RuntimeInfos run;
      applier.ApplyParallelNNT(outputs, image.get(), &run, true, nullptr, true);
      // The size the image was grown to: the shape of the tensor that is no
      // layer's output (the network input) in this run.
      bool printed = false;
      for (std::size_t i = 0; i < run.size() && !printed; ++i)
        for (const auto& [name, shape] : run.at(i).inputShapes)
          if (!printed && shape && !run.contains(name)) {
            std::printf("applied input %lu x %lu x %lu\n", static_cast<unsigned long>(shape->W),
                        static_cast<unsigned long>(shape->H), static_cast<unsigned long>(shape->C));
            printed = true;
          }
    } else {
      names = {"output"};
      outputs["output"].resize(1, PixImg{});
      MinRecogMLPLayersInfoGuard records;
      applier.ApplyParallelMRXT(outputs["output"][0], image.get(), records.get(), true, nullptr, true);
      std::printf("applied input %d x %d\n", records.get()->layers[0].info.input_width,
                  records.get()->layers[0].info.input_height);
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
      std::vector<PixImg>& images = outputs[names[k]];
      if (images.empty()) continue;
      const PixImg& out = images.back();
      const MinPoint2f scale = applier.GetOutputScales().at(k);
      const MinPoint2f shift = applier.GetOutputShifts().at(k);
      const MinPoint2i pad = applier.GetInputPadding(k);
      std::printf("output %s %d x %d x %d (%zu saved), scale %g x %g, shift %g x %g, padding %d x %d\n",
                  names[k].c_str(), out.width, out.height, out.channels, images.size(), scale.x, scale.y, shift.x,
                  shift.y, pad.x, pad.y);
      for (int c = 0; c < out.channels; ++c) {
        const std::string path = names[k] + "_" + std::to_string(c) + ".pfm";
        if (!WritePfm(path, out, c)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
      }
    }
    for (auto& [name, images] : outputs)
      for (PixImg& img : images) piximg::FreeImage(img);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "nn_apply: %s\n", error.what());
    return 1;
  }
  return 0;
}
