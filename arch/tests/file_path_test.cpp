#include "arch/file_path.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "arch/file_loader.h"
#include "arch/tests/test_util.h"

namespace qz::arch {
namespace {

using testing::ThrownText;


FilePath PathOf(const std::string& path) { return FilePath(std::shared_ptr<const AbstractFileLoader>(), path, {}, true, false); }

TEST(FilePathTest, TrailingSeparatorsAreRemovedWhenAPathIsSet) {
  EXPECT_EQ(PathOf("a/").GetPath(), "a");
  EXPECT_EQ(PathOf("a\\/\\").GetPath(), "a");
  EXPECT_EQ(PathOf("/").GetPath(), "");
  EXPECT_EQ(PathOf("/a").GetPath(), "/a");
  EXPECT_EQ(PathOf("a").WithPath("b//").GetPath(), "b");
}

TEST(FilePathTest, Appending) {
  const struct {
    const char* base;
    const char* relative;
    const char* result;
    const char* what;
  } cases[] = {
      {"a", "b", "a/b", "plain join"},
      {"a", "/b", "a/b", "leading slash dropped"},
      {"a", "\\b", "a/b", "leading backslash dropped"},
      {"a", "//b/", "a/b/", "trailing separators of the argument stay"},
      {"a", "///", "a////", "nothing but separators: kept as given"},
      {"a", "", "a", "empty argument"},
      {"", "x/y/", "x/y/", "empty path takes the argument unchanged"},
      {"", "/x", "/x", "empty path keeps a leading separator too"},
      {"a/b", ":/docs/t.json", "docs/t.json", "root prefix replaces the path"},
      {"a/b", ":/docs/", "docs", "root prefix removes trailing separators"},
      {"a/b", ":/", "", "root prefix alone is the loader root"},
      {"docs/templates", "../forensic/x.json", "docs/forensic/x.json", "a parent segment cancels a name"},
      {"docs/t", "./a/./b.json", "docs/t/a/b.json", "current-directory segments vanish"},
      {"docs", "../../x.json", "../x.json", "a parent segment with nothing to cancel stays"},
      {"a/b", "../", "a/", "trailing separator kept after resolving"},
      {"", "x/../y", "y", "empty path: the argument resolved"},
  };
  for (const auto& c : cases) {
    FilePath path = PathOf(c.base);
    path /= c.relative;
    EXPECT_EQ(path.GetPath(), c.result) << c.what;
    EXPECT_EQ((PathOf(c.base) / c.relative).GetPath(), c.result) << c.what;
  }
}

TEST(FilePathTest, DirectoryFileNameAndExtension) {
  EXPECT_EQ(PathOf("docs/t.json").GetDirectory().GetPath(), "docs");
  EXPECT_EQ(PathOf("t.json").GetDirectory().GetPath(), "");
  EXPECT_EQ(PathOf("a\\b\\c").GetDirectory().GetPath(), "a\\b");
  EXPECT_EQ(PathOf("t.json").GetFileName(), "t.json");
  EXPECT_EQ(PathOf("docs/t.json").GetFileName(), "t.json");
  EXPECT_EQ(GetDirectoryName("bundle.json"), "");
  EXPECT_EQ(GetDirectoryName("conf/x/bundle.json"), "conf/x");
  const struct {
    const char* path;
    const char* extension;
  } extensions[] = {{"model.zip", "zip"}, {"dir.old/file", "old/file"}, {"file", ""}, {"..", ""}, {".", ""},
                    {"conf/Bundle.JSON", "JSON"}, {"a.tar.gz", "gz"}, {"x.", ""}};
  for (const auto& e : extensions) EXPECT_EQ(PathOf(e.path).GetExtension(), e.extension) << e.path;
}

TEST(FilePathTest, DerivedPathsShareLoaderStorageAndGlobals) {
  const auto loader = std::make_shared<RootedFileLoader>("data");
  const auto storage = std::make_shared<ComponentStorage>();
  const FilePath root(loader, "bundle/main.json", storage, false, false);
  for (const FilePath& derived : {root.GetDirectory(), root.WithPath("x"), root / "y", FilePath(root)}) {
    EXPECT_EQ(derived.GetLoader(), loader);
    EXPECT_EQ(derived.GetStorage().lock(), storage);
    EXPECT_FALSE(derived.IsLazy());
  }
  root.GetDirectory().SetGlobalVariable("BUNDLE_PATH", "bundle/main.json");
  EXPECT_EQ(root.GetGlobalVariables().at("BUNDLE_PATH"), "bundle/main.json");
  (root / "z").LockGlobalVariables();
  EXPECT_TRUE(root.GlobalVariablesLocked());
  EXPECT_EQ(ThrownText<std::exception>([&] { root.SetGlobalVariable("BUNDLE_PATH", "other"); }),
            "Write to locked GlobalVarsContainer is forbidden");
  EXPECT_EQ(root.GetGlobalVariables().at("BUNDLE_PATH"), "bundle/main.json");
  // A new path has globals of its own.
  const FilePath other(loader, "bundle/main.json", storage, true, false);
  EXPECT_FALSE(other.GlobalVariablesLocked());
  EXPECT_TRUE(FilePath().GlobalVariablesLocked());
}

TEST(FilePathTest, ReadsGoThroughTheLoader) {
  const FilePath path(new RootedFileLoader("data"), "model.bin", {}, true, true);
  EXPECT_EQ(path.GetBinaryFileContent().size, 36u);
  EXPECT_EQ(path.GetBinaryFileContentAsString().size(), 36u);
  EXPECT_EQ(path.GetTextFileContent().size(), 36u);
  EXPECT_EQ(ThrownText<std::exception>([&] { path.WithPath("none").GetTextFileContent(); }), "Failed to load data/none");
}

TEST(FilePathTest, APathWithoutLoaderCannotBeRead) {
  const FilePath path = PathOf("a.json");
  EXPECT_EQ(ThrownText<std::exception>([&] { path.GetTextFileContent(); }), "Calling GetTextFileContent in FilePath without file loader");
  EXPECT_EQ(ThrownText<std::exception>([&] { path.GetBinaryFileContent(); }),
            "Calling GetBinaryFileContent in FilePath without file loader");
  EXPECT_EQ(ThrownText<std::exception>([&] { path.GetBinaryFileContentAsString(); }),
            "Calling GetBinaryFileContentAsString in FilePath without file loader");
}

TEST(FilePathTest, LoadDocumentReadsThroughThePathAndNamesTheDocumentByIt) {
  const FilePath path(new RootedFileLoader("data"), "model.bin", {}, true, true);
  EXPECT_EQ(ThrownText<std::exception>([&] { yajl::LoadDocument(path); }), "Document is not valid");
  const testing::TempDir dir;
  dir.Write("cfg/a.json", "{\"x\": [1, \"two\"]}");
  const FilePath file(new RootedFileLoader(dir.path().string()), "cfg/a.json/", {}, true, true);
  const yajl::Document document = yajl::LoadDocument(file);
  EXPECT_EQ(document.Name(), "cfg/a.json");
  EXPECT_EQ(ThrownText<std::exception>([&] { yajl::Node(document).Child("x").At(1).AsInt(); }), "[cfg/a.json][x][1]: node not an int");
}

}  // namespace
}  // namespace qz::arch
