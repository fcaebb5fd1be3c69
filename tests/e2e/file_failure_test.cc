// The result file's failures provoked for real, each with its message in the fatal-error report
// and the file afterwards holding exactly what had reached it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/report_line.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell_command.h"

namespace zelmar::testing {
namespace {

namespace fs = std::filesystem;

// Enough places that the result file is several pages long.
constexpr const char* kManyDigits = "10000";

class FileFailureTest : public ::testing::Test {
 protected:
  /// The shell command that runs zelmar_b with `digits` as its reply, its transcript in
  /// `transcript` (out.txt of the test's directory unless given) and its standard error in
  /// err.txt there, from the working directory `where` (empty: the shell's).
  std::string RunCommandIn(const std::string& where, const std::string& digits,
                           const std::string& runner = "", std::string transcript = "") const {
    if (transcript.empty()) transcript = dir / "out.txt";
    const std::string go_there = where.empty() ? "" : "cd " + ShellQuote(where) + " && ";
    return go_there + "printf '%s\\n' " + digits + " | " + runner + ShellQuote(ZELMAR_B_PATH) +
           " > " + ShellQuote(transcript) + " 2> " + ShellQuote(dir / "err.txt");
  }

  /// The run ended through the fatal-error report with `message`: exit status 1, no closing
  /// prompt, and the report line on standard error as well, since the output is no terminal.
  void ExpectFailure(const CommandResult& result, const std::string& message) {
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 1);
    const std::string errors = testing::ReadFile(dir / "err.txt");
    EXPECT_EQ(testing::ReportMessage(errors.substr(0, errors.find('\n')), "ZELMAR_B"), message)
        << errors;
    EXPECT_TRUE(errors.ends_with("\n") && errors.find('\n') == errors.size() - 1) << errors;
  }

  /// As ExpectFailure, and the transcript in out.txt holds the report too.
  void ExpectReport(const CommandResult& result, const std::string& message) {
    ExpectFailure(result, message);
    const std::string transcript = testing::ReadFile(dir / "out.txt");
    EXPECT_NE(transcript.find("\n" + message + " in module ZELMAR_B at address "),
              std::string::npos)
        << transcript;
    EXPECT_EQ(transcript.find("Hit any key"), std::string::npos) << transcript;
  }

  /// The result file of a run that succeeds.
  std::string GoodResultFile(const std::string& digits) {
    const std::string good = dir / "good";
    fs::create_directory(good);
    EXPECT_EQ(RunShell(RunCommandIn(good, digits)).status, 0);
    return testing::ReadFile(good + "/pi.txt");
  }

  testing::ScratchFolder dir;
};

TEST_F(FileFailureTest, RemovedWorkingDirectoryIsPathNotFound) {
  const std::string gone = dir / "gone";
  fs::create_directory(gone);
  const CommandResult result = RunShell("cd " + ShellQuote(gone) + " && rmdir " + ShellQuote(gone) +
                                        " && " + RunCommandIn("", "52"));
  ExpectReport(result, "Path not found");
}

TEST_F(FileFailureTest, DirectoryNamedPiTxtIsPathFileAccessError) {
  fs::create_directory(dir / "pi.txt");
  ExpectReport(RunShell(RunCommandIn(dir.path(), "52")), "Path/File access error");
  EXPECT_TRUE(fs::is_directory(dir / "pi.txt"));
  EXPECT_TRUE(fs::is_empty(dir / "pi.txt"));
}

TEST_F(FileFailureTest, ReadOnlyResultFileIsPathFileAccessErrorAndKeepsItsContents) {
  std::string runner;
  if (geteuid() == 0) {
    // Root writes whatever the modes say; the unprivileged user does not.
    runner = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (RunShell(runner + "test -x " + ShellQuote(ZELMAR_B_PATH)).status != 0) {
      GTEST_SKIP() << "the unprivileged user cannot run the program from the build directory";
    }
  }
  const std::string earlier = "an earlier result\r\n";
  std::ofstream(dir / "pi.txt") << earlier;
  fs::permissions(dir / "pi.txt",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ExpectReport(RunShell(RunCommandIn(dir.path(), "52", runner)), "Path/File access error");
  EXPECT_EQ(testing::ReadFile(dir / "pi.txt"), earlier);
}

TEST_F(FileFailureTest, AResultFileThatAnotherProcessHoldsIsPermissionDeniedAndUnchanged) {
  // flock(1) holds the file's lock while the program runs, as another run writing it would.
  const std::string earlier = "another run's result, still being written\r\n";
  std::ofstream(dir / "pi.txt") << earlier;
  const std::string run = RunCommandIn(dir.path(), "52");
  ExpectReport(RunShell("flock " + ShellQuote(dir / "pi.txt") + " sh -c " + ShellQuote(run)),
               "Permission denied");
  EXPECT_EQ(testing::ReadFile(dir / "pi.txt"), earlier);
  // Once the lock is given back the next run takes the file.
  EXPECT_EQ(RunShell(run).status, 0);
  EXPECT_EQ(testing::ReadFile(dir / "pi.txt").rfind("pi = 3+.\r\n", 0), 0u);
}

TEST_F(FileFailureTest, FullDeviceIsDiskFull) {
  fs::create_symlink("/dev/full", dir / "pi.txt");
  ExpectReport(RunShell(RunCommandIn(dir.path(), "52")), "Disk full");
  EXPECT_TRUE(fs::is_symlink(dir / "pi.txt"));
}

/// A tiny file system of its own, mounted in a user and mount namespace, where the kernel lets an
/// unprivileged user make one.
class SmallFileSystemTest : public FileFailureTest {
 protected:
  void SetUp() override {
    if (RunShell("unshare -rm sh -c 'mount -t tmpfs -o size=4k tmpfs " + ShellQuote(dir.path()) +
                 "'")
            .status != 0) {
      GTEST_SKIP() << "no tmpfs can be mounted in a user namespace here";
    }
  }

  /// Runs zelmar_b on a 4 KiB tmpfs (read-only with `read_only`) and leaves a copy of its
  /// pi.txt, if any, in the test's directory; with `transcript_there` its transcript goes to
  /// the same small disk.
  CommandResult RunOnSmallFileSystem(const std::string& digits, bool read_only,
                                     bool transcript_there = false) {
    const std::string disk = dir / "disk";
    fs::create_directory(disk);
    const std::string remount =
        read_only ? " && mount -o remount,ro " + ShellQuote(disk) : std::string();
    const std::string transcript = transcript_there ? disk + "/run.txt" : std::string();
    const std::string inside = "mount -t tmpfs -o size=4k tmpfs " + ShellQuote(disk) + remount +
                               " && " + RunCommandIn(disk, digits, "", transcript) +
                               "; status=$?; cp " + ShellQuote(disk) + "/pi.txt " +
                               ShellQuote(dir / "copy.txt") + " 2>/dev/null; exit $status";
    return RunShell("unshare -rm sh -c " + ShellQuote(inside));
  }
};

TEST_F(SmallFileSystemTest, FillingTheDiskIsDiskFullAndKeepsWhatFitted) {
  const std::string good = GoodResultFile(kManyDigits);
  ASSERT_GT(good.size(), 8192u);
  ExpectReport(RunOnSmallFileSystem(kManyDigits, false), "Disk full");
  const std::string kept = testing::ReadFile(dir / "copy.txt");
  EXPECT_FALSE(kept.empty());
  EXPECT_LT(kept.size(), good.size());
  EXPECT_EQ(good.substr(0, kept.size()), kept) << "the file holds the bytes written before";
}

TEST_F(SmallFileSystemTest, FillingTheDiskUnderTheTranscriptTooIsAFailureOnStandardError) {
  // The transcript shares the full disk, so its copy of the report is lost; standard error and
  // the exit status still tell. Which of the two fills the disk first depends on the build's
  // speed (the transcript is written as its rows scroll out): the result file holds a prefix of
  // the complete one, or nothing.
  const std::string good = GoodResultFile(kManyDigits);
  ExpectFailure(RunOnSmallFileSystem(kManyDigits, false, true), "Disk full");
  const std::string kept = testing::ReadFile(dir / "copy.txt");
  EXPECT_LT(kept.size(), good.size());
  EXPECT_EQ(good.substr(0, kept.size()), kept) << "the file holds the bytes written before";
}

TEST_F(FileFailureTest, FileSizeLimitIsDiskFull) {
  const std::string good = GoodResultFile(kManyDigits);
  // 8 blocks of 512 or 1024 bytes, as the shell counts them: the result file is cut short, and
  // the transcript too, so the report is seen on standard error.
  ExpectFailure(RunShell("ulimit -f 8 && " + RunCommandIn(dir.path(), kManyDigits)), "Disk full");
  const std::string kept = testing::ReadFile(dir / "pi.txt");
  EXPECT_LT(kept.size(), good.size());
  EXPECT_EQ(good.substr(0, kept.size()), kept) << "the file holds the bytes written before";
}

TEST_F(SmallFileSystemTest, ReadOnlyMediumIsPermissionDenied) {
  ExpectReport(RunOnSmallFileSystem("52", true), "Permission denied");
  EXPECT_FALSE(fs::exists(dir / "copy.txt"));
}

}  // namespace
}  // namespace zelmar::testing
