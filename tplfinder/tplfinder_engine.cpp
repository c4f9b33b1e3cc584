#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder {

std::shared_ptr<const TemplateIndex> BuildTemplateIndex(const TplFinderEngineInteface& engine,
                                                        const TemplateConfigurations& templates) {
  return std::shared_ptr<const TemplateIndex>(engine.CreateTemplateIndex(templates));
}

}  // namespace qz::tplfinder
