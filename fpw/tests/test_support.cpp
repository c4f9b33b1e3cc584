#include "fpw/tests/test_support.h"

#include <mutex>

#include "arch/component_registry.h"
#include "arch/file_loader.h"
#include "fpw/field_processing_workflow.h"
#include "id/engine_components.h"

namespace qz::fpw::testing {

namespace {

class PaddedWorkflow : public FieldProcessingWorkflow {
 public:
  PaddedWorkflow(const qz::yajl::Node& settings, const qz::arch::FilePath& path) {
    if (!settings.Exists()) return;
    const qz::yajl::Node paddings = settings.MaybeChild("paddings");
    if (paddings.Exists()) paddings_ = {paddings.At(0).AsFloat(), paddings.At(1).AsFloat()};
    if (settings.HasChild("file")) LastResolvedPath() = (path / settings.Child("file").AsString()).GetPath();
  }
  std::string GetName() const override { return "test_padded"; }
  std::unique_ptr<FieldProcessingWorkflowSession> SpawnSession(const SessionOptionsPtr&) const override {
    return nullptr;
  }
  FieldPaddings GetFieldPaddings() const override { return paddings_; }
  std::unique_ptr<FieldProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& path) const override {
    return std::make_unique<PaddedWorkflow>(settings, path);
  }

 private:
  FieldPaddings paddings_{0.0f, 0.0f};
};

}  // namespace

std::string& LastResolvedPath() {
  static std::string path;
  return path;
}

void RegisterAll() {
  static std::once_flag once;
  std::call_once(once, [] {
    qz::id::RegisterEngineComponents();
    qz::arch::RegisterImpl<FieldProcessingWorkflow, PaddedWorkflow>("test_padded");
  });
}

Bundle::Bundle()
    : storage(std::make_shared<qz::arch::ComponentStorage>()),
      loader(std::make_shared<const qz::arch::RootedFileLoader>(std::string(QZ_MODULE_DIR) + "/tests/data")) {
  RegisterAll();
}

qz::arch::FilePath Bundle::Path(const std::string& path) const {
  return qz::arch::FilePath(loader, path, storage, false, true);
}

}  // namespace qz::fpw::testing
