// Deshearer engines (factory, "dummy") and the group shear statistics.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "arch/file_loader.h"
#include "common/json_document.h"
#include "common/testing/thrown.h"
#include "piximg/record.h"
#include "text/deshearer.h"
#include "text/deshearer_engine.h"
#include "text/text_components.h"

namespace qz::ocr {
namespace {

template <typename Call>
std::string ErrorOf(Call call) {
  return qz::common::testing::ThrownText<std::exception>(call);
}

std::unique_ptr<DeshearerEngine> Make(const std::string& config) {
  qz::text::RegisterComponents();
  const qz::yajl::Document document(config, "config");
  return DeshearerEngine::CreateFromConfig(qz::yajl::Node(document), qz::arch::FilePath());
}

// Answers the shear it was last given.
class ChosenShearEngine : public DeshearerEngine {
 public:
  std::string GetName() const override { return "chosen"; }
  std::unique_ptr<DeshearerEngine> CreateInstance(const qz::yajl::Node&, const qz::arch::FilePath&) const override {
    return std::make_unique<ChosenShearEngine>();
  }
  float next = 0.0f;
  bool fail = false;

 protected:
  DeshearerResult ProcessImpl(const PixImg&, bool) const override {
    if (fail) throw std::runtime_error("estimate failed");
    return {next, 1.0f};
  }
  int NormalizeImpl(PixImg&, const PixImg&, const DeshearerResult&) const override { return -1; }
};

TEST(DeshearerEngines, FactoryMessages) {
  struct Case {
    const char* config;
    const char* error;
  };
  const Case cases[] = {
      {R"({"type": "dummy"})", "Trying to configure DeshearerEngine dummy without specified \"mclass\""},
      {R"({"mclass": "deshearer", "type": "dummy"})", "Trying to configure DeshearerEngine with a config of mclass deshearer"},
      {R"({"mclass": "DeshearerEngine", "type": "fancy"})", "DeshearerEngine fancy is not registered"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Make(c.config); }), c.error) << c.config;
  EXPECT_EQ(qz::text::GetRegisteredDeshearerEngineKeys(), (std::vector<std::string>{"dummy", "common", "neural"}));
}

TEST(DeshearerEngines, DummyFindsNoSlantAndCopies) {
  const auto engine = Make(R"({"mclass": "DeshearerEngine", "type": "dummy", "settings": {"ignored": 1}})");
  EXPECT_EQ(engine->GetName(), "dummy");
  EXPECT_EQ(engine->CreateInstance(qz::yajl::Node(), qz::arch::FilePath())->GetName(), "dummy");
  piximg::ImageGuard image;
  ASSERT_EQ(piximg::SetupPrototype(*image, 5, 3, 3, TYP_UINT8), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 15; ++x) piximg::GetLine(*image, y)[x] = static_cast<std::uint8_t>(y * 40 + x);
  const DeshearerResult result = engine->Process(*image, true);
  EXPECT_EQ(result.shear, 0.0f);
  EXPECT_EQ(result.confidence, 1.0f);
  // Even an empty image has its answer.
  EXPECT_EQ(engine->Process(PixImg{}, false).confidence, 1.0f);

  piximg::ImageGuard copy;
  ASSERT_EQ(engine->Normalize(*copy, *image, {0.4f, 1.0f}), 0);
  ASSERT_EQ(copy->channels, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 15; ++x) EXPECT_EQ(piximg::GetLine(*copy, y)[x], piximg::GetLine(*image, y)[x]);

  // Only 8-bit images are copied.
  piximg::ImageGuard floats, none;
  ASSERT_EQ(piximg::SetupPrototype(*floats, 4, 2, 1, TYP_REAL32), 0);
  EXPECT_LT(engine->Normalize(*none, *floats, {}), 0);
  EXPECT_EQ(piximg::AssureImageIsNotAllocated(*none), 0);
}

TEST(DeshearerEngines, AnEngineFromAFileOfTheBundle) {
  qz::text::RegisterComponents();
  const auto loader = std::make_shared<const qz::arch::RootedFileLoader>(std::string(QZ_MODULE_DIR) + "/tests/data");
  const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  const qz::arch::FilePath file(loader, "deshearer/dummy.json", storage, false, true);
  EXPECT_EQ(DeshearerEngine::Create(file)->GetName(), "dummy");
  const auto shared = file.GetComponent<DeshearerEngine>();
  EXPECT_EQ(file.GetComponent<DeshearerEngine>(), shared);
}

TEST(Deshearer, GroupsAreCheckedByName) {
  EXPECT_EQ(ErrorOf([] { Deshearer(nullptr, {"a", "b"}, {1}); }), "Inconsistent deshearer groups arguments");
  Deshearer deshearer(std::make_shared<ChosenShearEngine>(), {}, {});
  EXPECT_EQ(ErrorOf([&] { deshearer.Process("x", "f", PixImg{}, true); }), "Group 'x' not found!");
  EXPECT_EQ(ErrorOf([&] { deshearer.GetGroupAngle("x"); }), "Group 'x' not found!");
}

TEST(Deshearer, TheGroupSlantIsTheMeanOfTheSlantedFields) {
  struct Case {
    const char* what;
    std::vector<float> shears;
    std::size_t min_count;
    bool sheared;
    float shear;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"two of three reach 5 degrees", {0.3f, 0.25f, 0.05f}, 2, true, (0.3f + 0.25f) / 2.0f},
      {"too few reach 5 degrees", {0.3f, 0.08f, 0.05f}, 2, false, 0.0f},
      {"negative slants count by their size", {-0.2f, -0.1f}, 1, true, -0.15f},
      {"a minimum of 0 without a slanted field is no slant", {0.01f, 0.02f}, 0, false, 0.0f},
      {"a negative minimum likewise", {0.01f}, static_cast<std::size_t>(-1), false, 0.0f},
      {"a minimum of 0 with slanted fields", {0.2f, 0.01f}, 0, true, 0.2f},
      {"NaN never counts", {nan, 0.4f}, 1, true, 0.4f},
  };
  for (const Case& c : cases) {
    auto engine = std::make_shared<ChosenShearEngine>();
    Deshearer deshearer(engine, {"g"}, {c.min_count});
    for (std::size_t i = 0; i < c.shears.size(); ++i) {
      engine->next = c.shears[i];
      const float shear = deshearer.Process("g", "f" + std::to_string(i), PixImg{}, true).shear;
      if (std::isnan(c.shears[i]))
        EXPECT_TRUE(std::isnan(shear)) << c.what;
      else
        EXPECT_EQ(shear, c.shears[i]) << c.what;
    }
    const auto [sheared, result] = deshearer.GetGroupAngle("g");
    EXPECT_EQ(sheared, c.sheared) << c.what;
    EXPECT_EQ(result.shear, c.shear) << c.what;
    EXPECT_EQ(result.confidence, c.sheared ? 0.5f : 0.0f) << c.what;
  }
}

TEST(Deshearer, AFieldKeepsItsLatestResult) {
  auto engine = std::make_shared<ChosenShearEngine>();
  Deshearer deshearer(engine, {"g", "g"}, {5, 1});  // the later count wins
  engine->next = 0.5f;
  deshearer.Process("g", "f", PixImg{}, true);
  engine->next = 0.3f;
  deshearer.Process("g", "f", PixImg{}, true);
  EXPECT_EQ(deshearer.GetGroupAngle("g").second.shear, 0.3f);
  // A failing estimate of a new field leaves it at {0, 0}; an old one keeps
  // its result.
  engine->fail = true;
  EXPECT_EQ(ErrorOf([&] { deshearer.Process("g", "new", PixImg{}, true); }), "estimate failed");
  EXPECT_EQ(ErrorOf([&] { deshearer.Process("g", "f", PixImg{}, true); }), "estimate failed");
  EXPECT_EQ(deshearer.GetGroupAngle("g").second.shear, 0.3f);
}

}  // namespace
}  // namespace qz::ocr
