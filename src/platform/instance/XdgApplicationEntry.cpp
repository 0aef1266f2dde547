/*
 * Builds the text of a desktop entry and writes it to the applications folder when the file there
 * differs. The text depends on the file name and program path given at construction, the media
 * types, and the launcher actions with their titles. A change in one of these makes the next
 * comparison fail and the entry is written again. The path compared and the path written both come
 * from the same folder and name.
 */
#include "platform/instance/XdgApplicationEntry.h"

#include "platform/instance/DesktopActionIds.h"
#include "platform/loginitem/XdgAutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

XdgApplicationEntry::XdgApplicationEntry(QString desktopFileName, QString executablePath, QString applicationsFolder)
    : m_desktopFileName(std::move(desktopFileName)), m_executablePath(std::move(executablePath)),
      m_folder(std::move(applicationsFolder)) {
    // Settled once here, so that the comparison and the write in keepCurrent cannot use different
    // folders. With XDG_DATA_HOME unset this is ~/.local/share/applications.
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
    // The main Exec line and those of the actions share this value, so they start the same
    // program.
    const QString program = XdgAutostartLoginItem::execValueFor(m_executablePath);
    QStringList actionIds;
    // These ids must match the group headings written below: a desktop ignores an action group
    // that the Actions key does not list. Both loops therefore walk launcherActions().
    for (const DesktopAction action : launcherActions())
        actionIds.append(desktopActionId(action));
    // Joining puts separators only between items, so each list gets its closing semicolon by hand:
    // ids a and b give "Actions=a;b;".
    QString text = u"[Desktop Entry]\n"
                   u"Type=Application\n"
                   u"Name=Murmurscribe\n"
                   u"Comment=Turn speech into text on this computer\n"
                   // The install's hicolor icon goes by the entry's own name.
                   u"Icon="_s +
                   m_desktopFileName +
                   u"\n"
                   u"Exec="_s +
                   program +
                   u" %U\n"
                   u"Terminal=false\n"
                   u"Categories=AudioVideo;Audio;\n"
                   u"MimeType="_s +
                   offeredMimeTypes().join(u';') + u";\n"_s + u"Actions="_s + actionIds.join(u';') + u";\n"_s;
    // A launcher action runs a fixed command line: no input, and no answer
    // shown but a failure's toast. Get Latest Transcript gives only text, so
    // it stays on the session bus.
    for (const DesktopAction action : launcherActions()) {
        text += u"\n[Desktop Action "_s + desktopActionId(action) + u"]\n"_s;
        // The title is text for the user and may hold any character, hence the escaping; the id
        // and the icon name go in as they are.
        text += u"Name="_s + desktopEntryValue(desktopActionTitle(action).text()) + u'\n';
        text += u"Icon="_s + desktopActionIcon(action) + u'\n';
        text += u"Exec="_s + program + u" --action="_s + desktopActionId(action) + u'\n';
    }
    return text.toUtf8();
}

// Works in one pass over the input, so a backslash added for a line break is not escaped a second
// time. A title of "Stop", a line break and "Exec=x" stays a single Name value with \n in the
// middle.
QString XdgApplicationEntry::desktopEntryValue(const QString& text) {
    QString value;
    for (const QChar c : text) {
        if (c == u'\\')
            value += u"\\\\"_s;
        else if (c == u'\n')
            value += u"\\n"_s;
        else if (c == u'\t')
            value += u"\\t"_s;
        else if (c == u'\r')
            value += u"\\r"_s;
        else
            value += c;
    }
    return value;
}

// A missing or unreadable entry counts as different and leads to a write.
void XdgApplicationEntry::keepCurrent() const {
    const QByteArray wanted = contents();
    {
        // The inner scope closes the file before it is replaced.
        QFile existing(entryPath());
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == wanted)
            return;
    }
    // Readable by the desktop's menus and file managers, as entries are.
    XdgAutostartLoginItem::writeEntryFile(m_folder, m_desktopFileName + u".desktop"_s, wanted, 0644,
                                          {u"desktop entry"_s, u"applications folder"_s});
}
