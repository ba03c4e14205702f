#include "shell/gtk/private_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace veloro::shell::gtk {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
  struct stat info {};
  EXPECT_EQ(lstat(p.c_str(), &info), 0) << p;
  return info.st_mode & 07777;
}

struct TempDir {
  fs::path path;
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "veloro-private-XXXXXX").string();
    path = mkdtemp(templ.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(PrivateDirectory, CreatesItForTheUserAlone) {
  TempDir tmp;
  const auto dir = tmp.path / "share" / "com.veloro.desktop";
  ASSERT_TRUE(make_private_directory(dir.string()).ok());
  EXPECT_EQ(mode_of(dir), 0700u);
}

// What an earlier version left: open directories, readable files, and a
// link out of the tree that must not be followed.
TEST(PrivateDirectory, TakesGroupAndOthersOffWhatIsAlreadyThere) {
  TempDir tmp;
  const auto dir = tmp.path / "com.veloro.desktop";
  fs::create_directories(dir / "localstorage");
  std::ofstream(dir / "localstorage" / "veloro_app_0.localstorage") << "token";
  std::ofstream(dir / "run.sh") << "#!/bin/sh";
  const auto outside = tmp.path / "outside.txt";
  std::ofstream(outside) << "x";
  chmod(dir.c_str(), 0755);
  chmod((dir / "localstorage").c_str(), 0775);
  chmod((dir / "localstorage" / "veloro_app_0.localstorage").c_str(), 0644);
  chmod((dir / "run.sh").c_str(), 0755);
  chmod(outside.c_str(), 0644);
  fs::create_symlink(outside, dir / "link");

  ASSERT_TRUE(make_private_directory(dir.string()).ok());
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(dir / "localstorage"), 0700u);
  EXPECT_EQ(mode_of(dir / "localstorage" / "veloro_app_0.localstorage"), 0600u);
  EXPECT_EQ(mode_of(dir / "run.sh"), 0700u);
  EXPECT_EQ(mode_of(outside), 0644u);
}

TEST(PrivateDirectory, SaysWhyWhenItCannotBeMade) {
  TempDir tmp;
  std::ofstream(tmp.path / "file") << "";
  const auto made = make_private_directory((tmp.path / "file" / "sub").string());
  ASSERT_FALSE(made.ok());
  EXPECT_NE(made.error().find("não foi possível criar o diretório"), std::string::npos);
}

}  // namespace
}  // namespace veloro::shell::gtk
