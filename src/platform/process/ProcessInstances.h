#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

// Other processes of the machine as the kernel shows them under /proc.
namespace ProcessInstances {

// Signal 0 reaches the process, or is refused only for lack of permission
// (EPERM: the process exists but belongs to someone else). Ids outside
// 1...INT_MAX are never signalled: kill(2) reads 0 and negative ids as groups.
bool exists(qint64 pid);

// The owner of /proc/<pid>, the process's effective user.
std::optional<uid_t> ownerOf(qint64 pid);

// The file name (last component) of the executable the process runs. A
// replaced or removed executable (a package update under a running copy)
// still names the file the process started from.
std::optional<QString> executableFileName(qint64 pid);

// The path of the executable the process runs, as the file name above.
std::optional<QString> executablePath(qint64 pid);

// This process's own executable file name; none when /proc is not mounted.
std::optional<QString> ownExecutableFileName();

} // namespace ProcessInstances
