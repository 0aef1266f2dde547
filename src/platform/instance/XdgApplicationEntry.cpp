#include "platform/instance/XdgApplicationEntry.h"

#include "platform/loginitem/XdgAutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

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
    // Readable by the desktop's menus and file managers, as entries are.
    XdgAutostartLoginItem::writeEntryFile(m_folder, m_desktopFileName + u".desktop"_s, wanted, 0644,
                                          {u"desktop entry"_s, u"applications folder"_s});
}
