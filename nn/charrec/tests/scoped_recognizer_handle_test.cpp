// The recognizer as a bundle component: one shared recognizer per path, and
// the call-failure text of a file that is not a model.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "arch/file_loader.h"
#include "nn/charrec/scoped_recognizer_handle.h"

namespace {

using qz::arch::ComponentStorage;
using qz::arch::FilePath;
using qz::arch::RootedFileLoader;

struct Bundle {
  std::shared_ptr<ComponentStorage> storage = std::make_shared<ComponentStorage>();
  FilePath root{std::make_shared<RootedFileLoader>("../../testdata"), "", storage, false, true};
};

TEST(ScopedRecognizerHandle, EveryScriptModelLoadsOncePerPath) {
  Bundle bundle;
  std::ifstream cases("../../testdata/perceptron/cases.txt");
  std::set<std::string> models;
  std::string line;
  while (std::getline(cases, line)) {
    if (!line.empty() && line[0] != '#') models.insert(line.substr(0, line.find(' ')));
  }
  ASSERT_GT(models.size(), 50u);
  for (const std::string& model : models) {
    const FilePath path = bundle.root / ("perceptron/" + model);
    const auto handle = path.GetComponent<ScopedRecognizerHandle>();
    ASSERT_NE(handle->recognizer, nullptr) << model;
    EXPECT_EQ(path.GetComponent<ScopedRecognizerHandle>(), handle) << model;
  }
  EXPECT_EQ(bundle.storage->Size(), models.size());
}

TEST(ScopedRecognizerHandle, AFileThatIsNotAModelNamesTheCallAndThePath) {
  Bundle bundle;
  const FilePath path = bundle.root / "perceptron/cases.txt";
  try {
    path.GetComponent<ScopedRecognizerHandle>();
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    const std::regex pattern(
        ".*Call of \\[MinCharRecogCreateFromProtobuf\\] from \\[.*CreateComponent.*:[0-9]+\\] failed with error "
        "BAD_ARGS\\. Extra info: Failed to initialize recognizer from path: .*perceptron/cases\\.txt$");
    EXPECT_TRUE(std::regex_match(std::string(error.what()), pattern)) << error.what();
  }
  // Nothing was stored: the next request tries again.
  EXPECT_EQ(bundle.storage->Size(), 0u);
  // Directly, the component's own text.
  try {
    qz::arch::CreateComponent<ScopedRecognizerHandle>(path);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Call of [MinCharRecogCreateFromProtobuf] from [", 0), 0u);
  }
}

}  // namespace
