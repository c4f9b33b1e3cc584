#include "arch/fs_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "arch/tests/test_util.h"

namespace qz::arch::fs {
namespace {

TEST(FsPathTest, TextHelpers) {
  Path p("a///b//");
  Normalize(p);
  EXPECT_EQ(p.Str(), "a/b/");
  Path q("//x");
  Normalize(q);
  EXPECT_EQ(q.Str(), "/x");
  Path r("a/");
  EXPECT_EQ(Append(r, "c").Str(), "a/c");
  Path s("a");
  EXPECT_EQ(Concat(s, "//b").Str(), "a/b");
  for (const char* no_parent : {"a", "/a", ""}) EXPECT_FALSE(HasParentPath(no_parent)) << no_parent;
  for (const char* parent : {"a/b", "a/"}) EXPECT_TRUE(HasParentPath(parent)) << parent;
  EXPECT_EQ(ParentPath("/a").Str(), "");
  EXPECT_EQ(ParentPath("a/b/c").Str(), "a/b");
  const struct {
    const char* path;
    const char* name;
  } names[] = {{"a/b", "b"}, {"a/b/", "."}, {"/", "/"}, {"a", "a"}, {"", ""}};
  for (const auto& n : names) EXPECT_EQ(FileName(n.path).Str(), n.name) << n.path;
}

TEST(FsPathTest, StatusAndDirectories) {
  const testing::TempDir dir;
  dir.Write("f.txt", "12345");
  const FileStatus file = Status(dir.path().string() + "/f.txt");
  EXPECT_EQ(file.kind, FileKind::Regular);
  EXPECT_EQ(file.size, 5);
  EXPECT_TRUE(IsDirectory(Status(dir.path().string())));
  EXPECT_EQ(Status(dir.path().string() + "/none").kind, FileKind::NotFound);
  EXPECT_FALSE(PathExists(dir.path().string() + "/none"));
  EXPECT_EQ(Status("/dev/null").kind, FileKind::Other);

  const Path deep = dir.path().string() + "/x/y/z";
  EXPECT_TRUE(CreateDirectories(deep));
  EXPECT_TRUE(IsDirectory(Status(deep)));
  EXPECT_TRUE(CreateDirectories(deep));
  EXPECT_FALSE(CreateDirectory(deep));
  // A file in the way.
  EXPECT_FALSE(CreateDirectories(dir.path().string() + "/f.txt/sub"));
}

TEST(FsPathTest, APathUnderAnUnsearchableDirectoryDoesNotExist) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser searches every directory";
  const testing::TempDir dir;
  dir.Write("locked/f.txt", "x");
  ::chmod((dir.path().string() + "/locked").c_str(), 0);
  EXPECT_FALSE(PathExists(dir.path().string() + "/locked/f.txt"));
  ::chmod((dir.path().string() + "/locked").c_str(), 0755);
}

}  // namespace
}  // namespace qz::arch::fs
