/*
 * Folds the many host errno values into the few DOS error codes that the file calls answer with.
 */
#include "dos/error.h"

#include <cerrno>

namespace dos {

int FromErrno(int err) {
    switch (err) {
        case 0: return kOk;
        case ENOENT: return kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return kPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        // OpenHost tells EEXIST apart as kFileExists before it would get here.
        case EEXIST:
        case ENOTEMPTY:
        case EBUSY:
        case ETXTBSY: return kAccessDenied;
        case EMFILE:
        case ENFILE: return kTooManyOpenFiles;
        case EBADF: return kInvalidHandle;
        case ENOMEM: return kNotEnoughMemory;
        case EXDEV: return kNotSameDevice;
        case ENOSPC:
        case EFBIG:
        case EDQUOT: return kDiskWriteError;
        case EIO: return kDiskReadError;
        // An errno with no case above, such as EINVAL, still comes back as an error.
        default: return kAccessDenied;
    }
}

}  // namespace dos
