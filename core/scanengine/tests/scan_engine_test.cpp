// The scan engine: walking the scanners of its monitors, and its creation
// from a bundle.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "arch/abstract_file_loader.h"
#include "common/exceptions.h"
#include "core/scanengine/rfid_result.h"
#include "core/scanengine/scan_engine_impl.h"
#include "core/scanengine/scan_result_impl.h"
#include "core/scanengine/tests/test_util.h"
#include "platform/veska3/simulated_reader.h"

namespace scan_test {
namespace {

using qz::common::InternalException;
using qz::scan::ScanEngineImpl;
using qz::scan::ScannerList;

// A scanner that only knows its id.
class IdScanner : public qz::scan::ScannerInterface {
 public:
  explicit IdScanner(std::string id) : id_(std::move(id)) {}
  qz::scan::ScannerInfo GetInfo() const override { return qz::scan::ScannerInfo({{"id", id_}}); }
  qz::scan::Params GetOptions() const override { return qz::scan::Params(qz::scan::ParamsImpl()); }
  void SetOptions(const qz::scan::Params&) override {}
  qz::scan::ScanResult Scan() override { return qz::scan::ScanResult(qz::scan::ScanResultImpl()); }
  qz::scan::ScanResult Scan(const qz::scan::Params&) override { return Scan(); }
  qz::scan::Params GetParams() const override { return GetOptions(); }
  qz::scan::RFIDResult ReadRFID(const qz::scan::Params&) override {
    throw std::logic_error("no chip reading here");
  }

 private:
  std::string id_;
};

class ListMonitor : public qz::scan::ScannerMonitorInterface {
 public:
  explicit ListMonitor(std::vector<std::string> ids, bool failing = false) : failing_(failing) {
    for (auto& id : ids) scanners_.push_back(std::make_shared<IdScanner>(id));
  }
  ScannerList::const_iterator begin() const override { return scanners_.begin(); }
  ScannerList::const_iterator end() const override { return scanners_.end(); }
  void Refresh() override {
    ++refreshes;
    if (failing_) throw std::runtime_error("refresh failed");
  }
  int refreshes = 0;

 private:
  ScannerList scanners_;
  bool failing_;
};

std::vector<std::string> Ids(const qz::scan::ScanEngine& engine) {
  std::vector<std::string> ids;
  for (auto it = engine.ScannersBegin(); it != engine.ScannersEnd(); ++it) ids.push_back((*it).GetInfo().Get("id"));
  return ids;
}

TEST(ScanEngineTest, ScannersOfAllMonitorsFormOneSequence) {
  ScanEngineImpl engine;
  EXPECT_TRUE(engine.ScannersBegin() == engine.ScannersEnd());
  engine.AddMonitor(std::make_shared<ListMonitor>(std::vector<std::string>{}));
  EXPECT_TRUE(engine.ScannersBegin() == engine.ScannersEnd());
  engine.AddMonitor(std::make_shared<ListMonitor>(std::vector<std::string>{"B1", "B2"}));
  engine.AddMonitor(std::make_shared<ListMonitor>(std::vector<std::string>{}));
  engine.AddMonitor(std::make_shared<ListMonitor>(std::vector<std::string>{"D1"}));
  EXPECT_EQ(Ids(engine), (std::vector<std::string>{"B1", "B2", "D1"}));
  auto copy = engine.ScannersBegin();
  auto it = copy;
  ++it;
  EXPECT_TRUE(copy != it);
  EXPECT_STREQ((*copy).GetInfo().Get("id"), "B1");
}

TEST(ScanEngineTest, RefreshGoesOnPastAFailingMonitor) {
  ScanEngineImpl engine;
  auto failing = std::make_shared<ListMonitor>(std::vector<std::string>{"A"}, true);
  auto next = std::make_shared<ListMonitor>(std::vector<std::string>{"B"});
  engine.AddMonitor(failing);
  engine.AddMonitor(next);
  engine.Refresh();
  EXPECT_EQ(failing->refreshes, 1);
  EXPECT_EQ(next->refreshes, 1);
}

// Bundle files held in memory, by path.
class MapLoader : public qz::arch::AbstractFileLoader {
 public:
  explicit MapLoader(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  std::string GetTextFileContent(const std::string& path) const override {
    const auto found = files_.find(path);
    if (found == files_.end()) throw std::runtime_error("Failed to load " + path);
    return found->second;
  }
  qz::arch::BinaryFileContent GetBinaryFileContent(const std::string& path) const override {
    const std::string text = GetTextFileContent(path);
    qz::arch::BinaryFileContent content;
    content.data = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), content.data.get());
    content.size = text.size();
    return content;
  }
  std::string GetBinaryFileContentAsString(const std::string& path) const override { return GetTextFileContent(path); }
  std::string GetRootDirectory() const override { throw std::logic_error("not implemented"); }
  void Release() const override {}

 private:
  std::map<std::string, std::string> files_;
};

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No device answers: no reader, and the camera library finds no camera.
    ::unsetenv(ostrek::veska::kSimulatedScannerVariable);
    ostrek::veska::SetSimulatedReader(std::nullopt);
  }

  std::map<std::string, std::string> Files(const std::string& bundle) {
    return {{"tolvex.json", R"({"bundle_filename": "bundle_scanengine.json"})"},
            {"bundle_scanengine.json", bundle},
            {"docs/ostrek.json", ReadFile(std::string(QZ_SCANNER_BUNDLE_DIR) + "/docs/scanner/ostrek_scanner_conf.json")},
            {"docs/other.json", R"({"default": {"info": {}}})"}};
  }

  static std::unique_ptr<ScanEngineImpl> Create(std::map<std::string, std::string> files, const std::string& product) {
    return std::unique_ptr<ScanEngineImpl>(
        ScanEngineImpl::CreateFromLoader(std::make_shared<MapLoader>(std::move(files)), product));
  }
};

TEST_F(BundleTest, OnlyTheMakersKindIsBuilt) {
  struct Case {
    const char* shows;
    const char* monitors;
    size_t sections;
  };
  const Case cases[] = {
      {"the maker's kind", R"({"ostrek": {"path": ":/docs/ostrek.json"}})", 12},
      {"other kinds only", R"({"loaded": {"path": ":/docs/other.json"}, "mttek": {"path": "docs/other.json"}})", 0},
      {"the maker's kind without path", R"({"ostrek": {}, "osmond": {"path": ":/docs/other.json"}})", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    const auto engine =
        Create(Files(std::string(R"({"type": "scanengine_bundle", "monitors": )") + c.monitors + "}"), "tolvex.json");
    EXPECT_TRUE(engine->ScannersBegin() == engine->ScannersEnd());
    EXPECT_EQ(engine->GetRegistry().size(), c.sections);
  }
}

TEST_F(BundleTest, TheBundleFileIsFoundBesideTheProductFile) {
  std::map<std::string, std::string> files = Files("");
  files["pkg/tolvex.json"] = R"({"bundle_filename": "b.json"})";
  files["pkg/b.json"] = R"({"type": "scanengine_bundle", "monitors": {"ostrek": {"path": "conf/o.json"}}})";
  files["pkg/conf/o.json"] = files["docs/ostrek.json"];
  const auto engine = Create(files, "pkg/tolvex.json");
  EXPECT_EQ(engine->GetRegistry().count("ostrek::M-GAMMA::info"), 1u);
}

TEST_F(BundleTest, BrokenBundlesFailCreationWithTheirCause) {
  const std::string prefix = "Failed to initialize ScanEngine: ";
  struct Case {
    const char* shows;
    std::string bundle;
    std::string error;
  };
  const Case cases[] = {
      {"a type with a trailing blank", R"({"type": "scanengine_bundle ", "monitors": {}})",
       prefix + "invalid bundle type identifier"},
      {"no type", R"({"monitors": {}})", prefix + "invalid bundle type identifier"},
      {"no monitors", R"({"type": "scanengine_bundle"})", prefix + "engines node was not provided"},
      {"no kinds", R"({"type": "scanengine_bundle", "monitors": {}})", prefix + "no single engine was provided"},
      {"a missing configuration of a kind not built",
       R"({"type": "scanengine_bundle", "monitors": {"tenkoto": {"path": ":/docs/missing.json"}}})",
       prefix + "Failed to load docs/missing.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    const std::map<std::string, std::string> files = Files(c.bundle);
    EXPECT_EQ(ThrownText<InternalException>([&] { Create(files, "tolvex.json"); }), c.error);
  }
  // The engine's own exceptions from the configuration pass unchanged.
  std::map<std::string, std::string> files =
      Files(R"({"type": "scanengine_bundle", "monitors": {"ostrek": {"path": ":/docs/bad.json"}}})");
  files["docs/bad.json"] = R"({"default": {"options": {"enable_vis": {"type": "Enum"}}}})";
  EXPECT_EQ(ThrownText<qz::common::InvalidArgumentException>([&] { Create(files, "tolvex.json"); }),
            "Unexpected tag name: Enum");
}

TEST_F(BundleTest, AProductFileWithoutBundleNameNamesItself) {
  std::map<std::string, std::string> files = Files("{}");
  files["tolvex.json"] = R"({"bundle": "x"})";
  const std::string text = ThrownText<InternalException>([&] { Create(files, "tolvex.json"); });
  const std::string start = "Failed to initialize ScanEngine:  failed to get bundle mainfile name from tolvex.json: ";
  EXPECT_EQ(text.substr(0, start.size()), start) << text;
  EXPECT_NE(text.find("no such child: bundle_filename"), std::string::npos) << text;
}

TEST_F(BundleTest, EnginesComeOnlyFromTheEmbeddedBundle) {
  for (const char* path : {"/etc/hostname", "/no/such/bundle.zip"}) {
    EXPECT_EQ(ThrownText<InternalException>([&] { qz::scan::ScanEngine::Create(path); }),
              "Failed to initialize ScanEngine: use embedded bundle");
  }
  std::unique_ptr<qz::scan::ScanEngine> engine(qz::scan::ScanEngine::CreateFromEmbeddedBundle());
  EXPECT_TRUE(engine->ScannersBegin() == engine->ScannersEnd());
  engine->Refresh();
  EXPECT_EQ(static_cast<ScanEngineImpl&>(*engine).GetRegistry().size(), 12u);
}

}  // namespace
}  // namespace scan_test
