// recognize_image: recognises one document image with the engine and prints
// the answer as the service gives it for a scan with recognition, the object
// {"recog_res": ...}. The black-box sample runner (scripts/run_samples)
// compares it with the expected answer of each sample.
//
//   recognize_image --bundle <bundle> [--mode <mode>] [--doc-type <mask>]
//                   [--date DD.MM.YYYY] [--layer <name>=<file>]... <image>
//
// The image and its layers (the infrared "ir" and ultraviolet "uv" frames of
// a scan) are 8-bit files of any format the image-file layer reads. Exit 0
// with the answer on standard output; 1 with the engine's message on
// standard error; 2 for a wrong command line.

#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/exceptions.h"
#include "common/image.h"
#include "common/image_utils.h"
#include "common/json_emitter.h"
#include "core/scanengine/rest/answer_sections.h"
#include "core/scanengine/rest/vud_rest_controller.h"
#include "id/id_engine.h"
#include "id/id_session.h"
#include "id/id_session_settings.h"
#include "piximg/record.h"

namespace {

struct Options {
  std::string bundle;
  std::string mode = "default";
  std::string doc_type = "*";
  std::string date = "00.00.0000";
  std::vector<std::pair<std::string, std::string>> layers;
  std::string image;
};

bool Parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--bundle" && has_value) {
      options.bundle = argv[++i];
    } else if (arg == "--mode" && has_value) {
      options.mode = argv[++i];
    } else if (arg == "--doc-type" && has_value) {
      options.doc_type = argv[++i];
    } else if (arg == "--date" && has_value) {
      options.date = argv[++i];
    } else if (arg == "--layer" && has_value) {
      const std::string layer = argv[++i];
      const std::size_t equals = layer.find('=');
      if (equals == std::string::npos || equals == 0) return false;
      options.layers.emplace_back(layer.substr(0, equals), layer.substr(equals + 1));
    } else if (!arg.empty() && arg[0] != '-' && options.image.empty()) {
      options.image = arg;
    } else {
      return false;
    }
  }
  return !options.bundle.empty() && !options.image.empty();
}

// The engine's image of an 8-bit image file.
std::unique_ptr<qz::common::Image> LoadFile(const std::string& path) {
  piximg::ImageGuard pixels;
  PixImg& record = pixels.get();
  if (qz::utils::LoadImage(record, path.c_str()) != 0 || record.scalar_type != TYP_UINT8 || record.stride <= 0) {
    throw std::runtime_error("cannot read an 8-bit image from " + path);
  }
  const std::int64_t bytes = static_cast<std::int64_t>(record.stride) * record.height;
  if (bytes > std::numeric_limits<int>::max()) throw std::runtime_error("image too large: " + path);
  return std::unique_ptr<qz::common::Image>(qz::common::CreateImageFromBuffer(
      record.p_zero_line, static_cast<int>(bytes), record.width, record.height, record.stride, record.channels));
}

std::string Recognize(const Options& options) {
  const std::unique_ptr<qz::id::IdEngine> engine(qz::id::IdEngine::Create(options.bundle.c_str()));
  const std::unique_ptr<qz::id::IdSessionSettings> settings(engine->CreateSessionSettings());
  settings->SetOption("common.currentDate", api::CheckedCurrentDate(options.date).c_str());
  settings->SetOption("common.enableForensics", "true");
  settings->SetCurrentMode(options.mode.c_str());
  settings->AddEnabledDocumentTypes(options.doc_type.c_str());

  std::unique_ptr<qz::common::Image> frame = LoadFile(options.image);
  for (const auto& [name, path] : options.layers) {
    std::unique_ptr<qz::common::Image> layer = LoadFile(path);
    frame->SetLayerWithOwnership(name.c_str(), layer.get());
    layer.release();
  }
  const std::unique_ptr<qz::id::IdSession> session(engine->SpawnSession(*settings, nullptr));
  session->Process(*frame);
  const qz::id::IdResult& result = session->GetCurrentResult();

  const api::FrameHistory frames{api::TemplateDetections(result)};
  std::ostringstream text;
  {
    qz::yajl::Emitter emitter(&text);
    qz::yajl::Emitter::ScopedObject root(emitter);
    api::WriteRecognitionResult(emitter, result, frames, settings.get());
  }
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, options)) {
    std::cerr << "usage: recognize_image --bundle <bundle> [--mode <mode>] [--doc-type <mask>] "
                 "[--date DD.MM.YYYY] [--layer <name>=<file>]... <image>\n";
    return 2;
  }
  try {
    std::cout << Recognize(options) << "\n";
    return 0;
  } catch (const qz::common::BaseException& e) {
    std::cerr << e.ExceptionClassName() << ": " << e.what() << "\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
  }
  return 1;
}
