#include "core/scanengine/rest/http/static_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_dir.h"

namespace qz::http {
namespace {

class StaticFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = outside_.path() / "root";
    std::filesystem::create_directories(root_);
    outside_.Write("secret.txt", "outside");
    outside_.Write("root/doc/index.html", "<p>doc</p>");
    outside_.Write("root/page.HTML", "upper");
    outside_.Write("root/style.css", "css");
    outside_.Write("root/config.json", "{}");
    outside_.Write("root/doc/swagger.json", "{}");
    outside_.Write("root/scan_service", "ELF");
    outside_.Write("root/notes.md", "md");
    std::filesystem::create_directories(root_ / "folder.html");
    std::filesystem::create_symlink(outside_.path() / "secret.txt", root_ / "escape.txt");
    std::filesystem::create_symlink(root_ / "style.css", root_ / "alias.css");
    std::filesystem::create_symlink(root_ / "config.json", root_ / "config.txt");
    std::filesystem::create_symlink(outside_.path(), root_ / "up");
  }

  std::string Serve(const std::string& path) {
    const std::optional<Response> answer = StaticFiles(root_.string()).Serve(path);
    return answer ? answer->body : "<none>";
  }

  qz_testing::TempDir outside_;
  std::filesystem::path root_;
};

TEST_F(StaticFilesTest, ServesWebFilesUnderTheRoot) {
  EXPECT_EQ(Serve("/doc/"), "<p>doc</p>");
  EXPECT_EQ(Serve("/doc/index.html"), "<p>doc</p>");
  EXPECT_EQ(Serve("/page.HTML"), "upper");
  EXPECT_EQ(Serve("/alias.css"), "css");
  const std::optional<Response> answer = StaticFiles(root_.string()).Serve("/style.css");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->content_type, "text/css; charset=utf-8");
}

TEST_F(StaticFilesTest, ServesNothingElse) {
  const char* refused[] = {
      "/config.json",       "/doc/swagger.json", "/scan_service",       "/notes.md",         "/folder.html",
      "/escape.txt",        "/config.txt",       "/up/secret.txt",      "/../secret.txt",    "/doc/../../secret.txt",
      "/./style.css",       "//style.css",       "/doc//index.html",    "/missing.html",     "style.css",
      "/style.css/",        "/doc",              "/\\style.css",        "/style.css%00",     "/",
  };
  for (const char* path : refused) EXPECT_EQ(Serve(path), "<none>") << path;
  EXPECT_EQ(Serve(std::string("/style.css\0.html", 16)), "<none>");
}

TEST_F(StaticFilesTest, AMissingRootServesNothing) {
  EXPECT_FALSE(StaticFiles((root_ / "none").string()).Serve("/style.css"));
}

}  // namespace
}  // namespace qz::http
