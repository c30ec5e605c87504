/*
 * Sorts C library error numbers into the kinds callers decide by; a number not listed, zero
 * included, comes out as `other`, which sameCause never matches.
 */
#include "platform/core/Errors.h"

#include <cerrno>

namespace pond {

ErrorKind errorKindOfErrno(int code)
{
    switch (code) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return ErrorKind::full;
    case ENOENT:
    case ENOTDIR:
        return ErrorKind::missing;
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrorKind::refused;
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return ErrorKind::busy;
    default:
        return ErrorKind::other;
    }
}

} // namespace pond
