#include "platform/posix/shared_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace zelmar {

namespace {

// Another user who keeps planting and removing entries could make every look stale; after this
// many the open gives up as if refused.
constexpr int kLooks = 8;

// The folder that holds `path`'s last component.
std::string FolderOf(const char* path) {
  const std::string whole(path);
  const std::size_t slash = whole.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return whole.substr(0, slash);
}

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool HasOtherNames(const struct stat& entry) {
  return (S_ISREG(entry.st_mode) || S_ISFIFO(entry.st_mode)) && entry.st_nlink > 1;
}

int Refused() {
  errno = EACCES;
  return -1;
}

// Closes `fd` keeping errno, for a descriptor that turns out not to be the entry looked at.
void Drop(int fd) {
  const int error = errno;
  close(fd);
  errno = error;
}

}  // namespace

bool IsSharedFolder(mode_t folder_mode) {
  return S_ISDIR(folder_mode) && (folder_mode & S_ISVTX) != 0 && (folder_mode & S_IWOTH) != 0;
}

bool MayUseInSharedFolder(uid_t entry_owner, uid_t folder_owner, uid_t user) {
  return entry_owner == user || entry_owner == folder_owner;
}

int OpenForOutput(const OutputWait& wait, const char* path, int flags, mode_t mode) {
  struct stat folder {};
  // A folder that cannot be looked at leaves the open to say what is wrong with the path.
  if (stat(FolderOf(path).c_str(), &folder) != 0 || !IsSharedFolder(folder.st_mode)) {
    return wait.Open(path, flags, mode);
  }
  const uid_t user = geteuid();
  for (int look = 0; look < kLooks; ++look) {
    struct stat entry {};
    if (lstat(path, &entry) != 0) {
      if (errno != ENOENT) return -1;
      // Nothing there: a regular file of this user's is made, or the call finds that someone
      // was quicker and looks again. A new file has no reader to wait for.
      const int fd = open(path, flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, mode);
      if (fd >= 0 || (errno != EEXIST && errno != EINTR)) return fd;
      continue;
    }
    const bool guarded =
        S_ISLNK(entry.st_mode) || S_ISFIFO(entry.st_mode) || S_ISREG(entry.st_mode);
    if (guarded && !MayUseInSharedFolder(entry.st_uid, folder.st_uid, user)) return Refused();
    // A second name of a file of the user's (a hard link that another user made where the
    // system lets anyone link to any file) is the user's by its owner, but it is not this folder's
    // file to overwrite.
    if (HasOtherNames(entry)) return Refused();
    // The entry belongs to this user or to the folder's owner, so no one else can take it away
    // and put another in its place (the sticky bit); the checks after the open make sure.
    if (S_ISLNK(entry.st_mode)) {
      const int fd = wait.Open(path, flags, mode);
      if (fd < 0) return -1;
      struct stat again {};
      if (lstat(path, &again) == 0 && SameEntry(again, entry)) return fd;
      close(fd);
      continue;
    }
    const int fd = wait.Open(path, (flags & ~O_CREAT) | O_NOFOLLOW, mode);
    if (fd < 0) {
      // Removed, or replaced by a link, since the look: look again.
      if (errno == ENOENT || errno == ELOOP) continue;
      return -1;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0) {
      Drop(fd);
      return -1;
    }
    if (SameEntry(opened, entry) && !HasOtherNames(opened)) return fd;
    close(fd);
  }
  return Refused();
}

}  // namespace zelmar
