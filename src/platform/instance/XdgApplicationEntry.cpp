#include "platform/instance/XdgApplicationEntry.h"

#include "core/ErrnoName.h"
#include "platform/loginitem/XdgAutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

[[noreturn]] void fail(const QString& what, int error) {
    throw std::runtime_error(u"%1: %2"_s.arg(what, errnoName(error)).toStdString());
}

// 0, or the errno of the failed write.
int writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        left -= n;
    }
    return 0;
}

} // namespace

XdgApplicationEntry::XdgApplicationEntry(QString desktopFileName, QString executablePath, QString applicationsFolder)
    : m_desktopFileName(std::move(desktopFileName)), m_executablePath(std::move(executablePath)),
      m_folder(std::move(applicationsFolder)) {
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/applications"_s;
}

QString XdgApplicationEntry::entryPath() const {
    return QDir(m_folder).filePath(m_desktopFileName + u".desktop"_s);
}

const QStringList& XdgApplicationEntry::offeredMimeTypes() {
    static const QStringList kTypes{
        u"audio/wav"_s,        u"audio/x-wav"_s,     u"audio/mpeg"_s,     u"audio/mp4"_s,      u"audio/x-m4a"_s,
        u"audio/aac"_s,        u"audio/flac"_s,      u"audio/x-flac"_s,   u"audio/ogg"_s,      u"audio/x-vorbis+ogg"_s,
        u"audio/x-opus+ogg"_s, u"audio/x-aiff"_s,    u"audio/x-ms-wma"_s, u"video/mp4"_s,      u"video/quicktime"_s,
        u"video/x-m4v"_s,      u"video/x-msvideo"_s, u"video/x-matroska"_s, u"video/webm"_s,   u"video/x-ms-wmv"_s,
        u"video/x-flv"_s,      u"video/mpeg"_s,      u"video/mp2t"_s,     u"video/3gpp"_s,     u"video/3gpp2"_s,
        u"video/ogg"_s};
    return kTypes;
}

QByteArray XdgApplicationEntry::contents() const {
    return (u"[Desktop Entry]\n"
            u"Type=Application\n"
            u"Name=Murmurscribe\n"
            u"Comment=Turn speech into text on this computer\n"
            u"Exec="_s +
            XdgAutostartLoginItem::execValueFor(m_executablePath) +
            u" %U\n"
            u"Terminal=false\n"
            u"Categories=AudioVideo;Audio;\n"
            u"MimeType="_s +
            offeredMimeTypes().join(u';') +
            u";\n"_s)
        .toUtf8();
}

void XdgApplicationEntry::keepCurrent() const {
    const QByteArray wanted = contents();
    {
        QFile existing(entryPath());
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == wanted)
            return;
    }
    const QByteArray folder = QFile::encodeName(m_folder);
    // mkpath does not say why it failed; mkdir on the folder itself does.
    if (!QDir().mkpath(m_folder) && ::mkdir(folder.constData(), 0700) != 0)
        fail(u"cannot create the applications folder"_s, errno);

    const QByteArray target = QFile::encodeName(entryPath());
    QByteArray temporary = folder + "/." + QFile::encodeName(m_desktopFileName) + ".desktop.XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        fail(u"cannot create the desktop entry"_s, errno);
    const auto failAndDiscard = [&](const QString& what, int error, bool open) {
        if (open)
            ::close(fd);
        ::unlink(temporary.constData());
        fail(what, error);
    };
    // Readable by the desktop's menus and file managers, as entries are.
    if (::fchmod(fd, 0644) != 0)
        failAndDiscard(u"cannot set the desktop entry's mode"_s, errno, true);
    if (const int error = writeAll(fd, wanted); error != 0)
        failAndDiscard(u"cannot write the desktop entry"_s, error, true);
    if (::fsync(fd) != 0)
        failAndDiscard(u"cannot flush the desktop entry"_s, errno, true);
    if (::close(fd) != 0)
        failAndDiscard(u"cannot write the desktop entry"_s, errno, false);
    if (::rename(temporary.constData(), target.constData()) != 0)
        failAndDiscard(u"cannot place the desktop entry"_s, errno, false);
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}
