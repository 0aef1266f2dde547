#pragma once

#include "platform/tempdir/TemporaryFolders.h"

class FileOps;

// Private folders under a root of this user's: by default "tmp" in the
// application's cache folder, which lies on a disk (the runtime folder is
// often a small memory file system, and normalised audio can take
// gigabytes). Every folder on the way from the root is created with mode
// 0700 and checked with lstat on each call: a real folder, owned by this
// user, with no access for others. A folder of ours with a wider mode is
// narrowed to 0700. All calls go through FileOps.
class PrivateTemporaryFolders final : public TemporaryFolders {
public:
    explicit PrivateTemporaryFolders(FileOps& files);
    PrivateTemporaryFolders(FileOps& files, QString root);

    QString folder(const QString& name) override;
    const QString& root() const { return m_root; }

    // Creates a new file exclusively (O_EXCL, never through a link), mode
    // 0600, open for writing; -1 and errno on failure.
    static int createExclusive(FileOps& files, const QString& path);

private:
    void ensurePrivateFolder(const QString& path, bool createParents);

    FileOps& m_files;
    QString m_root;
};
