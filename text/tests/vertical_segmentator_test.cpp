// Vertical segmentators: the factory, "dummy" and "multi_sequence".

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "common/json_document.h"
#include "common/testing/thrown.h"
#include "piximg/record.h"
#include "text/text_components.h"
#include "text/vertical_segmentator.h"

namespace vsg {
namespace {

template <typename Call>
std::string ErrorOf(Call call) {
  return qz::common::testing::ThrownText<std::exception>(call);
}

// Answers one field covering the image with the configured confidence; lets
// the tests choose what every candidate of a sequence reports.
class FixedSegmentator final : public VerticalSegmentator {
 public:
  FixedSegmentator(const qz::yajl::Node& settings, const qz::arch::FilePath&)
      : field_(settings.MaybeChild("field").AsString()), confidence_(settings.MaybeChild("confidence").AsFloat()) {}
  std::string GetName() const override { return "test_fixed"; }
  std::map<std::string, FieldData> Process(const PixImg& image, float& confidence,
                                           const std::string&) const override {
    confidence = confidence_;
    FieldData field{0.0f, confidence_, false, {1, 2, image.width - 1, image.height - 2}, {}};
    field.source_rect = field.rect;
    return {{field_, field}};
  }
  std::set<std::string> GetSupportedFields() const override { return {field_}; }
  std::unique_ptr<VerticalSegmentator> Create(const qz::yajl::Node& settings,
                                              const qz::arch::FilePath& dir) const override {
    return std::make_unique<FixedSegmentator>(settings, dir);
  }

 private:
  std::string field_;
  float confidence_;
};

void RegisterAll() {
  qz::text::RegisterComponents();
  RegisterVerticalSegmentator<FixedSegmentator>("test_fixed");
}

std::unique_ptr<VerticalSegmentator> Make(const std::string& config) {
  RegisterAll();
  const qz::yajl::Document document(config, "config");
  return VerticalSegmentator::CreateFromConfig(qz::yajl::Node(document), qz::arch::FilePath());
}

qz::arch::FilePath DataFile(const std::string& name) {
  static const auto loader =
      std::make_shared<const qz::arch::RootedFileLoader>(std::string(QZ_MODULE_DIR) + "/tests/data");
  static const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  return qz::arch::FilePath(loader, "vsg/" + name, storage, false, true);
}

std::unique_ptr<VerticalSegmentator> Load(const std::string& name) {
  RegisterAll();
  return VerticalSegmentator::Create(DataFile(name));
}

struct Zone {
  Zone(int width, int height) { EXPECT_EQ(piximg::SetupPrototype(*image, width, height, 1, TYP_UINT8), 0); }
  piximg::ImageGuard image;
};

TEST(VerticalSegmentators, FactoryMessagesAndKeys) {
  struct Case {
    const char* config;
    const char* error;
  };
  const Case cases[] = {
      {R"({"type": "dummy"})", "Trying to configure VerticalSegmentator dummy without specified \"mclass\""},
      {R"({"mclass": "verticalsegmentator", "type": "dummy"})",
       "Trying to configure VerticalSegmentator with a config of mclass verticalsegmentator"},
      {R"({"mclass": "VerticalSegmentator", "type": "fancy"})", "VerticalSegmentator fancy is not registered"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Make(c.config); }), c.error) << c.config;
  EXPECT_EQ(qz::text::GetRegisteredVerticalSegmentatorKeys(), (std::vector<std::string>{"common", "dummy", "dynamic", "multi_sequence"}));
  // The first registration of a key wins.
  RegisterVerticalSegmentator<FixedSegmentator>("dummy");
  EXPECT_EQ(Make(R"({"mclass": "VerticalSegmentator", "type": "dummy", "settings": {"layout": []}})")->GetName(),
            "dummy");
}

TEST(VerticalSegmentators, AMissingFieldReadsAllZero) {
  const std::map<std::string, FieldData> none;
  const FieldData field = std::map<std::string, FieldData>(none)["absent"];
  EXPECT_EQ(field.angle, 0.0f);
  EXPECT_EQ(field.confidence, 0.0f);
  EXPECT_FALSE(field.is_empty);
  EXPECT_EQ(field.rect.width, 0);
  EXPECT_EQ(field.source_rect.height, 0);
}

TEST(DummySegmentator, TheWholeZoneIsTheFirstObject) {
  const auto segmentator = Load("dummy.json");
  EXPECT_EQ(segmentator->GetName(), "dummy");
  EXPECT_EQ(segmentator->GetSupportedFields(), (std::set<std::string>{"a", "b"}));
  Zone zone(300, 40);
  float confidence = -1.0f;
  const auto fields = segmentator->Process(*zone.image, confidence, "zone");
  EXPECT_EQ(confidence, 1.0f);
  ASSERT_EQ(fields.size(), 1u);
  const FieldData& a = fields.at("a");
  EXPECT_EQ(a.confidence, 1.0f);
  EXPECT_EQ(a.angle, 0.0f);
  EXPECT_FALSE(a.is_empty);
  EXPECT_EQ((std::vector<int>{a.rect.x, a.rect.y, a.rect.width, a.rect.height}), (std::vector<int>{0, 0, 300, 40}));
  EXPECT_EQ((std::vector<int>{a.source_rect.x, a.source_rect.y, a.source_rect.width, a.source_rect.height}),
            (std::vector<int>{0, 0, 300, 40}));
}

TEST(DummySegmentator, LayoutsWithoutAFirstObjectAndBadSettings) {
  struct Case {
    const char* what;
    const char* settings;
    std::size_t fields;
    float confidence;
  };
  const Case cases[] = {
      {"an empty layout finds nothing", R"({"layout": []})", 0, 0.0f},
      {"a first line without objects finds nothing", R"({"layout": [{"name": "l"}]})", 0, 0.0f},
      {"an object without a name is the empty name", R"({"layout": [{"objects": [{}]}]})", 1, 1.0f},
  };
  Zone zone(10, 5);
  for (const Case& c : cases) {
    const auto segmentator =
        Make(std::string(R"({"mclass": "VerticalSegmentator", "type": "dummy", "settings": )") + c.settings + "}");
    float confidence = 0.5f;
    const auto fields = segmentator->Process(*zone.image, confidence, "");
    EXPECT_EQ(fields.size(), c.fields) << c.what;
    EXPECT_EQ(confidence, c.confidence) << c.what;
  }
  EXPECT_EQ(Make(R"({"mclass": "VerticalSegmentator", "type": "dummy", "settings": {"layout": [{"objects": [{}]}]}})")
                ->GetSupportedFields(),
            std::set<std::string>{""});
  // Wrong JSON types are the node's own errors.
  EXPECT_FALSE(ErrorOf([] { Make(R"({"mclass": "VerticalSegmentator", "type": "dummy", "settings": {}})"); }).empty());
  EXPECT_FALSE(ErrorOf([] {
                 Make(R"({"mclass": "VerticalSegmentator", "type": "dummy",
                          "settings": {"layout": [{"objects": [{"name": 3}]}]}})");
               }).empty());
}

TEST(MultiSequenceSegmentator, KeepsTheFirstMostConfidentMap) {
  struct Case {
    const char* file;
    const char* field;  // nullptr: empty map
    float confidence;
    std::set<std::string> supported;
  };
  const Case cases[] = {
      {"ties.json", "first", 0.7f, {"first", "second"}},
      {"best_then_none.json", "best", 0.9f, {"best", "none"}},
      {"only_none.json", nullptr, 0.0f, {"none"}},
      {"empty.json", nullptr, 0.0f, {}},
      // Relative entries against the listing file's folder, ":/" at the root.
      {"tree.json", "best", 0.9f, {"best", "first", "second", "sub_first"}},
  };
  Zone zone(30, 12);
  for (const Case& c : cases) {
    const auto segmentator = Load(c.file);
    EXPECT_EQ(segmentator->GetName(), "multi_sequence");
    EXPECT_EQ(segmentator->GetSupportedFields(), c.supported) << c.file;
    float confidence = 0.3f;
    const auto fields = segmentator->Process(*zone.image, confidence, "zone");
    EXPECT_EQ(confidence, c.confidence) << c.file;
    if (c.field == nullptr) {
      EXPECT_TRUE(fields.empty()) << c.file;
    } else {
      ASSERT_EQ(fields.size(), 1u) << c.file;
      EXPECT_EQ(fields.begin()->first, c.field) << c.file;
      EXPECT_EQ(fields.begin()->second.confidence, c.confidence) << c.file;
    }
  }
}

TEST(MultiSequenceSegmentator, ConfigurationErrors) {
  // A file that lists itself is refused by the loader's cycle guard.
  EXPECT_NE(ErrorOf([] { Load("self.json"); }).find("Configuration cycle"), std::string::npos);
  EXPECT_FALSE(ErrorOf([] { Make(R"({"mclass": "VerticalSegmentator", "type": "multi_sequence"})"); }).empty());
  EXPECT_FALSE(ErrorOf([] { Load("missing.json"); }).empty());
}

TEST(MultiSequenceSegmentator, OneInstanceServesManyThreads) {
  const auto segmentator = Load("tree.json");
  Zone zone(64, 20);
  float expected_confidence = 0.0f;
  const auto expected = segmentator->Process(*zone.image, expected_confidence, "zone");
  std::vector<std::thread> threads;
  std::vector<int> same(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      bool all = true;
      for (int i = 0; i < 50; ++i) {
        float confidence = 0.0f;
        const auto fields = segmentator->Process(*zone.image, confidence, "zone");
        all = all && confidence == expected_confidence && fields.size() == expected.size() &&
              fields.begin()->first == expected.begin()->first &&
              fields.begin()->second.rect.width == expected.begin()->second.rect.width;
      }
      same[t] = all ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(same, std::vector<int>(8, 1));
}

}  // namespace
}  // namespace vsg
