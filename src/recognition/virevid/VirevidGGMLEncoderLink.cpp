/*
 * Makes a one-use folder, links the model into it under the model's own file name, and returns the
 * link path with a closure that removes both. If the link cannot be made, the folder is removed
 * before the throw.
 */
#include "recognition/virevid/VirevidGGMLEncoderLink.h"

#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/PosixError.h"
#include "platform/tempdir/TemporaryFolders.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <memory>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The private subfolder that holds the load links.
constexpr QStringView kLinksFolderName = u"virevid-load-links";

} // namespace

GGMLEncoderLoadPath prepareGGMLEncoderLoadPath(FileOps& files, TemporaryFolders& temporaryFolders,
                                               const QString& modelPath) {
    const QString parent = temporaryFolders.folder(kLinksFolderName.toString());
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString folder = parent + u"/Murmurscribe-ggml-encoder-"_s + uuid;
    // mkdir fails on anything already there, so a folder or link planted
    // under the name is never used.
    if (files.mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        throw PosixError(errno, u"mkdir", folder);

    const QString name = modelPath.mid(modelPath.lastIndexOf(u'/') + 1);
    const QString link = folder + u'/' + name;
    if (::symlink(QFile::encodeName(modelPath).constData(), QFile::encodeName(link).constData()) != 0) {
        // Saved first, because the system calls of the cleanup may overwrite errno.
        const int error = errno;
        removeFileTree(files, folder);
        throw PosixError(error, u"symlink", link);
    }
    // Shared because copying a std::function copies its closure: whichever copy runs first sets
    // the flag for the others.
    auto done = std::make_shared<bool>(false);
    // Captures files by reference, so the FileOps must outlive every copy of cleanUp.
    return {link, [&files, folder, done] {
                if (*done)
                    return;
                *done = true;
                removeFileTree(files, folder);
            }};
}
