#pragma once

#include <QString>

// The parts of a slash-separated path as the store writes them; no access
// to the file system.
namespace PathParts {

// What follows the last slash; the whole path when it has none.
inline QString fileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// What precedes the last slash; "/" for a path at the root or without a slash.
inline QString parentFolder(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// A name that stays inside the folder it is looked up in: not empty, no
// "/", not "." or "..".
inline bool isBareFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
}

} // namespace PathParts
