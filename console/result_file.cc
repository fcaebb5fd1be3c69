#include "console/result_file.h"

#include <cerrno>

#include "console/file_errors.h"
#include "run_guards/fatal_error.h"

namespace zelmar {

ResultFile::ResultFile(FileSystem& files, std::string_view dos_path,
                       std::function<void()> break_check)
    : break_check_(std::move(break_check)) {
  if (const int error = files.Create(dos_path, file_); error != 0) {
    file_.reset();
    ActOnEndedWait(error);
    throw FatalError(FileErrorMessage(FileStage::kOpen, error));
  }
}

void ResultFile::Write(std::string_view bytes) {
  if (const int error = file_->Write(bytes); error != 0) {
    ActOnEndedWait(error);
    throw FatalError(FileErrorMessage(FileStage::kWrite, error));
  }
}

void ResultFile::Close() {
  const int error = file_->Close();
  file_.reset();
  if (error != 0) {
    ActOnEndedWait(error);
    throw FatalError(FileErrorMessage(FileStage::kClose, error));
  }
}

void ResultFile::ActOnEndedWait(int error) const {
  // EINTR comes back only for a wait that a pending request ended; should none be pending after
  // all, the failure is reported as any other.
  if (error == EINTR && break_check_) break_check_();
}

}  // namespace zelmar
