// The field-integrator registry and factories: the nine keys from nodes and
// from bundle files (folder and zip), the factory errors in their order, the
// first registration winning, nested paths resolving against their file's
// folder or the loader root, and configuration cycles refused by the loaders'
// guard.

#include <gtest/gtest.h>

#include <typeinfo>

#include "ocr/field_integration/attributes_integrators.h"
#include "ocr/field_integration/common_field_integrator.h"
#include "ocr/field_integration/dummy_field_integrator.h"
#include "ocr/field_integration/test_field_integrator.h"
#include "ocr/ocr_components.h"
#include "fi_test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

constexpr char kStrings[] = R"("internal_integrator": {"mclass": "OcrStringIntegrator", "type": "dummy"},
    "weighting_rejector": {"mclass": "Rejector", "type": "common", "settings": {"cumulative_confidence_threshold": 0.5}})";

struct Built {
  const char* type;
  std::string settings;
  const std::type_info& type_info;
};

const std::vector<Built>& Keys() {
  static const std::vector<Built> keys = {
      {"common", std::string("{") + kStrings + "}", typeid(CommonOcrFieldIntegrator)},
      {"dummy", "{}", typeid(DummyOcrFieldIntegrator)},
      {"test", std::string("{") + kStrings + R"(, "threshold": 1, "min_frames": 1, "min_accumulated_weight": 0})",
       typeid(TestOcrFieldIntegrator)},
      {"frequency_attributes", "{}", typeid(OcrFieldFrequencyAttributesIntegrator)},
      {"average_attributes", "{}", typeid(OcrFieldAveAttributesIntegrator)},
      {"priority_attributes", "{}", typeid(OcrFieldPriorAttributesIntegrator)},
      {"merge_attributes", "{}", typeid(OcrFieldMergeAttributesIntegrator)},
      {"multi_attributes", R"({"attributes_list": {}})", typeid(MultiAttributesIntegrator)},
      {"last_value_attributes", "{}", typeid(OcrFieldLastValueAttributesIntegrator)},
  };
  return keys;
}

TEST(FieldIntegratorRegistry, TheNineKeysInOrderEachBuildingItsClass) {
  qz::id::RegisterEngineComponents();
  std::vector<std::string> expected;
  for (const Built& built : Keys()) expected.push_back(built.type);
  EXPECT_EQ(GetRegisteredFieldIntegratorKeys(), expected);
  const qz::yajl::Document empty("{}", "empty");
  for (const Built& built : Keys()) {
    const auto integrator = Integrator(built.type, built.settings);
    EXPECT_EQ(integrator->GetName(), built.type);
    EXPECT_EQ(typeid(*integrator), built.type_info) << built.type;
    if (std::string(built.type) != "common" && std::string(built.type) != "test" &&
        std::string(built.type) != "multi_attributes") {
      // Create is the class's own factory.
      EXPECT_EQ(typeid(*integrator->Create(qz::yajl::Node(empty), {})), built.type_info) << built.type;
    }
  }
  // No "settings": every setting takes its default.
  EXPECT_EQ(MakeFrom<OcrFieldIntegrator>(R"({"mclass": "OcrFieldIntegrator", "type": "dummy"})")->GetName(), "dummy");
}

TEST(FieldIntegratorRegistry, FactoryErrorsInTheirOrder) {
  const auto error = [](const std::string& config) {
    return ErrorOf([&] { MakeFrom<OcrFieldIntegrator>(config); });
  };
  EXPECT_EQ(error(R"({"type": "common"})"),
            "Trying to configure OcrFieldIntegrator common without specified \"mclass\"");
  EXPECT_EQ(error(R"({"mclass": "ocrFieldIntegrator", "type": "dummy"})"),
            "Trying to configure OcrFieldIntegrator with a config of mclass ocrFieldIntegrator");
  EXPECT_EQ(error(R"({"mclass": "OcrFieldIntegrator", "type": "dumy"})"), "OcrFieldIntegrator dumy is not registered");
  // "type" is read before "mclass" is looked at.
  const std::string missing_type = error(R"({"mclass": "nothing"})");
  EXPECT_NE(missing_type.find("node not a string"), std::string::npos) << missing_type;
  EXPECT_EQ(error(R"({"type": 5})").find("Trying"), std::string::npos);
}

class Impostor final : public OcrFieldIntegrator {
 public:
  Impostor(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "impostor"; }
  std::unique_ptr<OcrFieldIntegratorSession> CreateSession(const std::map<std::string, std::string>&,
                                                           const std::map<std::string, std::string>&) const override {
    return nullptr;
  }
  std::unique_ptr<OcrFieldIntegrator> Create(const qz::yajl::Node&, const qz::arch::FilePath&) const override {
    return nullptr;
  }
};

TEST(FieldIntegratorRegistry, ASecondRegistrationKeepsTheFirstClass) {
  qz::id::RegisterEngineComponents();
  qz::arch::RegisterImpl<OcrFieldIntegrator, Impostor>("dummy");
  RegisterComponents();
  EXPECT_EQ(typeid(*Integrator("dummy", "{}")), typeid(DummyOcrFieldIntegrator));
}

class FieldIntegratorBundle : public ::testing::TestWithParam<bool> {
 protected:
  Bundle bundle_{GetParam(), false};
};

TEST_P(FieldIntegratorBundle, NestedPathsResolveAgainstTheirFileOrTheLoaderRoot) {
  // common.json names strings/ and rejectors/ beside itself; its multi
  // attributes integrator names frequency.json beside itself and
  // ":/shared/last.json" from the root.
  const auto common = OcrFieldIntegrator::CreateFromFile(bundle_ / "integrators/common.json");
  EXPECT_EQ(common->GetName(), "common");
  const FieldSession session = common->CreateSession({}, {});
  Add(*session, Attributed({{"kind", "A"}, {"other", "1"}}, "AB", 0.9f));
  Add(*session, Attributed({{"kind", "B"}, {"other", "2"}}, "AC", 0.9f));
  Add(*session, Attributed({{"kind", "A"}}, "AD", 0.9f));
  const OcrFieldIntegrationResult result = session->GetResult();
  EXPECT_EQ(Best(result.field.value), "AD");
  EXPECT_EQ(result.field.attributes, (Attributes{{"kind", "A"}, {"other", "2"}}));
  EXPECT_EQ(session->GetCount(), 3u);

  const auto test = OcrFieldIntegrator::CreateFromFile(bundle_ / "integrators/test.json");
  EXPECT_EQ(test->GetName(), "test");
  // Stored through the component cache, one instance per path.
  const auto stored = (bundle_ / "integrators/common.json").GetComponent<OcrFieldIntegrator>();
  EXPECT_EQ(stored, (bundle_ / "integrators/common.json").GetComponent<OcrFieldIntegrator>());
  EXPECT_EQ(stored->GetName(), "common");
}

TEST_P(FieldIntegratorBundle, EveryKeyFromAFile) {
  const std::map<std::string, std::string> files = {
      {"common", "integrators/common.json"},
      {"dummy", "keys/dummy.json"},
      {"test", "integrators/test.json"},
      {"frequency_attributes", "integrators/attributes/frequency.json"},
      {"average_attributes", "keys/average_attributes.json"},
      {"priority_attributes", "keys/priority_attributes.json"},
      {"merge_attributes", "keys/merge_attributes.json"},
      {"multi_attributes", "integrators/attributes/multi.json"},
      {"last_value_attributes", "shared/last.json"},
  };
  ASSERT_EQ(files.size(), Keys().size());
  for (const auto& [key, file] : files) {
    const auto integrator = OcrFieldIntegrator::CreateFromFile(bundle_ / file);
    EXPECT_EQ(integrator->GetName(), key);
  }
  // The files' settings took effect.
  const FieldSession merge =
      Kept(OcrFieldIntegrator::CreateFromFile(bundle_ / "keys/merge_attributes.json")).CreateSession({}, {});
  Add(*merge, Attributed({{"m", "b;a"}}));
  Add(*merge, Attributed({{"m", "c"}}));
  EXPECT_EQ(merge->GetResult().field.attributes.at("m"), "a,b,c");
}

TEST_P(FieldIntegratorBundle, FilesThatNameThemselvesAreRefusedByTheCycleGuard) {
  const auto cycle = [&](const std::string& file) {
    return ErrorOf([&] { OcrFieldIntegrator::CreateFromFile(bundle_ / file); });
  };
  EXPECT_EQ(cycle("cycles/self_attributes.json"),
            "Configuration cycle: \"cycles/self_attributes.json\" is loaded again while it is being loaded "
            "(cycles/self_attributes.json -> cycles/self_attributes.json)");
  EXPECT_EQ(cycle("cycles/self_internal.json"),
            "Configuration cycle: \"cycles/self_internal.json\" is loaded again while it is being loaded "
            "(cycles/self_internal.json -> cycles/self_internal.json)");
  const std::string through = cycle("cycles/ping.json");
  EXPECT_EQ(through.rfind("Failed to load component from path \"cycles/pong.json\" : ", 0), 0u) << through;
  EXPECT_NE(through.find("Configuration cycle: \"cycles/ping.json\" is loaded again"), std::string::npos) << through;
  EXPECT_EQ(cycle("shared/broken.json"), "Document is not valid");
}

TEST_P(FieldIntegratorBundle, ALazyCycleIsRefusedWhenFedNotByRecursion) {
  Bundle lazy(GetParam(), true);
  const auto ping = OcrFieldIntegrator::CreateFromFile(lazy / "cycles/ping.json");
  const FieldSession session = ping->CreateSession({}, {});
  const std::string error = ErrorOf([&] { Add(*session, Attributed({{"a", "1"}})); });
  EXPECT_NE(error.find("Configuration cycle: \"cycles/pong.json\" is loaded again"), std::string::npos) << error;
  EXPECT_EQ(session->GetCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(FolderAndZip, FieldIntegratorBundle, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Zip" : "Folder"; });

}  // namespace
