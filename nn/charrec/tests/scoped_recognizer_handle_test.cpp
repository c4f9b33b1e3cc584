// The recognizer as a bundle component: one shared recognizer per path, and
// the call-failure text of a file that is not a model.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "arch/file_loader.h"
#include "nn/charrec/scoped_recognizer_handle.h"

namespace {

using qz::arch::ComponentStorage;
using qz::arch::FilePath;
using qz::arch::RootedFileLoader;

struct Bundle {
  std::shared_ptr<ComponentStorage> storage = std::make_shared<ComponentStorage>();
  FilePath root{std::make_shared<RootedFileLoader>(QZ_SOURCE_DIR "/nn/testdata"), "", storage, false, true};
};

TEST(ScopedRecognizerHandle, EveryScriptModelLoadsOncePerPath) {
  Bundle bundle;
  std::ifstream cases(QZ_SOURCE_DIR "/nn/testdata/perceptron/cases.txt");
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
    // "... Call of [MinCharRecogCreateFromProtobuf] from [<function>:<line>] failed with error BAD_ARGS.
    // Extra info: Failed to initialize recognizer from path: <path>"
    const std::string text = error.what();
    const std::string call = "Call of [MinCharRecogCreateFromProtobuf] from [";
    const std::string tail = "] failed with error BAD_ARGS. Extra info: Failed to initialize recognizer from path: "
                             "perceptron/cases.txt";
    const std::size_t at = text.find(call);
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    const std::string place = text.substr(at + call.size(), text.size() - tail.size() - at - call.size());
    const std::size_t colon = place.rfind(':');
    ASSERT_NE(colon, std::string::npos) << place;
    EXPECT_NE(place.substr(0, colon).find("CreateComponent"), std::string::npos) << place;
    EXPECT_EQ(place.substr(colon + 1).find_first_not_of("0123456789"), std::string::npos) << place;
    EXPECT_LT(colon + 1, place.size()) << place;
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
