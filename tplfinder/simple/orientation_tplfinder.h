#pragma once
// "orientation": decides which way up the document on the frame lies, with
// the text-orientation estimator, and says so by turning the corner order of
// the template's quadrangle. With templates in the result it cuts the top
// template (the first of the first variant) out of the frame as a 500 x 500
// image, estimates there and turns that template; with none it adds one
// template of the configured type and quadrangle (fractions of the frame),
// turned by the orientation of the whole frame.
//
// Settings: "doc_type" string, "doc_quad" at least four [x, y] pairs (the
// first four are read), "text_orientation_estimator" the path of the
// estimator's configuration, relative to the finder's base path. Each engine
// builds an estimator of its own, shared by its sessions.

#include <functional>
#include <memory>
#include <string>

#include "text/txtdet/text_orientation_estimator.h"
#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder {

class OrientationTplFinderEngine : public TplFinderEngineInteface {
 public:
  using EstimatorFactory =
      std::function<std::shared_ptr<const qz::txtdet::TextOrientationEstimator>(const qz::arch::FilePath& path)>;

  OrientationTplFinderEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base);
  // The same with the estimators made by make_estimator from the resolved
  // path (models brought by the caller).
  OrientationTplFinderEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base,
                             EstimatorFactory make_estimator);

  std::string GetName() const override { return "orientation"; }
  std::unique_ptr<TplFinderSession> SpawnSession(const TplFinderSessionOptions& options,
                                                 const std::shared_ptr<const TemplateIndex>& index) const override;
  std::unique_ptr<TemplateIndex> CreateTemplateIndex(const TemplateConfigurations& templates) const override;
  std::unique_ptr<TplFinderEngineInteface> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& base) const override;

 private:
  std::string doc_type_;
  MinQuad2d doc_quad_{};
  std::shared_ptr<const qz::txtdet::TextOrientationEstimator> estimator_;
  EstimatorFactory make_estimator_;
};

class OrientationTplFinderEngineSession : public TplFinderSession {
 public:
  OrientationTplFinderEngineSession(std::string doc_type, const MinQuad2d& doc_quad,
                                    std::shared_ptr<const qz::txtdet::TextOrientationEstimator> estimator);

  // A result whose first variant is empty is left as it is. A top quadrangle
  // with three corners on one line: std::runtime_error "3 points lie on one
  // line"; a working image that is not 8-bit: the warp's image-call error.
  void ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame, TplFinderResult& result) override;
  void Reset() override {}

 private:
  std::string doc_type_;
  MinQuad2d doc_quad_{};
  std::shared_ptr<const qz::txtdet::TextOrientationEstimator> estimator_;
};

}  // namespace qz::tplfinder
