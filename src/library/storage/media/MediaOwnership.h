#pragma once

#include "library/storage/OwnedMediaFile.h"

#include <QString>
#include <QStringList>

#include <optional>

class FileOps;

// The absolute path with its symbolic links resolved (realpath) and
// standardised. A path whose tail does not exist yet resolves its deepest
// existing parent and keeps the rest as written. None for a relative or empty
// path and when resolution fails for any reason other than a missing part, so
// that a path which cannot be judged is never taken as owned.
std::optional<QString> resolvedMediaPath(const QString& path, FileOps& ops);

// The resolved file and the first of the roots (resolved the same way) that
// is its direct parent folder. A root itself and a file in a subfolder of a
// root are never owned.
std::optional<OwnedMediaFile> matchOwnedMediaFile(const QString& path, const QStringList& roots, FileOps& ops);
