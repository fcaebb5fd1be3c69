#pragma once

namespace zelmar {

/// The stage of a result-file operation; some error numbers mean different things at each.
enum class FileStage { kOpen, kWrite, kClose };

/// The message of the failure table for a system error number met at `stage`.
const char* FileErrorMessage(FileStage stage, int error);

/// The message for a failure of the printer stream.
const char* PrinterErrorMessage(int error);

}  // namespace zelmar
