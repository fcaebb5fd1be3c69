/*
 * Drives PosixFileSystem and PrinterFile against the real file system and checks two things: the
 * error number each call returns and the bytes left on disk. DOS names on drive C: resolve against
 * the process's working directory, so the fixture moves the whole process into a temporary folder
 * and back. Result files go through create, write and close in that order, then are read back
 * through a separate stream. Working directory and umask are process-wide, so these tests must not
 * run on parallel threads of one process.
 */
#include "platform/posix/posix_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/posix/printer_file.h"

namespace zelmar::testing {
namespace {

namespace fs = std::filesystem;

/// Runs each test in a fresh working directory of its own.
class WorkingDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stored before the assertion below can fail, because TearDown runs even after a failed SetUp
    // and needs a folder to return to.
    home_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "zelmar-files-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real name only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leave the folder before deleting it; otherwise the next SetUp would ask for a working
    // directory that no longer exists.
    fs::current_path(home_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened also gives "", so an empty result alone doesn't prove that the
    // file exists.
    bytes << in.rdbuf();
    return bytes.str();
  }

  /// Creates "c:\pi.txt", writes `bytes` and closes it: the first error number met, or 0.
  static int WriteResultFile(std::string_view bytes) {
    PosixFileSystem files;
    std::unique_ptr<OutputFile> file;
    if (const int error = files.Create("c:\\pi.txt", file); error != 0) return error;
    if (const int error = file->Write(bytes); error != 0) return error;
    return file->Close();
  }

  fs::path home_;
  fs::path dir_;
};

TEST(UnixPathForTest, DriveCIsTheWorkingDirectory) {
  struct Case {
    const char* dos;
    const char* unix_path;  // null: not on drive C:
  } cases[] = {
      {"c:\\pi.txt", "pi.txt"}, {"C:\\PI.TXT", "pi.txt"},
      {"c:pi.txt", "pi.txt"},   {"c:\\sub\\a.txt", "sub/a.txt"},
      {"d:\\pi.txt", nullptr},  {"pi.txt", nullptr},
      {"c:\\", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = UnixPathFor(c.dos);
    if (c.unix_path == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.dos;
    } else {
      // value_or turns a missing path into a readable mismatch instead of reading an empty
      // optional.
      EXPECT_EQ(got.value_or("(none)"), c.unix_path) << c.dos;
    }
  }
}

TEST_F(WorkingDirectoryTest, ResultFileHoldsExactlyTheBytesWrittenWithTheUmaskApplied) {
  const mode_t old_mask = umask(027);
  // The temporary stream closes at the semicolon, before Create runs. These 46 bytes outlast the
  // 10 written next, so a file that wasn't emptied would show 36 stale ones.
  std::ofstream("pi.txt") << "old contents that are longer than the new ones";
  EXPECT_EQ(WriteResultFile("pi = 3+.\r\n"), 0);
  umask(old_mask);
  EXPECT_EQ(Contents("pi.txt"), "pi = 3+.\r\n");

  // The mask counts only when a file is created, so the old file must go for the mode below to
  // come from Create.
  fs::remove("pi.txt");
  umask(027);
  EXPECT_EQ(WriteResultFile("x"), 0);
  umask(old_mask);
  struct stat info {};
  ASSERT_EQ(stat("pi.txt", &info), 0);
  // 0666 under mask 027 leaves 0640: the group loses write, others lose everything.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(WorkingDirectoryTest, AFileLeftOpenKeepsWhatWasWritten) {
  {
    // The scope ends without Close, so destroying `file` alone must leave the bytes on disk.
    PosixFileSystem files;
    std::unique_ptr<OutputFile> file;
    ASSERT_EQ(files.Create("c:\\pi.txt", file), 0);
    ASSERT_EQ(file->Write("written before the break"), 0);
  }
  EXPECT_EQ(Contents("pi.txt"), "written before the break");
}

TEST_F(WorkingDirectoryTest, AFileInUseIsBusyAndKeepsItsBytesUntilItsHolderCloses) {
  PosixFileSystem files;
  std::unique_ptr<OutputFile> first;
  std::ofstream("pi.txt") << "an earlier result\r\n";
  ASSERT_EQ(files.Create("c:\\pi.txt", first), 0);
  EXPECT_EQ(Contents("pi.txt"), "") << "emptied once it is this run's alone";
  ASSERT_EQ(first->Write("the first run's bytes"), 0);
  ASSERT_EQ(first->Close(), 0);
  ASSERT_EQ(files.Create("c:\\pi.txt", first), 0);
  ASSERT_EQ(first->Write("held"), 0);

  std::unique_ptr<OutputFile> second;
  // Both holders live in this one process, so the exclusion has to work between two opens, not
  // merely between processes.
  EXPECT_EQ(files.Create("c:\\pi.txt", second), EBUSY);
  EXPECT_EQ(second, nullptr);
  // Released by destruction this time, not by Close; either must free the name.
  first.reset();
  EXPECT_EQ(Contents("pi.txt"), "held") << "the second open changed nothing";
  EXPECT_EQ(WriteResultFile("the second run's bytes"), 0) << "free again once closed";
  EXPECT_EQ(Contents("pi.txt"), "the second run's bytes");
}

TEST_F(WorkingDirectoryTest, FailuresComeBackAsTheirErrorNumbers) {
  struct Case {
    const char* name;
    void (*arrange)(const fs::path& dir);
    int error;
  } cases[] = {
    {"a directory named pi.txt", [](const fs::path&) { fs::create_directory("pi.txt"); }, EISDIR},
    {"the working directory removed", [](const fs::path& dir) { fs::remove(dir); }, ENOENT},
#if defined(__linux__)  // a device that is always full: not every system has one
    {"/dev/full behind pi.txt", [](const fs::path&) { fs::create_symlink("/dev/full", "pi.txt"); },
     ENOSPC},
#endif
    {"a dangling symbolic link loop",
     [](const fs::path&) { fs::create_symlink("pi.txt", "pi.txt"); }, ELOOP},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A numbered folder for each case keeps one case's pi.txt from changing the next one's
    // outcome.
    const fs::path own = dir_ / std::to_string(++n);
    fs::create_directory(own);
    fs::current_path(own);
    c.arrange(own);
    // /dev/full opens without error and refuses the bytes, so its number comes from after Create.
    EXPECT_EQ(WriteResultFile("pi = 3+.\r\n"), c.error) << c.name;
    fs::current_path(dir_);
  }
}

TEST_F(WorkingDirectoryTest, ANameTooLongAndAMissingFolder) {
  PosixFileSystem files;
  std::unique_ptr<OutputFile> file;
  // The name is 304 bytes long, above the usual limit of 255 for one path component.
  EXPECT_EQ(files.Create("c:\\" + std::string(300, 'p') + ".txt", file), ENAMETOOLONG);
  EXPECT_EQ(files.Create("c:\\missing\\pi.txt", file), ENOENT);
  EXPECT_EQ(files.Create("d:\\pi.txt", file), ENOENT) << "only drive C: exists";
}

TEST_F(WorkingDirectoryTest, PrinterFileIsCreatedAtTheFirstCharacterAndAppendedTo) {
  PrinterFile printer;
  EXPECT_FALSE(fs::exists("prn.txt"));
  EXPECT_EQ(printer.Write("5"), 0);
  EXPECT_EQ(Contents("prn.txt"), "5") << "unbuffered";
  EXPECT_EQ(printer.Write("2\r\n"), 0);
  EXPECT_EQ(Contents("prn.txt"), "52\r\n");

  // Opened while `printer` is still alive: unlike the result file, prn.txt isn't held exclusively,
  // and "x" lands after the earlier four bytes.
  PrinterFile second_run;
  EXPECT_EQ(second_run.Write("x"), 0);
  EXPECT_EQ(Contents("prn.txt"), "52\r\nx");
}

TEST_F(WorkingDirectoryTest, PrinterFailureIsItsErrorNumber) {
  fs::create_directory("prn.txt");
  PrinterFile printer;
  // The constructor returns no error; opening waits for the first Write, which therefore reports
  // the failure.
  EXPECT_EQ(printer.Write("5"), EISDIR);
}

}  // namespace
}  // namespace zelmar::testing
