#include "console/result_file.h"

#include "console/fatal_error.h"
#include "console/file_errors.h"

namespace zelmar {

ResultFile::ResultFile(FileSystem& files, std::string_view dos_path) {
  if (const int error = files.Create(dos_path, file_); error != 0) {
    file_.reset();
    throw FatalError(FileErrorMessage(FileStage::kOpen, error));
  }
}

void ResultFile::Write(std::string_view bytes) {
  if (const int error = file_->Write(bytes); error != 0) {
    throw FatalError(FileErrorMessage(FileStage::kWrite, error));
  }
}

void ResultFile::Close() {
  const int error = file_->Close();
  file_.reset();
  if (error != 0) throw FatalError(FileErrorMessage(FileStage::kClose, error));
}

}  // namespace zelmar
