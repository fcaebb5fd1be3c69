#include "console/file_errors.h"

#include <cerrno>

#include "run_guards/fatal_error.h"

namespace zelmar {

const char* FileErrorMessage(FileStage stage, int error) {
  const bool opening = stage == FileStage::kOpen;
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      if (opening) return message::kPathNotFound;
      break;
    case EACCES:
    case EPERM:
    case EISDIR:
      if (opening) return message::kPathFileAccessError;
      break;
    case EROFS:
    case ETXTBSY:
    case EBUSY:
      if (opening) return message::kPermissionDenied;
      break;
    case EMFILE:
    case ENFILE:
      if (opening) return message::kTooManyFiles;
      break;
    case ENOSPC:
    case EDQUOT:
      // No room for a new directory entry when opening; the disk filling up afterwards.
      return opening ? message::kTooManyFiles : message::kDiskFull;
    case EFBIG:
      if (!opening) return message::kDiskFull;
      break;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM  // no medium in the drive; Linux's alone, as is the wrong medium below
    case ENOMEDIUM:
#endif
      return message::kDiskNotReady;
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE:
      return message::kDiskMediaError;
#endif
    default:
      break;
  }
  return message::kDeviceIoError;
}

const char* PrinterErrorMessage(int error) {
  switch (error) {
    case ENOSPC:
      return message::kOutOfPaper;
    case EAGAIN:
    case ETIMEDOUT:
      return message::kDeviceTimeout;
    case EIO:
      return message::kDeviceFault;
    default:
      return message::kDeviceIoError;
  }
}

}  // namespace zelmar
