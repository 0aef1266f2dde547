#pragma once

#include "library/storage/StorageFailure.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

class FileOps;

// The file steps of the media markers and the sweeper, through FileOps so
// that tests can make any of them fail. Descriptions carry the step, the
// redacted path and the errno name.

// A posix failure of `step` at `path` with the current errno.
StorageFailure mediaFileFailure(const QString& step, const QString& path, int errorNumber, const QString& homePath);

// The whole content of a file that is not a symbolic link.
std::variant<QByteArray, StorageFailure> readWholeFile(const QString& path, FileOps& ops, const QString& homePath);

// Removes the entry `name` of `folder` through a descriptor of the folder
// that was opened without following a link and matches the folder's lstat,
// so a folder swapped for a link after the caller's checks is never entered.
// A symbolic link or folder at `name` is refused; an entry that is already
// gone counts as removed.
std::optional<StorageFailure> removeFromVerifiedFolder(const QString& folder, const QString& name, FileOps& ops,
                                                       const QString& homePath);
