// "multi_sequence": nested zone workflows by path or inline, run in turn on
// one field map, and the configuration errors.

#include <gtest/gtest.h>

#include "arch/component_registry.h"
#include "zpw/tests/test_support.h"
#include "zpw/workflows/multi_sequence/zone_multi_sequence_workflow.h"
#include "zpw/zpw_components.h"

namespace qz::zpw {
namespace {

using qz::fpw::PhysicalFieldMap;
using testing::Bundle;
using testing::Corners;
using testing::ErrorOf;
using testing::FieldsWorkflow;
using testing::Json;

std::unique_ptr<ZoneProcessingWorkflow> Sequence(const std::string& settings, const Bundle& bundle = Bundle()) {
  const Json config(R"({"mclass": "ZoneProcessingWorkflow", "type": "multi_sequence", "settings": )" + settings +
                    "}");
  return qz::arch::CreateFromConfig<ZoneProcessingWorkflow>(config.root, bundle.Path("workflows"));
}

TEST(MultiSequence, IsRegisteredByTheModule) {
  testing::RegisterAll();
  EXPECT_EQ(GetRegisteredZoneWorkflowKeys(), std::vector<std::string>({"multi_sequence"}));
  EXPECT_EQ(Sequence(R"({"processors": [)" + FieldsWorkflow("{}") + "]}")->GetName(), "multi_sequence");
}

TEST(MultiSequence, ConfigurationErrors) {
  EXPECT_EQ(ErrorOf([] { Sequence("{}"); }), "Node must contain an array of zoneprocessors");
  EXPECT_EQ(ErrorOf([] { Sequence(R"({"processors": {"a": 1}})"); }), "Node must contain an array of zoneprocessors");
  EXPECT_EQ(ErrorOf([] { Sequence(R"({"processors": []})"); }), "Node must contain at least one zoneprocessor");
  EXPECT_EQ(ErrorOf([] { Sequence(R"({"processors": ["fields_a.json", 7]})"); }),
            "Unexpected element type in 'processors' node");
  EXPECT_EQ(ErrorOf([] { Sequence(R"({"processors": [{"mclass": "ZoneProcessingWorkflow", "type": "ocr"}]})"); }),
            "Failed to create zoneprocessor: \n\tZoneProcessingWorkflow ocr is not registered");
  const std::string missing = ErrorOf([] { Sequence(R"({"processors": ["missing.json"]})"); });
  EXPECT_EQ(missing.rfind("Failed to create zoneprocessor: \n\t", 0), 0u) << missing;
  EXPECT_NE(missing.find("\n [processor configuration path: workflows/missing.json]"), std::string::npos) << missing;
  // A file that names itself is caught by the engine core's cycle guard.
  const std::string cycle = ErrorOf([] { Sequence(R"({"processors": ["sequence_self.json"]})"); });
  EXPECT_NE(cycle.find("Configuration cycle"), std::string::npos) << cycle;
}

TEST(MultiSequence, NestedSessionsShareOneFieldMap) {
  testing::RegisterAll();
  testing::SeenByStandIns().Clear();
  const Bundle bundle;
  const auto workflow = Sequence(
      R"({"processors": ["fields_a.json", "sequence.json", )" +
          FieldsWorkflow(R"({"fields": [{"name": "a", "quad": [[7, 7], [8, 7], [8, 8], [7, 8]]}]})") + "]}",
      bundle);
  auto session = workflow->SpawnSession(std::make_shared<testing::Options>());
  EXPECT_EQ(session->GetZoneSupportedFields(), (std::set<std::string>{"a", "b", "b2"}));

  FrameContainer frame = testing::LoadFrame("frame.png");
  const auto zone = testing::MakeZone(R"({"workflow": {"mclass": "ZoneProcessingWorkflow", "type": "multi_sequence",
      "settings": {"processors": [")" + std::string("workflows/fields_a.json") + R"("]}}, "band": [10, 50, 110, 50, 20]})",
                                      bundle);
  PhysicalFieldMap fields;
  qz::ocr::ConfidenceInfo confidence;
  qz::tplfinder::Template tpl;
  session->ProcessCroppedZone(fields, zone, frame, confidence, tpl);
  // Each nested session saw what the ones before it left; the first "a"
  // stays.
  EXPECT_EQ(testing::SeenByStandIns().entry_names,
            (std::vector<std::string>{"", "a", "a", "a,b"}));
  EXPECT_EQ(Corners(fields.at("a").GetQuadrangle()), "(0, 0) (9, 0) (9, 9) (0, 9)");
  EXPECT_EQ(fields.count("b"), 1u);

  // Through the zone session, the same as the nested workflow alone.
  const RoiExtractorInfo roi = testing::MakeRoi(zone, {240, 160});
  EXPECT_EQ(Corners(testing::RunZone(zone, frame, roi).at("a").GetQuadrangle()),
            "(10, 40) (19, 40) (19, 49) (10, 49)");
}

TEST(MultiSequence, AFailingNestedSessionEndsTheCall) {
  testing::RegisterAll();
  testing::SeenByStandIns().Clear();
  const auto workflow = Sequence(R"({"processors": [)" + FieldsWorkflow(R"({"throw": "nested failure"})") + ", " +
                                 FieldsWorkflow("{}") + "]}");
  auto session = workflow->SpawnSession(nullptr);
  PhysicalFieldMap fields;
  qz::ocr::ConfidenceInfo confidence;
  qz::tplfinder::Template tpl;
  FrameContainer frame = testing::LoadFrame("frame.png");
  const auto zone = testing::MakeZone(R"({"workflow": "workflows/fields_a.json"})");
  EXPECT_EQ(ErrorOf([&] { session->ProcessCroppedZone(fields, zone, frame, confidence, tpl); }), "nested failure");
  EXPECT_EQ(testing::SeenByStandIns().entry_names.size(), 1u);
}

}  // namespace
}  // namespace qz::zpw
