#include "platform/apps/XdgDesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// A desktop entry is a few kilobytes; anything far larger is no entry and is
// not read whole.
constexpr qint64 kDesktopEntryReadLimit = 256 * 1024;

struct ParsedDesktopEntry {
    QString name;
    QString exec;
    QString type;
    bool hidden = false;
    bool terminal = false;
};

// Programs that start other programs: an entry that starts one of them
// names the launcher, which runs scripts and commands of every kind.
bool isLauncher(const QString& program) {
    static const QSet<QString> kLaunchers{u"sh"_s, u"bash"_s, u"dash"_s, u"zsh"_s, u"env"_s};
    return kLaunchers.contains(program);
}

ParsedDesktopEntry parseDesktopEntry(const QByteArray& text) {
    ParsedDesktopEntry entry;
    bool inMainGroup = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.first(equals).trimmed();
        const QString value = QString::fromUtf8(line.sliced(equals + 1).trimmed());
        if (key == "Name")
            entry.name = value;
        else if (key == "Exec")
            entry.exec = value;
        else if (key == "Type")
            entry.type = value;
        else if (key == "Hidden")
            entry.hidden = value == u"true"_s;
        else if (key == "Terminal")
            entry.terminal = value == u"true"_s;
    }
    return entry;
}

QByteArray readDesktopEntryFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kDesktopEntryReadLimit);
}

} // namespace

XdgDesktopEntries::XdgDesktopEntries(QStringList dataDirectories) {
    for (const QString& folder : dataDirectories) {
        if (!folder.isEmpty())
            m_folders.append(QDir(folder).filePath(u"applications"_s));
    }
}

QStringList XdgDesktopEntries::defaultDataDirectories() {
    QStringList folders;
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    folders.append(dataHome.isEmpty() ? QDir::home().filePath(u".local/share"_s) : dataHome);
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = u"/usr/local/share:/usr/share"_s;
    for (const QString& folder : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        // Relative entries are not valid XDG folders.
        if (folder.startsWith(u'/'))
            folders.append(folder);
    }
    return folders;
}

QString XdgDesktopEntries::executableOfExec(const QString& exec) {
    const QString value = exec.trimmed();
    QString program;
    if (value.startsWith(u'"')) {
        // A quoted program: up to the closing quote, with \" and \\ escapes.
        for (qsizetype i = 1; i < value.size(); ++i) {
            const QChar c = value.at(i);
            if (c == u'\\' && i + 1 < value.size()) {
                program.append(value.at(++i));
            } else if (c == u'"') {
                break;
            } else {
                program.append(c);
            }
        }
    } else {
        const qsizetype space = value.indexOf(u' ');
        program = space < 0 ? value : value.first(space);
    }
    const qsizetype slash = program.lastIndexOf(u'/');
    return slash < 0 ? program : program.sliced(slash + 1);
}

std::vector<XdgDesktopEntries::FolderStamp> XdgDesktopEntries::stamps() const {
    std::vector<FolderStamp> result;
    result.reserve(static_cast<size_t>(m_folders.size()));
    for (const QString& folder : m_folders) {
        const QFileInfo info(folder);
        result.push_back({info.isDir(), info.isDir() ? info.lastModified() : QDateTime()});
    }
    return result;
}

void XdgDesktopEntries::read() {
    m_byExecutable.clear();
    // An id found in an earlier folder hides the same id further down, also
    // when the earlier one is hidden (that is how a user removes an entry).
    QSet<QString> seenIds;
    for (const QString& folder : std::as_const(m_folders)) {
        QStringList paths;
        QDirIterator files(folder, {u"*.desktop"_s}, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (files.hasNext())
            paths.append(files.next());
        std::sort(paths.begin(), paths.end());
        const QDir root(folder);
        for (const QString& path : std::as_const(paths)) {
            QString id = root.relativeFilePath(path);
            id.chop(8); // ".desktop"
            id.replace(u'/', u'-');
            if (seenIds.contains(id))
                continue;
            seenIds.insert(id);
            const ParsedDesktopEntry entry = parseDesktopEntry(readDesktopEntryFile(path));
            // A terminal program (Debian's Python, vim) runs inside a
            // terminal for scripts and builds as much as for its entry, so
            // its entry names none of its processes.
            if (entry.hidden || entry.terminal || entry.type != u"Application"_s)
                continue;
            const QString executable = executableOfExec(entry.exec);
            if (executable.isEmpty() || isLauncher(executable) || m_byExecutable.contains(executable))
                continue;
            m_byExecutable.insert(executable, DesktopEntry{id, entry.name});
        }
    }
}

bool XdgDesktopEntries::refreshIfChanged() {
    std::vector<FolderStamp> now = stamps();
    if (m_read && now == m_stamps)
        return false;
    m_stamps = std::move(now);
    m_read = true;
    read();
    return true;
}

std::optional<DesktopEntry> XdgDesktopEntries::entryForExecutable(const QString& executableFileName) {
    if (!m_read)
        refreshIfChanged();
    const auto found = m_byExecutable.constFind(executableFileName);
    if (found == m_byExecutable.cend())
        return std::nullopt;
    return *found;
}
