#include "tplfinder/simple/padding_tplfinder.h"

namespace qz::tplfinder {

PaddingTplFinderEngine::PaddingTplFinderEngine(const qz::yajl::Node& settings, const qz::arch::FilePath&)
    : multiplier_(static_cast<float>(settings.MaybeChild("multiplier").AsDouble(1.0))) {}

std::unique_ptr<TplFinderSession> PaddingTplFinderEngine::SpawnSession(
    const TplFinderSessionOptions&, const std::shared_ptr<const TemplateIndex>&) const {
  return std::make_unique<PaddingTplFinderEngineSession>(multiplier_);
}

std::unique_ptr<TemplateIndex> PaddingTplFinderEngine::CreateTemplateIndex(const TemplateConfigurations&) const {
  return nullptr;
}

std::unique_ptr<TplFinderEngineInteface> PaddingTplFinderEngine::Create(const qz::yajl::Node& settings,
                                                                        const qz::arch::FilePath& base) const {
  return std::make_unique<PaddingTplFinderEngine>(settings, base);
}

void PaddingTplFinderEngineSession::ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>&,
                                                       TplFinderResult& result) {
  const double m = multiplier_;
  for (TplFinderResultVariant& variant : result.variants) {
    for (Template& found : variant) {
      MinQuad2d& q = found.quad.quad;
      qz::pnt2<double> centre{0.0, 0.0};
      for (const qz::pnt2<double>* p : {&q.a, &q.b, &q.c, &q.d}) {
        centre.x += p->x;
        centre.y += p->y;
      }
      centre.x *= 0.25;
      centre.y *= 0.25;
      for (qz::pnt2<double>* p : {&q.a, &q.b, &q.c, &q.d}) {
        p->x = centre.x + (p->x - centre.x) * m;
        p->y = centre.y + (p->y - centre.y) * m;
      }
    }
  }
}

}  // namespace qz::tplfinder
