// The field-workflow registry and factories, and the "dummy" workflow.

#include <gtest/gtest.h>

#include "arch/component_registry.h"
#include "fpw/document_field.h"
#include "fpw/fpw_components.h"
#include "fpw/tests/test_support.h"
#include "fpw/workflows/dummy_field_workflow.h"

namespace qz::fpw {
namespace {

using testing::ErrorOf;
using testing::Json;

std::unique_ptr<FieldProcessingWorkflow> Make(const std::string& config) {
  testing::RegisterAll();
  const Json json(config);
  return qz::arch::CreateFromConfig<FieldProcessingWorkflow>(json.root, qz::arch::FilePath());
}

TEST(FieldWorkflows, FactoryErrors) {
  struct Case {
    const char* config;
    const char* error;
  };
  const Case cases[] = {
      {R"({"type": "dummy"})", "Trying to configure FieldProcessingWorkflow dummy without specified \"mclass\""},
      {R"({"mclass": "ZoneProcessingWorkflow", "type": "dummy"})",
       "Trying to configure FieldProcessingWorkflow with a config of mclass ZoneProcessingWorkflow"},
      {R"({"mclass": "fieldProcessingWorkflow", "type": "dummy"})",
       "Trying to configure FieldProcessingWorkflow with a config of mclass fieldProcessingWorkflow"},
      {R"({"mclass": "FieldProcessingWorkflow", "type": "ocr"})", "FieldProcessingWorkflow ocr is not registered"},
      {R"({"mclass": "FieldProcessingWorkflow"})", "[config][type]: node not a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Make(c.config); }), c.error) << c.config;
}

TEST(FieldWorkflows, RegistryKeysAndTheFirstRegistrationWins) {
  testing::RegisterAll();
  EXPECT_EQ(GetRegisteredFieldWorkflowKeys(),
            std::vector<std::string>({"dummy", "script_detector", "upside_down_detector"}));
  // "test_padded" is registered by the tests; registering another class
  // under it changes nothing.
  qz::arch::RegisterImpl<FieldProcessingWorkflow, DummyFieldProcessingWorkflow>("test_padded");
  EXPECT_EQ(Make(R"({"mclass": "FieldProcessingWorkflow", "type": "test_padded"})")->GetName(), "test_padded");
}

TEST(FieldWorkflows, DummyDoesNothing) {
  const auto dummy = Make(R"({"mclass": "FieldProcessingWorkflow", "type": "dummy"})");
  EXPECT_EQ(dummy->GetName(), "dummy");
  EXPECT_EQ(dummy->GetFieldPaddings(), FieldPaddings(0.0f, 0.0f));
  EXPECT_EQ(dummy->Create(qz::yajl::Node(), qz::arch::FilePath())->GetName(), "dummy");
  const auto options = std::make_shared<SessionOptions>(SessionOptions{{"enableForensics", "true"}});
  auto session = dummy->SpawnSession(options);
  EXPECT_EQ(session->GetOptions(), options);

  PhysicalField field(0, "tpl", qz::ocr::OcrField(qz::ocr::OcrString("A1"), {}), {{1, 2}, {3, 2}, {3, 4}, {1, 4}});
  field.GetTopPadding() = 2;
  const auto container = field.GetImage();
  std::unique_ptr<DocumentField> configuration;
  session->ProcessField(field, configuration, PixImg{}, nullptr);
  EXPECT_EQ(qz::ocr::OcrString::GetBestString(field.GetOcrField().value), "A1");
  EXPECT_EQ(field.GetQuadrangle().b.x, 3);
  EXPECT_EQ(field.GetTopPadding(), 2);
  EXPECT_EQ(field.GetImage(), container);
}

TEST(FieldWorkflows, AWorkflowFromAFileResolvesItsPathsAgainstTheFilesFolder) {
  const testing::Bundle bundle;
  const auto workflow = qz::arch::CreateFromConfigFile<FieldProcessingWorkflow>(bundle.Path("workflows/padded.json"));
  EXPECT_EQ(workflow->GetName(), "test_padded");
  EXPECT_EQ(testing::LastResolvedPath(), "alphabets/latin.json");
  EXPECT_EQ(workflow->GetFieldPaddings(), FieldPaddings(0.25f, 0.5f));
}

}  // namespace
}  // namespace qz::fpw
