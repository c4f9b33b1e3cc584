#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json_document.h"
#include "recognizer/session/engine_resources.h"
#include "recognizer/session/tests/test_support.h"

namespace tolvex_internal::testing {
namespace {

// The engine configuration file of the bundle, as the engine reads it.
std::unique_ptr<EngineResources> Load(const Bundle& bundle, const std::string& file, bool lazy) {
  const qz::arch::FilePath path = bundle.Path(file, lazy);
  const qz::yajl::Document document = qz::yajl::LoadDocument(path);
  return std::make_unique<EngineResources>(qz::yajl::Node(document), path.GetDirectory());
}

class EngineResourcesTest : public ::testing::TestWithParam<bool> {
 protected:
  Bundle MakeBundle() const { return GetParam() ? Bundle::Zip() : Bundle::Folder(); }
};

TEST_P(EngineResourcesTest, EagerLoadingBuildsEverythingAndIndexesEachTemplateOnce) {
  FinderLog::indexed.clear();
  const int engines = FinderLog::engines;
  const auto resources = Load(MakeBundle(), "engine.json", false);
  EXPECT_TRUE(resources->tplfinder.IsLoaded());
  EXPECT_TRUE(resources->doctracker.IsLoaded());
  EXPECT_TRUE(resources->highlight_detector.IsLoaded());
  EXPECT_TRUE(resources->fingers_detector.IsLoaded());
  EXPECT_TRUE(resources->template_index.IsReady());
  EXPECT_EQ(FinderLog::engines, engines + 1);
  // Types in byte order: beta.b (beta), gamma.c (gamma), zeta.a (alpha); the
  // shared "front" comes from beta, "back" from gamma, alpha adds nothing.
  EXPECT_EQ(FinderLog::indexed, (std::vector<std::string>{"beta_front", "beta_side", "gamma_back"}));

  EXPECT_EQ(resources->documents->GetDocumentTypes(), (std::vector<std::string>{"beta.b", "gamma.c", "zeta.a"}));
  EXPECT_EQ(resources->doctracker_enabled_templates, (std::set<std::string>{"front", "side"}));
  EXPECT_TRUE(resources->keep_first_doc_type);
  EXPECT_EQ(resources->doctracker.Get()->GetName(), "session_test_tracker");
  // ":/" roots the path at the bundle.
  EXPECT_EQ(resources->fingers_detector.GetPath().GetPath(), "bundle/fingers.json");
  EXPECT_EQ(resources->highlight_detector.GetPath().GetPath(), "bundle/highlight.json");
}

TEST_P(EngineResourcesTest, LazyLoadingWaitsForFirstUse) {
  const int engines = FinderLog::engines;
  // The bundle's component cache lives as long as the engine that loads from it.
  const Bundle bundle = MakeBundle();
  const auto resources = Load(bundle, "engine.json", true);
  EXPECT_FALSE(resources->tplfinder.IsLoaded());
  EXPECT_FALSE(resources->doctracker.IsLoaded());
  EXPECT_FALSE(resources->highlight_detector.IsLoaded());
  EXPECT_FALSE(resources->template_index.IsReady());
  EXPECT_EQ(FinderLog::engines, engines);
  // The index loads the finder it is built by.
  resources->template_index.Get();
  EXPECT_TRUE(resources->tplfinder.IsLoaded());
  EXPECT_EQ(FinderLog::engines, engines + 1);
  EXPECT_FALSE(resources->fingers_detector.IsLoaded());
}

TEST_P(EngineResourcesTest, OptionalMembersMayBeAbsent) {
  const auto resources = Load(MakeBundle(), "engine_minimal.json", false);
  EXPECT_TRUE(resources->doctracker.GetPath().GetPath().empty());
  EXPECT_TRUE(resources->highlight_detector.GetPath().GetPath().empty());
  EXPECT_TRUE(resources->fingers_detector.GetPath().GetPath().empty());
  // Given as a string, the enabled templates are ignored.
  EXPECT_TRUE(resources->doctracker_enabled_templates.empty());
  EXPECT_FALSE(resources->keep_first_doc_type);
}

TEST_P(EngineResourcesTest, RequiredMembersAndBrokenFilesGiveTheirErrors) {
  const Bundle bundle = MakeBundle();
  EXPECT_EQ(ErrorOf([&] { Load(bundle, "engine_no_documents.json", false); }),
            "[bundle/engine_no_documents.json]: no such child: documents");
  EXPECT_EQ(ErrorOf([&] { Load(bundle, "engine_no_tplfinder.json", false); }),
            "[bundle/engine_no_tplfinder.json]: no such child: tplfinder");
  EXPECT_NE(ErrorOf([&] { Load(bundle, "engine_bad_documents.json", false); }).find("non-array nodes cannot fill vectors"),
            std::string::npos);
}

TEST_P(EngineResourcesTest, UnloadableComponentFailsAtConstructionOrAtEveryFirstUse) {
  const Bundle bundle = MakeBundle();
  const std::string eager = ErrorOf([&] { Load(bundle, "engine_missing_tplfinder.json", false); });
  EXPECT_EQ(eager.rfind("Failed to load component from path \"bundle/absent.json\" : ", 0), 0u) << eager;

  const auto resources = Load(bundle, "engine_missing_tplfinder.json", true);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(ErrorOf([&] { resources->tplfinder.Get(); }), eager);
    EXPECT_FALSE(resources->tplfinder.IsLoaded());
  }
  EXPECT_EQ(ErrorOf([&] { resources->template_index.Get(); }), eager);
}

INSTANTIATE_TEST_SUITE_P(FolderAndZip, EngineResourcesTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Zip" : "Folder"; });

}  // namespace
}  // namespace tolvex_internal::testing
