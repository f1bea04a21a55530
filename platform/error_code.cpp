/*
 * Folds the many errno values into the door's few codes, several to one where the door makes no
 * distinction, such as EACCES and EROFS.
 */
#include "platform/error_code.h"

#include <cerrno>

namespace lintel::platform {

int ErrorCodeFromErrno(int errnum) {
  switch (errnum) {
    case ENOENT:
      return err::kFileNotFound;
    case ENOTDIR:
      return err::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return err::kPermissionDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return err::kDiskFull;
    case EEXIST:
      return err::kFileAlreadyExists;
    case ENAMETOOLONG:
      return err::kBadFileName;
    case EBUSY:
    case ENXIO:
    case ENODEV:
      return err::kDeviceUnavailable;
    case EIO:
      return err::kDeviceIoError;
    case EBADF:
      return err::kBadFileNumber;
    case ENOMEM:
      return err::kOutOfMemory;
    // An unlisted value, and 0 too, still yields a failure code, so a failed call cannot come out
    // as success.
    default:
      return err::kPathFileAccessError;
  }
}

}  // namespace lintel::platform
