#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class FileOps;

// The names in a folder (without "." and ".."), in the order the file system
// lists them; none when the folder cannot be opened or listed.
std::optional<std::vector<QByteArray>> listFolderNames(FileOps& files, const QString& folder);

// Removes whatever is at `path`: a file or a link by unlinking it (a link is
// never followed), a folder with everything inside it. Folders are entered
// only through descriptors opened without following links, so a link planted
// inside the tree is removed as a link and nothing outside is touched.
// 0, or the errno of the first step that failed (ENOENT when nothing is there).
int removeFileTree(FileOps& files, const QString& path);
