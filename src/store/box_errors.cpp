#include "store/box_errors.h"

#include <cerrno>

namespace sonavi {

#ifndef _WIN32
FileProblem fileProblemFromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return FileProblem::permissionDenied;
    case EROFS: return FileProblem::readOnlyFileSystem;
    case ENOLCK:
#if defined(EOPNOTSUPP)
    case EOPNOTSUPP:
#endif
#if defined(ENOTSUP) && (!defined(EOPNOTSUPP) || ENOTSUP != EOPNOTSUPP)
    case ENOTSUP:
#endif
    case ENOSYS: return FileProblem::locksNotSupported;
    case EMFILE:
    case ENFILE: return FileProblem::tooManyOpenFiles;
    default: return FileProblem::other;
  }
}
#endif

}  // namespace sonavi
