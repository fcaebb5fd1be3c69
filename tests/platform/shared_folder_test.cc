// The result file and the printer in a shared folder (sticky and writable by all, as /tmp is):
// the rule on its own, then links, FIFOs and files planted there for real. Planting an entry that
// belongs to another user takes root; without it those tests are skipped.
#include "platform/posix/shared_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/posix/posix_files.h"
#include "platform/posix/printer_file.h"

namespace zelmar::testing {
namespace {

namespace fs = std::filesystem;

TEST(SharedFolderTest, ASharedFolderIsStickyAndWritableByAll) {
  const struct {
    const char* name;
    mode_t mode;
    bool shared;
  } cases[] = {
      {"as /tmp is", S_IFDIR | 01777, true},
      {"writable by all, not sticky", S_IFDIR | 0777, false},
      {"sticky, writable by its group alone", S_IFDIR | 01775, false},
      {"sticky, writable but not readable by others", S_IFDIR | 01733, true},
      {"sticky, private", S_IFDIR | 01700, false},
      {"an ordinary folder", S_IFDIR | 0755, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSharedFolder(c.mode), c.shared) << c.name;
}

TEST(SharedFolderTest, OnlyTheUsersOwnAndTheFolderOwnersEntriesMayBeUsed) {
  const struct {
    const char* name;
    uid_t entry_owner;
    uid_t folder_owner;
    uid_t user;
    bool may;
  } cases[] = {
      {"the user's own", 1000, 0, 1000, true},
      {"the folder owner's", 0, 0, 1000, true},
      {"another user's", 1001, 0, 1000, false},
      {"root's, in a folder of a third user's", 0, 1002, 1000, false},
      {"root's own", 0, 0, 0, true},
      {"another user's, to root", 1001, 0, 0, false},
      {"the folder owner's, to root", 1002, 1002, 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MayUseInSharedFolder(c.entry_owner, c.folder_owner, c.user), c.may) << c.name;
  }
}

// The user who plants entries, and the owner of a folder that is not root's.
constexpr uid_t kOtherUser = 65534;
constexpr uid_t kFolderOwner = 65533;

enum class Planted { kLinkToAFileOfTheUsers, kFifo, kFile };

const char* NameOf(Planted planted) {
  switch (planted) {
    case Planted::kLinkToAFileOfTheUsers:
      return "a link to a file of the user's";
    case Planted::kFifo:
      return "a FIFO that someone reads";
    case Planted::kFile:
      return "a file writable by all";
  }
  return "";
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

/// Runs each case in a fresh folder of its own as the working directory, made with `mode` and
/// given to `folder_owner`, beside a private folder that holds a file of the user's.
class PlantedEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "planting another user's entry takes root";
    home_ = fs::current_path();
  }
  void TearDown() override {
    if (!home_.empty()) fs::current_path(home_);
    Clean();
  }

  void Clean() {
    if (reader_ >= 0) close(reader_);
    reader_ = -1;
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
    root_.clear();
  }

  /// Makes the folders and plants `planted` as `name`, owned by `owner`.
  void Plant(mode_t folder_mode, uid_t folder_owner, Planted planted, const std::string& name,
             uid_t owner) {
    Clean();
    std::string pattern = (fs::temp_directory_path() / "zelmar-shared-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "private");
    victim_ = root_ / "private" / "own.txt";
    std::ofstream(victim_) << kVictim;
    ASSERT_EQ(chmod(victim_.c_str(), 0600), 0);
    const fs::path shared = root_ / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), folder_mode), 0);
    ASSERT_EQ(chown(shared.c_str(), folder_owner, folder_owner), 0);
    fs::current_path(shared);
    switch (planted) {
      case Planted::kLinkToAFileOfTheUsers:
        fs::create_symlink(victim_, name);
        break;
      case Planted::kFifo:
        ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
        reader_ = open(name.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader_, 0);
        break;
      case Planted::kFile:
        std::ofstream(name) << kPlanted;
        ASSERT_EQ(chmod(name.c_str(), 0666), 0);
        break;
    }
    ASSERT_EQ(lchown(name.c_str(), owner, owner), 0);
  }

  /// What reached the planted entry: the file it leads to, what the FIFO's reader gets, or the
  /// planted file's contents.
  std::string Reached(Planted planted, const std::string& name) {
    switch (planted) {
      case Planted::kLinkToAFileOfTheUsers:
        return Contents(victim_);
      case Planted::kFifo: {
        char buffer[256];
        const ssize_t n = read(reader_, buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
      }
      case Planted::kFile:
        return Contents(name);
    }
    return "";
  }

  /// What the entry held before anything was written through it.
  static std::string Before(Planted planted) {
    switch (planted) {
      case Planted::kLinkToAFileOfTheUsers:
        return kVictim;
      case Planted::kFifo:
        return "";
      case Planted::kFile:
        return kPlanted;
    }
    return "";
  }

  static constexpr const char* kVictim = "the user's own file\n";
  static constexpr const char* kPlanted = "planted\n";
  static constexpr const char* kDigits = "pi = 3+.\r\n";

  fs::path home_;
  fs::path root_;
  fs::path victim_;
  int reader_ = -1;
};

/// Creates "c:\pi.txt" and writes kDigits to it: the first error number met, or 0.
int WriteResultFile() {
  PosixFileSystem files;
  std::unique_ptr<OutputFile> file;
  if (const int error = files.Create("c:\\pi.txt", file); error != 0) return error;
  if (const int error = file->Write("pi = 3+.\r\n"); error != 0) return error;
  return file->Close();
}

TEST_F(PlantedEntryTest, AnotherUsersEntryInASharedFolderIsRefusedAndNothingReachesIt) {
  const struct {
    const char* folder;
    mode_t mode;
    uid_t folder_owner;
    uid_t entry_owner;
    bool refused;
  } folders[] = {
      {"shared, another user's entry", 01777, 0, kOtherUser, true},
      {"shared, the user's own entry", 01777, 0, 0, false},
      {"shared and someone else's, that owner's entry", 01777, kFolderOwner, kFolderOwner, false},
      {"shared and someone else's, another user's entry", 01777, kFolderOwner, kOtherUser, true},
      {"writable by all but not sticky", 0777, 0, kOtherUser, false},
      {"sticky but not writable by all", 01775, kFolderOwner, kOtherUser, false},
  };
  for (const auto& folder : folders) {
    for (const Planted planted :
         {Planted::kLinkToAFileOfTheUsers, Planted::kFifo, Planted::kFile}) {
      const std::string trial = std::string(NameOf(planted)) + " in a folder " + folder.folder;
      // The result file: created as the file it finds, emptied and written.
      Plant(folder.mode, folder.folder_owner, planted, "pi.txt", folder.entry_owner);
      EXPECT_EQ(WriteResultFile(), folder.refused ? EACCES : 0) << trial << ", pi.txt";
      EXPECT_EQ(Reached(planted, "pi.txt"), folder.refused ? Before(planted) : kDigits)
          << trial << ", pi.txt";
      // The printer: appended to.
      Plant(folder.mode, folder.folder_owner, planted, "prn.txt", folder.entry_owner);
      {
        PrinterFile printer;
        EXPECT_EQ(printer.Write(kDigits), folder.refused ? EACCES : 0) << trial << ", prn.txt";
      }
      const std::string appended = planted == Planted::kFifo ? kDigits : Before(planted) + kDigits;
      EXPECT_EQ(Reached(planted, "prn.txt"), folder.refused ? Before(planted) : appended)
          << trial << ", prn.txt";
    }
  }
}

TEST_F(PlantedEntryTest, ASecondNameOfAFileOfTheUsersIsRefusedInASharedFolderAlone) {
  // Where the system lets anyone link to any file, another user can give a file of the user's a
  // second name in the shared folder; by its owner it is the user's own.
  for (const bool shared : {true, false}) {
    const std::string trial = shared ? "in a shared folder" : "in a folder that is not sticky";
    for (const std::string name : {"pi.txt", "prn.txt"}) {
      Plant(shared ? 01777 : 0777, 0, Planted::kFile, "other.txt", kOtherUser);
      fs::create_hard_link(victim_, name);
      const int error = name == "pi.txt" ? WriteResultFile() : PrinterFile().Write(kDigits);
      EXPECT_EQ(error, shared ? EACCES : 0) << trial << ", " << name;
      const std::string written = name == "pi.txt" ? kDigits : std::string(kVictim) + kDigits;
      EXPECT_EQ(Contents(victim_), shared ? kVictim : written) << trial << ", " << name;
    }
  }
}

TEST_F(PlantedEntryTest, AFreeNameInASharedFolderBecomesTheUsersFile) {
  Plant(01777, kFolderOwner, Planted::kFile, "other.txt", kOtherUser);
  ASSERT_EQ(WriteResultFile(), 0);
  struct stat status {};
  ASSERT_EQ(lstat("pi.txt", &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_uid, geteuid());
  EXPECT_EQ(Contents("pi.txt"), kDigits);
  // A second run finds it its own and writes it again.
  ASSERT_EQ(WriteResultFile(), 0);
  EXPECT_EQ(Contents("pi.txt"), kDigits);
}

}  // namespace
}  // namespace zelmar::testing
