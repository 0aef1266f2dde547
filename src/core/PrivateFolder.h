#pragma once

#include <sys/types.h>

struct stat;

// A folder of this user's alone: a real folder (never a link), owned by the
// effective user, mode 0700. The program makes its private folders so and
// checks them so before it puts anything in them; a client of the program
// checks the same before it trusts what it finds there.
inline constexpr mode_t kPrivateFolderMode = 0700;

enum class PrivateFolderState {
    isPrivate,
    // A link, a file or anything else that is no folder.
    notAFolder,
    otherOwner,
    // This user's folder, with another mode than kPrivateFolderMode.
    otherMode,
};

// From the lstat of the path, or the fstat of a descriptor opened with
// O_NOFOLLOW; the checks in the order above.
PrivateFolderState privateFolderState(const struct stat& info);
