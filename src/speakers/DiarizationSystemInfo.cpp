/*
 * Collects facts about the running machine and program into one value. read() fills it from uname,
 * sysconf and an os-release file, whose text goes through the parser and its unquoting helper. A
 * source that fails leaves its field at the default instead of failing the whole read.
 * withBuildReceipt() then adds the build's source fields to a value that is already filled.
 */
#include "speakers/DiarizationSystemInfo.h"

#include "diagnostics/BuildProvenance.h"

#include <QFile>
#include <QStringList>

#include <sys/utsname.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// os-release values may be quoted, with backslash escapes inside quotes.
QString unquotedOsReleaseValue(QStringView raw) {
    const QStringView value = raw.trimmed();
    if (value.size() < 2 || (value.front() != u'"' && value.front() != u'\''))
        return value.toString();
    const QChar quote = value.front();
    QString out;
    // Starts after the opening quote and ends at the next unescaped one, so trailing text is
    // dropped; without a closing quote the rest of the value is taken.
    for (qsizetype i = 1; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == quote)
            break;
        // Only double quotes honour escapes: "a\"b" gives a"b, while '\' within single quotes is
        // kept as it stands.
        if (c == u'\\' && quote == u'"' && i + 1 < value.size()) {
            out.append(value[++i]);
            continue;
        }
        out.append(c);
    }
    return out;
}

QString readOsRelease() {
    // The file the standard names first, then the fallback it names.
    for (const QString& path : {u"/etc/os-release"_s, u"/usr/lib/os-release"_s}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
    }
    return {};
}

} // namespace

QString DiarizationSystemInfo::operatingSystemVersionFromOsRelease(const QString& osRelease) {
    QString prettyName;
    QString name;
    QString versionID;
    for (const QString& line : osRelease.split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        // Skips comments, lines without '=' and lines with nothing before it.
        if (equals <= 0 || line.startsWith(u'#'))
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = unquotedOsReleaseValue(QStringView(line).mid(equals + 1));
        if (key == u"PRETTY_NAME")
            prettyName = value;
        else if (key == u"NAME")
            name = value;
        else if (key == u"VERSION_ID")
            versionID = value;
    }
    if (!prettyName.isEmpty())
        return prettyName;
    if (!name.isEmpty() && !versionID.isEmpty())
        return name + u' ' + versionID;
    return name.isEmpty() ? versionID : name;
}

DiarizationSystemInfo DiarizationSystemInfo::read(std::optional<QString> appVersion,
                                                  std::optional<QString> appBuild) {
    DiarizationSystemInfo info;
    info.appVersion = std::move(appVersion);
    info.appBuild = std::move(appBuild);
    struct utsname names {};
    // On failure the architecture stays empty.
    if (uname(&names) == 0)
        info.runtimeArchitecture = QString::fromUtf8(names.machine);
    info.operatingSystemVersion = operatingSystemVersionFromOsRelease(readOsRelease());
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for an unknown value, which must not reach the unsigned casts. 4194304
    // pages of 4096 bytes give 17179869184.
    if (pages > 0 && pageSize > 0)
        info.physicalMemoryBytes = static_cast<quint64>(pages) * static_cast<quint64>(pageSize);
    return info;
}

DiarizationSystemInfo DiarizationSystemInfo::withBuildReceipt(const std::optional<BuildProvenanceReceipt>& receipt) && {
    // Without a receipt the three fields keep their present values.
    if (receipt) {
        sourceCommit = receipt->sourceCommit;
        sourceTree = receipt->sourceTree;
        speechToolkitRevision = receipt->speechToolkitRevision;
    }
    return std::move(*this);
}
