// The real programs, run as root, in a folder that is sticky and writable by all, where a second
// user has planted pi.txt or prn.txt: a link to a file of root's, a FIFO, a file of their own.
// Each is refused with the report and nothing reaches it, whether the kernel's own protections
// (fs.protected_symlinks, protected_fifos, protected_regular) are off or on; in a folder that is
// not sticky the link is followed as before. The trials set those kernel settings for their
// length where the machine lets them, and put them back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/programs_under_test.h"
#include "tests/support/pty_run.h"
#include "tests/support/report_line.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell_command.h"

namespace zelmar::testing {
namespace {

namespace fs = std::filesystem;

// The second user: nobody, as the other trials with an unprivileged user take.
const std::string kAsOtherUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

const char* const kProtections[] = {"/proc/sys/fs/protected_symlinks",
                                    "/proc/sys/fs/protected_fifos",
                                    "/proc/sys/fs/protected_regular"};

/// The kernel's shared-folder protections switched off or on for the life of the object, and put
/// back as they were after. `set()` is false where the machine does not let them be written.
class KernelProtections {
 public:
  explicit KernelProtections(bool on) {
    for (const char* setting : kProtections) {
      was_.push_back(testing::ReadFile(setting));
      std::ofstream out(setting);
      out << (on ? "1\n" : "0\n");
      out.flush();
      if (!out) set_ = false;
    }
    for (const char* setting : kProtections) {
      if (testing::ReadFile(setting) != (on ? "1\n" : "0\n")) set_ = false;
    }
  }
  ~KernelProtections() {
    for (std::size_t i = 0; i < was_.size(); ++i) {
      if (!was_[i].empty()) std::ofstream(kProtections[i]) << was_[i];
    }
  }
  KernelProtections(const KernelProtections&) = delete;
  KernelProtections& operator=(const KernelProtections&) = delete;

  bool set() const { return set_; }

 private:
  std::vector<std::string> was_;
  bool set_ = true;
};

std::string Settings() {
  std::string settings;
  for (const char* setting : kProtections) {
    std::string value = testing::ReadFile(setting);
    if (!value.empty() && value.back() == '\n') value.pop_back();
    settings += fs::path(setting).filename().string() + "=" + value + " ";
  }
  return settings;
}

enum class Planted { kLink, kFifo, kFile };

struct PlantedCase {
  const char* name;
  Planted planted;
  /// The shell command, run as the second user in the shared folder, that plants `entry`.
  std::string Command(const std::string& entry, const std::string& victim) const {
    switch (planted) {
      case Planted::kLink:
        return kAsOtherUser + "ln -s " + ShellQuote(victim) + " " + entry;
      case Planted::kFifo:
        return kAsOtherUser + "mkfifo -m 666 " + entry;
      case Planted::kFile:
        return kAsOtherUser + "sh -c 'umask 0; printf planted > " + entry + "'";
    }
    return "";
  }
};

const PlantedCase kPlanted[] = {
    {"a link to a file of root's", Planted::kLink},
    {"a FIFO that nobody reads", Planted::kFifo},
    {"a file of the other user's, writable by all", Planted::kFile},
};

constexpr const char* kVictim = "root's own file, mode 0600\n";

class SharedFolderTrial : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "planting entries as a second user takes root";
    if (RunShell(kAsOtherUser + "test -x " + ShellQuote(testing::kZelmarB.path)).status != 0) {
      GTEST_SKIP() << "the second user cannot reach the build directory";
    }
  }

  /// A fresh sticky folder writable by all (or, with `sticky` false, merely writable by all)
  /// owned by root, and beside it a private file of root's; the second user plants `planted` as
  /// `name` in the folder.
  void Prepare(const PlantedCase& planted, const std::string& name, bool sticky = true) {
    fs::remove_all(shared());
    fs::remove_all(dir / "private");
    fs::create_directory(shared());
    ASSERT_EQ(chmod(shared().c_str(), sticky ? 01777 : 0777), 0);
    fs::create_directory(dir / "private");
    ASSERT_EQ(chmod((dir / "private").c_str(), 0700), 0);
    std::ofstream(victim()) << kVictim;
    ASSERT_EQ(chmod(victim().c_str(), 0600), 0);
    ASSERT_EQ(
        RunShell("cd " + ShellQuote(shared()) + " && " + planted.Command(name, victim())).status, 0)
        << planted.name;
  }

  std::string shared() const { return dir / "shared"; }
  std::string victim() const { return dir / "private/own.txt"; }

  /// Runs `program` in the shared folder for 52 places, its reply from a pipe.
  CommandResult Run(const testing::ProgramUnderTest& program) const {
    return RunShell("cd " + ShellQuote(shared()) + " && printf '52\\n' | " +
                    ShellQuote(program.path) + " > " + ShellQuote(dir / "out.txt") + " 2> " +
                    ShellQuote(dir / "err.txt"));
  }

  /// What the planted entry shows afterwards: the link's target, the file's contents, or for
  /// the FIFO that it is still a FIFO.
  std::string Afterwards(const PlantedCase& planted, const std::string& name) const {
    const std::string path = shared() + "/" + name;
    switch (planted.planted) {
      case Planted::kLink:
        return fs::is_symlink(path) ? testing::ReadFile(victim()) : "the link is gone";
      case Planted::kFifo:
        return fs::is_fifo(path) ? "" : "the FIFO is gone";
      case Planted::kFile:
        return testing::ReadFile(path);
    }
    return "";
  }
  static std::string Before(const PlantedCase& planted) {
    switch (planted.planted) {
      case Planted::kLink:
        return kVictim;
      case Planted::kFifo:
        return "";
      case Planted::kFile:
        return "planted";
    }
    return "";
  }

  testing::ScratchFolder dir;
};

TEST_F(SharedFolderTrial, AnotherUsersPiTxtIsRefusedWhateverTheKernelSettings) {
  for (const bool kernel_on : {false, true}) {
    const KernelProtections protections(kernel_on);
    const std::string settings = std::string(protections.set() ? "kernel protections set: "
                                                               : "kernel protections as found: ") +
                                 Settings();
    RecordProperty(kernel_on ? "on" : "off", settings);
    for (const testing::ProgramUnderTest& program : testing::kProgramsUnderTest) {
      for (const PlantedCase& planted : kPlanted) {
        const std::string trial =
            std::string(program.name) + ", " + planted.name + " as pi.txt; " + settings;
        Prepare(planted, "pi.txt");
        const CommandResult result = Run(program);
        ASSERT_FALSE(result.timed_out) << trial;
        EXPECT_EQ(result.status, program.fatal_status) << trial;
        const std::string errors = testing::ReadFile(dir / "err.txt");
        EXPECT_EQ(testing::ReportMessage(errors.substr(0, errors.find('\n')), program.module),
                  "Path/File access error")
            << trial << "\n"
            << errors;
        EXPECT_EQ(Afterwards(planted, "pi.txt"), Before(planted)) << trial;
      }
    }
  }
}

TEST_F(SharedFolderTrial, OutsideASharedFolderALinkIsStillFollowed) {
  for (const bool kernel_on : {false, true}) {
    const KernelProtections protections(kernel_on);
    const std::string settings = Settings();
    Prepare(kPlanted[0], "pi.txt", false);
    const CommandResult result = Run(testing::kZelmarB);
    EXPECT_EQ(result.status, 0) << settings << testing::ReadFile(dir / "err.txt");
    EXPECT_TRUE(fs::is_symlink(shared() + "/pi.txt")) << settings;
    EXPECT_EQ(testing::ReadFile(victim()).rfind("pi = 3+.\r\n", 0), 0u)
        << settings << ": the result went through the link";
  }
}

TEST_F(SharedFolderTrial, RootsOwnLinkInASharedFolderIsFollowed) {
  for (const bool kernel_on : {false, true}) {
    const KernelProtections protections(kernel_on);
    const std::string settings = Settings();
    Prepare(kPlanted[2], "other.txt");
    fs::create_symlink(victim(), shared() + "/pi.txt");
    const CommandResult result = Run(testing::kZelmarB);
    EXPECT_EQ(result.status, 0) << settings << testing::ReadFile(dir / "err.txt");
    EXPECT_EQ(testing::ReadFile(victim()).rfind("pi = 3+.\r\n", 0), 0u) << settings;
  }
}

TEST_F(SharedFolderTrial, AnotherUsersPrnTxtIsRefusedWhenThePrinterEchoBegins) {
  for (const bool kernel_on : {false, true}) {
    const KernelProtections protections(kernel_on);
    const std::string settings = Settings();
    for (const PlantedCase& planted : kPlanted) {
      const std::string trial = std::string(planted.name) + " as prn.txt; " + settings;
      Prepare(planted, "prn.txt");
      testing::PtyRun run(testing::kZelmarB.path, shared(), testing::EndedOnPurposeEnvironment());
      ASSERT_TRUE(run.ReadUntil("How many digits? ")) << trial << "\n" << run.output();
      // Ctrl+P switches the echo on; the next character shown opens the printer.
      run.Type("\x10");
      run.Type("52\r");
      // A printer refused is a printer failure like any other of the printer's table.
      ASSERT_TRUE(run.ReadUntil("Device I/O error in module ZELMAR_B")) << trial << "\n"
                                                                        << run.output();
      ASSERT_TRUE(run.ReadUntil("Hit any key")) << trial;
      // The closing prompt is not what is tried here: the terminal hangs up under it.
      run.HangUp();
      EXPECT_EQ(run.Finish(), 129) << trial;
      EXPECT_EQ(Afterwards(planted, "prn.txt"), Before(planted)) << trial;
      EXPECT_FALSE(fs::exists(shared() + "/pi.txt")) << trial << ": the run went no further";
    }
  }
}

}  // namespace
}  // namespace zelmar::testing
