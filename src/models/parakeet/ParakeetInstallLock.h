#pragma once

#include <QString>

#include <utility>

class FileOps;

// Holds the process-wide, re-entrant model install lock for its lifetime:
// a recursive mutex for this process's threads and, for the outermost
// holder, flock(LOCK_EX) on <folder>/".parakeet-install.lock" for other
// instances of the program. A nested hold naming another folder opens no
// second lock file. When the lock file cannot be opened or locked, the
// mutex alone excludes; nothing is logged. Blocks without a time-out.
class ParakeetInstallLockHold {
public:
    static constexpr QStringView kLockFileName = u".parakeet-install.lock";

    ParakeetInstallLockHold(FileOps& files, const QString& folder);
    ~ParakeetInstallLockHold();
    ParakeetInstallLockHold(const ParakeetInstallLockHold&) = delete;
    ParakeetInstallLockHold& operator=(const ParakeetInstallLockHold&) = delete;
};

// Runs `body` under the install lock; returns its result or passes its
// exception on, with the lock released either way.
template <typename Body>
decltype(auto) withParakeetInstallLock(FileOps& files, const QString& folder, Body&& body) {
    const ParakeetInstallLockHold hold(files, folder);
    return std::forward<Body>(body)();
}
