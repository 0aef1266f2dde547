/*
 * Looks up shipped files by trying three folders derived from the executable's, in order, and
 * returning the first path that is a file.
 */
#include "platform/resources/ResourceLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

ResourceLocator::ResourceLocator(const QString& executableFolder) {
    const QDir folder(executableFolder);
    // The order is the priority. From /opt/x/bin the last entry becomes /opt/x/share/murmurscribe.
    m_folders = {QDir::cleanPath(folder.filePath(u"data"_s)),
                 QDir::cleanPath(folder.filePath(u"../../share/murmurscribe"_s)),
                 QDir::cleanPath(folder.filePath(u"../share/murmurscribe"_s))};
}

QString ResourceLocator::locate(const QString& relativePath) const {
    for (const QString& folder : m_folders) {
        const QString path = folder + u'/' + relativePath;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

ResourceLocator ResourceLocator::forApplication() {
    return ResourceLocator(QCoreApplication::applicationDirPath());
}
