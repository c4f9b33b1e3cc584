#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "common/json_document.h"
#include "recognizer/session/engine_resources.h"
#include "recognizer/session/field_queries.h"
#include "recognizer/session/tests/test_support.h"

namespace tolvex_internal::testing {
namespace {

class FieldQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const qz::arch::FilePath path = bundle_.Path("engine_minimal.json", true);
    const qz::yajl::Document document = qz::yajl::LoadDocument(path);
    resources_ = std::make_unique<EngineResources>(qz::yajl::Node(document), path.GetDirectory());
  }
  const DocumentCollection& Documents() const { return *resources_->documents; }

  Bundle bundle_ = Bundle::Folder();
  std::unique_ptr<EngineResources> resources_;
  const std::set<std::string> empty_{};
};

TEST_F(FieldQueriesTest, SupportedOutputFieldsComeFromTheDocumentPostprocessing) {
  EXPECT_EQ(GetSupportedOutputFields(Documents(), "zeta.a"), (std::set<std::string>{"name", "number"}));
  EXPECT_EQ(ErrorOf([&] { GetSupportedOutputFields(Documents(), "nope"); }),
            "No such document in document collection: nope");
  // A group name resolves, but its postprocessing produces only its types.
  EXPECT_EQ(ErrorOf([&] { GetSupportedOutputFields(Documents(), "alpha"); }),
            "DataPostprocessor::GetSupportedOutputFields: no such document type: \"alpha\"");
}

TEST_F(FieldQueriesTest, SupportedForensicFieldsComeFromTheDocumentPostprocessing) {
  EXPECT_EQ(GetSupportedForensicFields(Documents(), "zeta.a"), std::set<std::string>{"check_1000000009001"});
  EXPECT_TRUE(GetSupportedForensicFields(Documents(), "beta.b").empty());  // an output type without checks
  EXPECT_EQ(ErrorOf([&] { GetSupportedForensicFields(Documents(), "nope"); }),
            "No such document in document collection: nope");
  EXPECT_EQ(ErrorOf([&] { GetSupportedForensicFields(Documents(), "alpha"); }),
            "DataPostprocessor::GetSupportedForensicFields: no such document type: \"alpha\"");
}

TEST_F(FieldQueriesTest, DisabledFieldsOfAnEntryTypeOrGroup) {
  const std::map<std::string, std::set<std::string>> disabled = {{"zeta.a", {"number"}}, {"ghost.x", {"name"}}};
  EXPECT_EQ(GetDisabledFields(disabled, Documents(), "zeta.a", empty_), std::set<std::string>{"number"});
  // An entry counts even for a type the collection does not know.
  EXPECT_EQ(GetDisabledFields(disabled, Documents(), "ghost.x", empty_), std::set<std::string>{"name"});
  // Known types and groups without an entry share the one empty set.
  EXPECT_EQ(&GetDisabledFields(disabled, Documents(), "beta.b", empty_), &empty_);
  EXPECT_EQ(&GetDisabledForensicFields(disabled, Documents(), "gamma", empty_), &empty_);
  EXPECT_EQ(ErrorOf([&] { GetDisabledFields(disabled, Documents(), "nope", empty_); }),
            "No such document in document collection: nope");
  EXPECT_EQ(ErrorOf([&] { GetDisabledForensicFields({}, Documents(), "Zeta.a", empty_); }),
            "No such document in document collection: Zeta.a");
}

TEST_F(FieldQueriesTest, DocumentInformationOfATypeOrGroup) {
  for (const char* name : {"zeta.a", "alpha"}) {
    const DocumentInfo info = GetDocumentInfo(Documents(), name);
    EXPECT_EQ(info.name, "ALPHA");
    EXPECT_EQ(info.description, "The alpha document");
    EXPECT_EQ(info.has_rfid, 1);
    EXPECT_EQ(info.prado_links, std::set<std::string>{"P-alpha"});
    EXPECT_EQ(info.template_names, (std::set<std::string>{"back", "front"}));
  }
  EXPECT_EQ(GetDocumentInfo(Documents(), "beta.b").has_rfid, 0);
}

}  // namespace
}  // namespace tolvex_internal::testing
