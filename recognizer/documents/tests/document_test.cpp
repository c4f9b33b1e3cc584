// The document model loaded from the test bundle (tests/data/make_bundle.py),
// from its folder and from the same folder zipped: the whole model against
// the expectation the script worked out, the lookups, and the errors of
// broken descriptions.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "recognizer/documents/document.h"
#include "recognizer/documents/document_collection.h"
#include "recognizer/documents/tests/test_support.h"

namespace tolvex_internal {
namespace {

using testing::Bundle;
using testing::ErrorOf;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string result = text.str();
  while (!result.empty() && result.back() == '\n') result.pop_back();
  return result;
}

class DocumentModelTest : public ::testing::TestWithParam<bool> {
 protected:
  DocumentModelTest() : bundle(GetParam() ? Bundle::Zip() : Bundle::Folder()) {}

  DocumentCollection LoadAll() {
    DocumentCollection collection;
    collection.AddDocument(bundle.Path("docs/passport/passport.json"));
    collection.AddDocument(bundle.Path("docs/id/id.json"));
    collection.AddDocument(bundle.Path("docs/passport/passport.json"));
    collection.AddDocument(bundle.Path("docs/other/other.json"));
    return collection;
  }

  Bundle bundle;
};

TEST_P(DocumentModelTest, LoadsTheWholeModel) {
  const DocumentCollection collection = LoadAll();
  EXPECT_EQ(testing::PrintModel(collection, {"rus.passport", "kaz.id", "other.doc"}),
            ReadText(testing::kDataDir + "/expected_model.json"));
  // A description named twice is loaded once.
  EXPECT_EQ(collection.GetDocumentGroup("rus.passport").get(),
            bundle.Path("docs/passport/passport.json").GetComponent<Document>().get());
}

TEST_P(DocumentModelTest, Lookups) {
  const DocumentCollection collection = LoadAll();
  const Document& passport = *collection.GetDocumentGroup("rus.passport");
  EXPECT_TRUE(passport.HasTemplate("front"));
  EXPECT_FALSE(passport.HasTemplate("side"));
  EXPECT_EQ(ErrorOf([&] { passport.GetTemplate("side"); }), "map::at");
  EXPECT_EQ(ErrorOf([&] { passport.IsKeyTemplate("side"); }), "map::at");
  EXPECT_EQ(ErrorOf([&] { passport.GetTemplatePostprocessor("side"); }), "map::at");
  EXPECT_EQ(passport.GetTemplateNames(), (std::vector<std::string>{"back", "front"}));

  const DocumentTemplate& front = *passport.GetTemplate("front");
  EXPECT_TRUE(front.HasZone("front:mrz"));
  EXPECT_FALSE(front.HasZone("mrz"));
  EXPECT_EQ(ErrorOf([&] { front.GetZone("mrz"); }), "map::at");
  EXPECT_EQ(front.GetZone("front:mrz")->GetZoneName(), "front:mrz");
  EXPECT_FALSE(front.HasField("front:surname"));
  EXPECT_EQ(ErrorOf([&] { front.GetField("missing"); }), "map::at");
  EXPECT_EQ(ErrorOf([&] { front.GetFieldGroup("missing"); }), "map::at");

  // Groups naming one processor file share it; an inline processor is the
  // group's own.
  const auto& shared = front.GetFieldGroup("deshear")->GetWorkflow();
  EXPECT_EQ(front.GetFieldGroup("script")->GetWorkflow(), shared);
  EXPECT_NE(front.GetFieldGroup("own")->GetWorkflow(), shared);
  EXPECT_EQ(shared->GetName(), "documents_test_group");
  EXPECT_TRUE(shared->GetProducedFieldNames().empty());

  // The template postprocessing stage holds the document's entry of its
  // template.
  EXPECT_EQ(&passport.GetTemplatePostprocessor("front")->GetDocumentTemplate(), &passport.GetTemplate("front"));
}

TEST_P(DocumentModelTest, WithoutADefaultRejectorOtherFieldsGetMinusOne) {
  DocumentCollection collection;
  collection.AddDocument(bundle.Path("docs/plain/plain.json"));
  EXPECT_EQ(collection.GetDocumentGroup("plain")->GetCumulativeConfidenceThresholds(),
            (std::map<std::string, float>{{"a", 0.5f}, {"b", -1.0f}}));
}

TEST_P(DocumentModelTest, BrokenDescriptionsFailAndLeaveNothingStored) {
  // The whole text, or (after "...") a part of it: node errors begin with
  // the node's path, loader errors differ between folders and archives.
  const struct {
    const char* file;
    std::string error;
  } cases[] = {
      {"two_roots.json", "Creating Document as a component from bundle/broken/two_roots.json: only one root "
                         "document is supported"},
      {"no_root.json", "Creating Document as a component from bundle/broken/no_root.json: only one root document "
                       "is supported"},
      {"no_templates.json", "...no such child: templates"},
      {"bad_size.json", "...node not an int"},
      {"negative_size.json", "DocumentTemplate::Init: template page: \"size\" must not be negative"},
      {"other_key.json", "...no such child: config"},
      {"no_zones.json", "...no such child: zones"},
      {"missing_rejector.json", "...bundle/broken/nowhere.json"},
  };
  for (const auto& c : cases) {
    const qz::arch::FilePath path = bundle.Path(std::string("broken/") + c.file);
    const std::string error = ErrorOf([&] { qz::arch::CreateComponent<Document>(path); });
    if (c.error.rfind("...", 0) == 0) {
      EXPECT_NE(error.find(c.error.substr(3)), std::string::npos) << c.file << ": " << error;
    } else {
      EXPECT_EQ(error, c.error) << c.file;
    }
    // Through the collection: the cache's wrapping, nothing stored for the
    // path (the next request loads again) and the collection unchanged.
    DocumentCollection collection;
    const std::string wrapped = "Failed to load component from path \"" + path.GetPath() + "\" : " + error;
    EXPECT_EQ(ErrorOf([&] { collection.AddDocument(path); }), wrapped) << c.file;
    EXPECT_EQ(ErrorOf([&] { collection.AddDocument(path); }), wrapped) << c.file;
    EXPECT_TRUE(collection.GetDocumentTypes().empty());
  }
}

TEST_P(DocumentModelTest, AProcessorFileThatNamesItselfIsACycleNotAStackOverflow) {
  const std::string error = ErrorOf([&] { qz::arch::CreateComponent<Document>(bundle.Path("broken/cycle.json")); });
  EXPECT_NE(error.find("Configuration cycle: \"bundle/broken/cycle_a.json\" is loaded again while it is being loaded"),
            std::string::npos)
      << error;
}

INSTANTIATE_TEST_SUITE_P(FolderAndZip, DocumentModelTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Zip" : "Folder"; });

TEST(DocumentCollectionTest, NamesAndTypes) {
  const Bundle bundle = Bundle::Folder();
  DocumentCollection collection;
  EXPECT_FALSE(collection.HasDocument("rus.passport"));
  collection.AddDocument(bundle.Path("docs/passport/passport.json"));
  collection.AddDocument(bundle.Path("docs/id/id.json"));
  // An array of output fields: the name is also the type.
  EXPECT_TRUE(collection.HasDocument("rus.passport"));
  EXPECT_EQ(collection.ResolveDocumentName("rus.passport"), "rus.passport");
  // An object: its keys are the types, the name still finds the document.
  EXPECT_EQ(collection.ResolveDocumentName("kaz.id.v2"), "kaz.id");
  EXPECT_TRUE(collection.HasDocument("kaz.id"));
  EXPECT_EQ(collection.GetDocumentTypes(), (std::vector<std::string>{"kaz.id.v1", "kaz.id.v2", "rus.passport"}));
  EXPECT_FALSE(collection.HasDocument("X"));
  EXPECT_EQ(ErrorOf([&] { collection.ResolveDocumentName("X"); }), "No such document in document collection: X");
  EXPECT_THROW(collection.GetDocumentGroup("X"), std::invalid_argument);
  EXPECT_EQ(ErrorOf([&] { collection.GetDocumentGroup("X"); }), "No such document in document collection: X");
}

}  // namespace
}  // namespace tolvex_internal
