#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>
#include <sys/types.h>

class FileOps;

// The names in a folder (without "." and ".."), in the order the file system
// lists them; none when the folder cannot be opened or listed.
std::optional<std::vector<QByteArray>> listFolderNames(FileOps& files, const QString& folder);

// Removes whatever is at `path`: a file or a link by unlinking it (a link is
// never followed), a folder with everything inside it. Folders are entered
// only through descriptors opened without following links, so a link planted
// inside the tree is removed as a link and nothing outside is touched.
// The entries of the folder itself named in `removeLast` go after all the
// others, in that order, so that a removal cut off halfway leaves them.
// 0, or the errno of the first step that failed (ENOENT when nothing is there).
int removeFileTree(FileOps& files, const QString& path, const std::vector<QByteArray>& removeLast = {});

// mkdir -p: creates the folder and whatever is missing above it (`mode` for
// each). A folder already there, or a link to one, is fine; anything else in
// the way is ENOTDIR. 0, or the errno of the step that failed.
int createFolderWithParents(FileOps& files, const QString& path, mode_t mode = 0755);
