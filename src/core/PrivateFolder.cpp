/*
 * Sorts a stat result into one state, stopping at the first check that fails.
 */
#include "core/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

PrivateFolderState privateFolderState(const struct stat& info) {
    if (!S_ISDIR(info.st_mode))
        return PrivateFolderState::notAFolder;
    if (info.st_uid != ::geteuid())
        return PrivateFolderState::otherOwner;
    // The mask keeps the setuid, setgid and sticky bits, so 02700 gives otherMode.
    if ((info.st_mode & 07777) != kPrivateFolderMode)
        return PrivateFolderState::otherMode;
    return PrivateFolderState::isPrivate;
}
