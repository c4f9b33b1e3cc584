#pragma once
// Image integrators keep the best image of an image field (a photo, a
// signature, any cut-out) over the frames of one recognition session. The
// postprocessing stage creates one integrator per image field from the
// bundle ({"mclass": "ImageIntegrator", "type": key, "settings": {...}}),
// spawns one session per recognition session, pushes the field's image on
// every frame that found it, and takes the session's result.
//
// Integrators are read-only after construction and shared by any number of
// sessions; a session is used by one thread at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/image_overlays_container.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "piximg/pix_img.h"
#include "recognizer/image_integrator/image_integration_result.h"

namespace qz::image_integrator {

class ImageIntegratorSession;

class ImageIntegrator {
 public:
  virtual ~ImageIntegrator() = default;

  // The registry key of the implementation.
  virtual std::string GetName() const = 0;
  // A new, empty session; options are the recognition session's options.
  virtual std::unique_ptr<ImageIntegratorSession> SpawnSession(
      const std::map<std::string, std::string>& options) const = 0;
  // A new integrator of the same implementation built from a settings node.
  virtual std::unique_ptr<ImageIntegrator> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& path) const = 0;
};

class ImageIntegratorSession {
 public:
  ImageIntegratorSession() = default;
  virtual ~ImageIntegratorSession() = default;
  ImageIntegratorSession(const ImageIntegratorSession&) = delete;
  ImageIntegratorSession& operator=(const ImageIntegratorSession&) = delete;

  // The container's lead image, weighed by the field's confidence.
  virtual void PushImage(const std::shared_ptr<qz::utils::ImageOverlaysContainer>& image,
                         const qz::ocr::OcrField& field) = 0;
  // Valid while the session lives; later pushes change its content.
  const ImageIntegrationResult& GetBestImage() const { return result_; }

 protected:
  ImageIntegrationResult result_;
};

}  // namespace qz::image_integrator

template <>
struct qz::arch::ComponentInterface<qz::image_integrator::ImageIntegrator> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "ImageIntegrator";
};
