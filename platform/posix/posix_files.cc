#include "platform/posix/posix_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/shared_folder.h"

namespace zelmar {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// After a failure nothing more is written: the file keeps exactly what reached it before. A file
// that is not closed (the run ends another way) keeps what it takes without waiting.
class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(int fd, OutputWait wait) : fd_(fd), wait_(std::move(wait)) {
    buffer_.reserve(kBufferSize);
  }
  ~PosixOutputFile() override {
    if (fd_ < 0) return;
    if (!failed_) OutputWait::WriteWhatFits(fd_, buffer_);
    close(fd_);
  }

  int Write(std::string_view bytes) override {
    if (failed_) return EIO;
    buffer_.append(bytes);
    return buffer_.size() >= kBufferSize ? WriteBuffer() : 0;
  }

  int Close() override {
    int error = failed_ ? EIO : WriteBuffer();
    if (error == 0 && fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
      // EINVAL and EROFS: a special file (a device, a pipe) that has nothing to synchronise.
      error = errno;
    }
    if (close(fd_) != 0 && error == 0 && errno != EINTR) error = errno;
    fd_ = -1;
    return error;
  }

 private:
  int WriteBuffer() {
    const int error = wait_.Write(fd_, buffer_);
    buffer_.clear();
    if (error != 0) failed_ = true;
    return error;
  }

  int fd_;
  OutputWait wait_;
  std::string buffer_;
  bool failed_ = false;
};

// Takes the opened result file for this run alone, and only then empties it: a second run that
// finds it in use changes nothing of it. A FIFO or a device is neither locked nor emptied.
// 0 or the error number; EBUSY when another process holds the file.
int TakeExclusively(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return 0;
  int locked = -1;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    if (errno == EWOULDBLOCK) return EBUSY;
    // ENOLCK and the like: a file system that keeps no locks still takes the file.
    if (errno != ENOLCK && errno != EINVAL && errno != EOPNOTSUPP) return errno;
  }
  int truncated = -1;
  do {
    truncated = ftruncate(fd, 0);
  } while (truncated != 0 && errno == EINTR);
  return truncated == 0 ? 0 : errno;
}

}  // namespace

std::optional<std::string> UnixPathFor(std::string_view dos_path) {
  if (dos_path.size() < 2 || (dos_path[0] | 0x20) != 'c' || dos_path[1] != ':') return {};
  dos_path.remove_prefix(2);
  while (!dos_path.empty() && dos_path.front() == '\\') dos_path.remove_prefix(1);
  std::string path;
  for (char c : dos_path) {
    if (c == '\\') {
      path.push_back('/');
    } else if (c >= 'A' && c <= 'Z') {
      path.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      path.push_back(c);
    }
  }
  if (path.empty()) return {};
  return path;
}

int PosixFileSystem::Create(std::string_view dos_path, std::unique_ptr<OutputFile>& file) {
  const std::optional<std::string> path = UnixPathFor(dos_path);
  if (!path) return ENOENT;
  const int fd = OpenForOutput(wait_, path->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  if (const int error = TakeExclusively(fd); error != 0) {
    close(fd);
    return error;
  }
  file = std::make_unique<PosixOutputFile>(fd, wait_);
  return 0;
}

}  // namespace zelmar
