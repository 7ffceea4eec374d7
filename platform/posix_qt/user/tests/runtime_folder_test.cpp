// The runtime folder made where no session gives one: private, or not at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime_folder.h"

namespace {

// Gives each test an empty folder of its own, removed with all its content afterwards, so no test
// meets what another left.
class RuntimeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char pattern[] = "/tmp/runtime_folder_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  // Uses lstat, so a link is reported itself and not followed. The mask keeps the permission,
  // set-id and sticky bits and drops the file type; a path that can't be read gives -1, which
  // equals no mode.
  static int ModeOf(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
  }

  std::string m_dir;
};

TEST_F(RuntimeFolder, IsMadePrivateOrFoundAndMadePrivate) {
  const std::string made = m_dir + "/made";
  EXPECT_TRUE(platform::MakePrivateRuntimeFolder(made));
  EXPECT_EQ(ModeOf(made), 0700);
  EXPECT_TRUE(platform::MakePrivateRuntimeFolder(made));  // a second start finds it

  const std::string open = m_dir + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
  EXPECT_TRUE(platform::MakePrivateRuntimeFolder(open));
  EXPECT_EQ(ModeOf(open), 0700);
}

TEST_F(RuntimeFolder, ALinkOrAFileInItsPlaceIsNeverTaken) {
  const std::string target = m_dir + "/elsewhere";
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  const std::string link = m_dir + "/link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_FALSE(platform::MakePrivateRuntimeFolder(link));
  EXPECT_EQ(ModeOf(target), 0755);  // what the link points to is left alone

  const std::string file = m_dir + "/file";
  std::ofstream(file) << "x";
  // Sets the mode outright, since the one the stream gave the file depends on the umask.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  EXPECT_FALSE(platform::MakePrivateRuntimeFolder(file));
  EXPECT_EQ(ModeOf(file), 0644);

  // The parent doesn't exist either, and the call fails rather than making the whole path.
  EXPECT_FALSE(platform::MakePrivateRuntimeFolder(m_dir + "/missing/below"));
  EXPECT_FALSE(platform::MakePrivateRuntimeFolder(""));
}

TEST_F(RuntimeFolder, TheFallbackIsInTheTempFolderNamedForTheUser) {
  const char* before = std::getenv("TMPDIR");
  // Copied, because setenv may invalidate the pointer getenv returned; afterwards that pointer
  // only tells whether the variable was set.
  const std::string saved = before ? before : "";
  // The trailing slash must not be doubled: the check below expects exactly one before the name.
  setenv("TMPDIR", (m_dir + "/").c_str(), 1);
  const std::string fallback = platform::FallbackRuntimeFolder();
  if (before) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
  // The next line demands that something follows it.
  EXPECT_EQ(fallback.rfind(m_dir + "/runtime-", 0), 0u) << fallback;
  EXPECT_GT(fallback.size(), (m_dir + "/runtime-").size());
}

}  // namespace
