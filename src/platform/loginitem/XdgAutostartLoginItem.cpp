/*
 * Keeps a login item as one desktop-entry file: registering composes the entry text and writes it,
 * unregistering unlinks it, and the status is worked out afresh from the file on each call. The
 * object holds only the program path and the folder, no record of whether the item is registered.
 * Writing and reading mirror each other: execValueFor quotes the path and then escapes it, while
 * parseDesktopEntry undoes the escaping and programOfExec the quoting, so a change on one side
 * needs its match on the other. Failed system calls while writing or removing throw
 * LoginItemError, whereas an unusable entry becomes a status value.
 */
#include "platform/loginitem/XdgAutostartLoginItem.h"

#include "core/ErrnoName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kEntryName = "murmurscribe.desktop";

[[noreturn]] void fail(const QString& what, int error) {
    throw LoginItemError(u"%1: %2"_s.arg(what, errnoName(error)));
}

// Key-file string escapes, applied after the Exec quoting.
QString escapeKeyFileString(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += u"\\\\"_s; break;
        case '\n': out += u"\\n"_s; break;
        case '\t': out += u"\\t"_s; break;
        case '\r': out += u"\\r"_s; break;
        default: out += c; break;
        }
    }
    return out;
}

// Undoes escapeKeyFileString and also takes \s for a space, which the writing side does not
// produce. An unknown pair such as \q is kept whole, and a lone backslash at the end stays, so
// malformed input is passed on rather than rejected.
QString unescapeKeyFileString(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        default:
            out += c;
            out += next;
            break;
        }
    }
    return out;
}

// The program of an Exec value (after key-file unescaping): its first
// argument, with the desktop-entry quoting undone. None when the quoting is
// broken.
std::optional<QString> programOfExec(const QString& exec) {
    qsizetype i = 0;
    while (i < exec.size() && (exec[i] == u' ' || exec[i] == u'\t'))
        ++i;
    if (i == exec.size())
        return std::nullopt;
    QString program;
    if (exec[i] == u'"') {
        for (++i; i < exec.size(); ++i) {
            const QChar c = exec[i];
            if (c == u'"')
                break;
            // Only the four characters that execValueFor escapes lose their backslash. Inside
            // quotes, a\$b gives a$b, while a\xb keeps its backslash.
            if (c == u'\\' && i + 1 < exec.size()) {
                const QChar next = exec[i + 1];
                if (next == u'"' || next == u'`' || next == u'$' || next == u'\\') {
                    program += next;
                    ++i;
                    continue;
                }
            }
            program += c;
        }
        // The text ended before a closing quote was met.
        if (i == exec.size())
            return std::nullopt;
    } else {
        for (; i < exec.size() && exec[i] != u' ' && exec[i] != u'\t'; ++i)
            program += exec[i];
    }
    // Comes last, on the finished text: a%%b becomes a%b, and a single % is left alone.
    program.replace(u"%%"_s, u"%"_s);
    return program;
}

struct DesktopEntry {
    QHash<QString, QString> values;
};

// Only the [Desktop Entry] group; localised keys and comments are skipped.
std::optional<DesktopEntry> parseDesktopEntry(const QByteArray& bytes) {
    DesktopEntry entry;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    // Kept in a named variable because the line views split from it point into its storage. The
    // keys and values put into the entry are copies and outlive it.
    const QString text = QString::fromUtf8(bytes);
    for (const QStringView rawLine : QStringView(text).split(u'\n')) {
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other group header switches collecting off until the main group's header appears
            // again.
            inMainGroup = line == u"[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // A line of the main group without an equals sign, or with nothing before it, rejects the
        // whole entry and not just that line.
        if (eq <= 0)
            return std::nullopt;
        const QString key = line.left(eq).trimmed().toString();
        if (key.contains(u'['))
            continue;
        // When a key occurs twice, the later value replaces the earlier one.
        entry.values.insert(key, unescapeKeyFileString(line.mid(eq + 1).trimmed()));
    }
    if (!sawMainGroup)
        return std::nullopt;
    return entry;
}

QString resolvedProgram(const QString& program) {
    if (program.contains(u'/'))
        return program;
    // A bare name is searched for in the PATH of this process, which may differ from the
    // session's. The result is empty when nothing is found, and status() checks for that.
    return QStandardPaths::findExecutable(program);
}

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

bool sameFile(const QString& a, const QString& b) {
    if (a == b)
        return true;
    // Resolves symbolic links, so a link to the program counts as the program. A missing file
    // gives an empty path, and without the emptiness check two missing files would compare equal.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

void fsyncFolder(const QByteArray& folder, const QString& folderNoun) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(u"cannot open the "_s + folderNoun, errno);
    const int result = ::fsync(fd);
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (result != 0)
        fail(u"cannot flush the "_s + folderNoun, error);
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
        // write may take only part of the data. If 4 of 10 bytes are taken, the next round starts
        // at byte 4 with 6 left.
        data += n;
        left -= n;
    }
    return 0;
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString executablePath, QString autostartFolder)
    : m_executablePath(std::move(executablePath)), m_folder(std::move(autostartFolder)) {
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/autostart"_s;
}

QString XdgAutostartLoginItem::entryPath() const {
    return QDir(m_folder).filePath(QString::fromLatin1(kEntryName));
}

QString XdgAutostartLoginItem::execValueFor(const QString& programPath) {
    // Always quoted: inside quotes only " ` $ \ need a backslash, and a
    // literal % is written %% because field codes are expanded everywhere.
    QString quoted = u"\""_s;
    for (const QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    // The second layer goes over the finished quoting, so its backslashes are doubled: /opt/a$b is
    // quoted as "/opt/a\$b" and stored as "/opt/a\\$b". Reading peels the layers off in the
    // opposite order.
    return escapeKeyFileString(quoted);
}

LoginItemService::Status XdgAutostartLoginItem::status() const {
    QFile file(entryPath());
    if (!file.exists())
        return Status::notRegistered;
    if (!file.open(QIODevice::ReadOnly))
        return Status::notFound;
    const std::optional<DesktopEntry> entry = parseDesktopEntry(file.readAll());
    if (!entry || entry->values.value(u"Type"_s) != u"Application"_s)
        return Status::notFound;
    const auto& values = entry->values;
    // Either key switches the entry off. This is tested before Exec, so a disabled entry counts as
    // not registered even if its program is gone.
    if (values.value(u"Hidden"_s) == u"true"_s || values.value(u"X-GNOME-Autostart-enabled"_s) == u"false"_s)
        return Status::notRegistered;
    const std::optional<QString> program = programOfExec(values.value(u"Exec"_s));
    if (!program)
        return Status::notFound;
    const QString resolved = resolvedProgram(*program);
    // An entry that starts a different program, such as a copy in another folder, is reported as
    // notFound rather than enabled.
    if (resolved.isEmpty() || !isExecutableFile(resolved) || !sameFile(resolved, m_executablePath))
        return Status::notFound;
    return Status::enabled;
}

void XdgAutostartLoginItem::registerItem() {
    const QByteArray contents = (u"[Desktop Entry]\n"
                                 u"Type=Application\n"
                                 u"Name=Murmurscribe\n"
                                 u"Exec="_s + execValueFor(m_executablePath) +
                                 u"\n"
                                 u"Terminal=false\n"
                                 u"X-GNOME-Autostart-enabled=true\n"_s)
                                    .toUtf8();
    writeEntryFile(m_folder, QString::fromLatin1(kEntryName), contents, 0600,
                   {u"autostart entry"_s, u"autostart folder"_s});
}

void XdgAutostartLoginItem::writeEntryFile(const QString& folderPath, const QString& fileName,
                                           const QByteArray& contents, mode_t mode, const EntryNouns& nouns) {
    const QByteArray folder = QFile::encodeName(folderPath);
    // mkpath does not say why it failed; mkdir on the folder itself does.
    if (!QDir().mkpath(folderPath) && ::mkdir(folder.constData(), 0700) != 0)
        fail(u"cannot create the "_s + nouns.folder, errno);

    const QByteArray target = folder + '/' + QFile::encodeName(fileName);
    // The temporary lies in the target's own folder because rename replaces a file atomically only
    // within one file system. mkostemp overwrites the six X characters in place, so this array
    // holds the real name afterwards.
    QByteArray temporary = folder + "/." + QFile::encodeName(fileName) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        fail(u"cannot create the "_s + nouns.entry, errno);

    // Takes the error by value, since close and unlink may change errno. It leaves by the
    // exception from fail, so the steps below run only if all earlier ones succeeded.
    const auto failAndDiscard = [&](const QString& what, int error, bool open) {
        if (open)
            ::close(fd);
        ::unlink(temporary.constData());
        fail(what + nouns.entry, error);
    };
    // Unlike a mode given at creation, this one is not narrowed by the umask.
    if (::fchmod(fd, mode) != 0)
        failAndDiscard(u"cannot set the mode of the "_s, errno, true);
    if (const int error = writeAll(fd, contents); error != 0)
        failAndDiscard(u"cannot write the "_s, error, true);
    // The contents must reach the disk before the rename; otherwise a crash could leave the final
    // name on an incomplete file.
    if (::fsync(fd) != 0)
        failAndDiscard(u"cannot flush the "_s, errno, true);
    // Passes false because the descriptor must not be closed a second time: its number may already
    // belong to a file opened by another thread.
    if (::close(fd) != 0)
        failAndDiscard(u"cannot write the "_s, errno, false);
    if (::rename(temporary.constData(), target.constData()) != 0)
        failAndDiscard(u"cannot place the "_s, errno, false);
    // Makes the rename itself durable. If this throws, the new entry is already in place.
    fsyncFolder(folder, nouns.folder);
}

void XdgAutostartLoginItem::unregisterItem() {
    const QByteArray target = QFile::encodeName(entryPath());
    if (::unlink(target.constData()) != 0) {
        // An entry that is already absent counts as removed, so repeated calls succeed. ENOTDIR
        // means a parent in the path is no folder, so no entry can exist there.
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        fail(u"cannot remove the autostart entry"_s, errno);
    }
    fsyncFolder(QFile::encodeName(m_folder), u"autostart folder"_s);
}
