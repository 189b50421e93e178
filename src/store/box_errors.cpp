/*
 * Words the refusal of an overlong key and, except on Windows, sorts errno values into the
 * FileProblem kinds that BoxFileError carries.
 */
#include "store/box_errors.h"

#include <cerrno>

namespace sonavi {

std::string boxKeyProblem(const QString& key) {
  const qsizetype bytes = key.toUtf8().size();
  // The limit counts UTF-8 bytes, not characters: 100 letters "é" take 200.
  if (static_cast<std::size_t>(bytes) <= frame::kMaxTextKeyBytes) return {};
  return "Key \"" + key.left(40).toStdString() + "...\" is " + std::to_string(bytes) +
         " bytes of UTF-8; a box key may have at most " + std::to_string(frame::kMaxTextKeyBytes) + ".";
}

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
    // Where both names share one value, a second case label would not compile.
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
