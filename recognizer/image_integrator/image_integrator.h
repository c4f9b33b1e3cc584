#pragma once
// Image integrators keep the best image of an image field (a photo, a
// signature, any cut-out) over the frames of one recognition session. The
// postprocessing stage creates one integrator per image field from the
// bundle ({"mclass": "ImageIntegrator", "type": key, "settings": {...}}),
// spawns one session per recognition session, pushes the field's image on
// every frame that found it, and takes the session's result at the end.
//
// Keys (RegisterImageIntegrators): "image", the best-image integrator of this
// header; "photo", the photo integrator (photo_integrator.h).
//
// Integrators are read-only after construction and shared by any number of
// sessions; a session is used by one thread at a time.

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

  // The registry's factory: {"mclass": "ImageIntegrator", "type": key,
  // "settings": {...}}. A missing or non-string "type" is the node's error;
  // then std::runtime_error "Trying to configure ImageIntegrator <type>
  // without specified \"mclass\"", "Trying to configure ImageIntegrator with
  // a config of mclass <mclass>" or "ImageIntegrator <type> is not
  // registered".
  static std::unique_ptr<ImageIntegrator> CreateFromConfig(const qz::yajl::Node& config,
                                                           const qz::arch::FilePath& path);
  // From a configuration file; relative paths in its settings are taken
  // against the file's directory.
  static std::unique_ptr<ImageIntegrator> CreateFromConfigFile(const qz::arch::FilePath& file);
};

// The best-image session: keeps the pushed image with the highest weight x
// min(sharpness, 100) / 100, the sharpness measured by CalculateScores
// (common/image_scores.h) on the central half of the image in each direction;
// an image scoring as high as the kept one replaces it (ties go to the newer
// image). Base of the photo session.
class ImageIntegratorSession {
 public:
  ImageIntegratorSession() = default;
  virtual ~ImageIntegratorSession() = default;
  ImageIntegratorSession(const ImageIntegratorSession&) = delete;
  ImageIntegratorSession& operator=(const ImageIntegratorSession&) = delete;

  // The container's lead image, weighed by the field's confidence (the
  // cumulative confidence of its trail's last step; 0.0 for an empty trail).
  virtual void PushImage(const std::shared_ptr<qz::utils::ImageOverlaysContainer>& image,
                         const qz::ocr::OcrField& field);
  // As above; the mask plays no part.
  virtual void PushImage(const PixImg& image, const PixImg* mask, const qz::ocr::OcrField& field);
  // An 8-bit image of any channel count. A failed push (std::runtime_error
  // with the guarded-call text of CalculateScores for an image that is not
  // 8-bit or has fewer than 2 rows or columns; the SimpleImage texts when the
  // copy fails) leaves the result as it was. A score that is negative or not
  // a number is never kept. Every push that returns adds 1 to `count` and
  // 1.0 to `weight`.
  virtual void PushImage(const PixImg& image, double weight);
  // Back to the empty result (the kept image is freed).
  virtual void Reset();
  // Valid while the session lives; later pushes change its content.
  const ImageIntegrationResult& GetBestImage() const { return result_; }

  // Pushes since construction, resets included (never cleared).
  std::int32_t GetTotalPushCount() const { return total_push_count_; }

 protected:
  // The cumulative confidence of the trail's last step, widened; 0.0 for an
  // empty trail (no evidence is no confidence).
  static double FieldWeight(const qz::ocr::OcrField& field);

  std::int32_t total_push_count_ = 0;
  ImageIntegrationResult result_;
};

// "image": no settings; every session is a plain best-image session.
class ImageIntegratorImpl : public ImageIntegrator {
 public:
  ImageIntegratorImpl(const qz::yajl::Node& settings, const qz::arch::FilePath& path);
  std::string GetName() const override { return "image"; }
  std::unique_ptr<ImageIntegratorSession> SpawnSession(
      const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<ImageIntegrator> Create(const qz::yajl::Node& settings,
                                          const qz::arch::FilePath& path) const override;
};

// Registers "image" and then "photo"; a key already present stays as it is.
// Called once at start-up by the engine's registration list.
void RegisterImageIntegrators();

// The keys RegisterImageIntegrators registers, in its order.
std::vector<std::string> GetImageIntegratorKeys();

}  // namespace qz::image_integrator

template <>
struct qz::arch::ComponentInterface<qz::image_integrator::ImageIntegrator> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "ImageIntegrator";
};
