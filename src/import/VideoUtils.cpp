#include "import/VideoUtils.h"

#include "core/FileDescriptors.h"
#include "core/FileURLBytes.h"
#include "core/LinuxFileOps.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isVideoType(const QMimeType& type) {
    return VideoUtils::conformsToMediaType(type, u"video/");
}

// The last part of a path's bytes, and what follows its last dot; the
// bytes are only decoded for the comparison, after being taken apart.
QByteArray fileNameBytes(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

QString extensionOf(const QByteArray& path) {
    const QByteArray name = fileNameBytes(path);
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : QFile::decodeName(name.mid(dot + 1));
}

// The type the file itself has, as the desktop would tell it: by name, and
// by content where the name leaves it open. None when there is no such file
// or the database knows nothing better than "some bytes". The file is opened
// by its name's bytes, so a name that is no UTF-8 is read too.
std::optional<QMimeType> fileType(const QByteArray& path) {
    if (path.isEmpty())
        return std::nullopt;
    FileOps& files = LinuxFileOps::shared();
    const InspectedFile inspected = openForInspection(files, path);
    if (inspected.error != 0)
        return std::nullopt;
    if (!inspected.isRegularFile()) {
        files.close(inspected.fd);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(inspected.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        files.close(inspected.fd);
        return std::nullopt;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(QFile::decodeName(fileNameBytes(path)), &file);
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type;
}

// The type an extension names on its own; invalid for an unknown one.
QMimeType extensionType(const QString& extension) {
    if (extension.isEmpty())
        return {};
    return QMimeDatabase().mimeTypeForFile(u"file."_s + extension, QMimeDatabase::MatchExtension);
}

} // namespace

namespace VideoUtils {

const QStringList& videoFileExtensions() {
    static const QStringList kExtensions{u"mp4"_s, u"mov"_s, u"m4v"_s, u"avi"_s,  u"mkv"_s,
                                         u"webm"_s, u"wmv"_s, u"flv"_s, u"mpg"_s, u"mpeg"_s,
                                         u"mts"_s, u"m2ts"_s, u"3gp"_s, u"3g2"_s, u"ogv"_s};
    return kExtensions;
}

bool conformsToMediaType(const QMimeType& type, QStringView mediaType) {
    // Playlists: the textual ones derive from plain text, these three do not.
    static const QStringList kPlaylistTypes{u"audio/x-scpls"_s, u"audio/x-ms-asx"_s, u"audio/x-iriver-pla"_s};
    if (!type.isValid() || type.isDefault() || type.inherits(u"text/plain"_s) ||
        kPlaylistTypes.contains(type.name()))
        return false;
    // The database's "sub-class-of" is what conformance means.
    if (type.name().startsWith(mediaType))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.cbegin(), ancestors.cend(),
                       [mediaType](const QString& ancestor) { return ancestor.startsWith(mediaType); });
}

std::optional<QMimeType> localFileType(const QUrl& url) {
    return fileType(fileSystemPathOf(url));
}

QString fileNameExtension(const QUrl& url) {
    // The extension of the name's bytes, whatever the rest of the name is.
    return extensionOf(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())).toLower();
}

bool isVideoFile(const QUrl& url) {
    const QString extension = fileNameExtension(url);
    if (videoFileExtensions().contains(extension))
        return true;
    if (const std::optional<QMimeType> type = localFileType(url))
        return isVideoType(*type);
    return isVideoType(extensionType(extension));
}

QStringList supportedVideoContentTypes() {
    const QMimeDatabase database;
    QStringList types;
    // The generic "movie" and "video" types of a type system with
    // conformance become every video type this database knows.
    QList<QMimeType> known = database.allMimeTypes();
    std::sort(known.begin(), known.end(),
              [](const QMimeType& a, const QMimeType& b) { return a.name() < b.name(); });
    for (const QMimeType& type : std::as_const(known)) {
        if (isVideoType(type))
            types.append(type.name());
    }
    types.append(u"video/quicktime"_s);
    for (const QString& extension : videoFileExtensions()) {
        const QMimeType type = extensionType(extension);
        if (isVideoType(type))
            types.append(type.name());
    }
    QSet<QString> seen;
    QStringList unique;
    for (const QString& type : std::as_const(types)) {
        if (!seen.contains(type)) {
            seen.insert(type);
            unique.append(type);
        }
    }
    return unique;
}

const QStringList& audioFileNamePatterns() {
    static const QStringList patterns = [] {
        QStringList found;
        const QMimeDatabase database;
        for (const QMimeType& type : database.allMimeTypes()) {
            if (!conformsToMediaType(type, u"audio/"))
                continue;
            for (const QString& pattern : type.globPatterns()) {
                if (!found.contains(pattern))
                    found.append(pattern);
            }
        }
        return found;
    }();
    return patterns;
}

const QStringList& videoFileNamePatterns() {
    static const QStringList patterns = [] {
        QStringList found;
        const QMimeDatabase database;
        for (const QString& name : supportedVideoContentTypes()) {
            for (const QString& pattern : database.mimeTypeForName(name).globPatterns()) {
                if (!found.contains(pattern))
                    found.append(pattern);
            }
        }
        return found;
    }();
    return patterns;
}

} // namespace VideoUtils
