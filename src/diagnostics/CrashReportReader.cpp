/*
 * Finds crash reports by file name and creation time, and takes process ids out of their text.
 * hasReportForProcess joins the two halves: findCrashReports lists and filters the folder, then
 * reportFileProcessID opens the matches one by one and passes the start of each to
 * reportProcessID. File system calls go through the FileOps passed in, and a failure becomes an
 * empty list or no value, not an error.
 */
#include "diagnostics/CrashReportReader.h"

#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/StoredJson.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// statx counts from 1970; subtracting the offset gives the 2001-based seconds that `since` is
// compared with.
double referenceDateSeconds(const struct statx_timestamp& stamp) {
    return static_cast<double>(stamp.tv_sec) + static_cast<double>(stamp.tv_nsec) / 1e9 -
           StoredJson::kReferenceDateOffset;
}

std::optional<double> creationTime(FileOps& files, const QString& path) {
    struct statx info {};
    const QByteArray native = QFile::encodeName(path);
    // A report is a file the crash handler wrote, never a link to one.
    if (files.statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_BTIME | STATX_MTIME,
                    &info) != 0 ||
        !(info.stx_mask & STATX_TYPE) || !S_ISREG(info.stx_mode))
        return std::nullopt;
    // The mask says which stamps the file system filled in. Without this test a missing birth time
    // would read as zero, that is 1970, and the report would look too old.
    if (info.stx_mask & STATX_BTIME)
        return referenceDateSeconds(info.stx_btime);
    if (info.stx_mask & STATX_MTIME)
        return referenceDateSeconds(info.stx_mtime);
    return std::nullopt;
}

std::optional<qint32> parseProcessID(QStringView digits) {
    bool ok = false;
    // The patterns accept digits of any length, so the conversion can overflow: 2147483647 passes,
    // 2147483648 gives none.
    const qint32 value = digits.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QString> CrashReportReader::diagnosticReportsFolder(const QString& stateFolder) {
    if (stateFolder.isEmpty() || QDir::isRelativePath(stateFolder))
        return std::nullopt;
    return QDir::cleanPath(stateFolder) + u"/DiagnosticReports"_s;
}

QList<CrashReportReader::Report> CrashReportReader::findCrashReports(FileOps& files, const QString& folder,
                                                                     QStringView processName, double since) {
    QList<Report> reports;
    if (processName.isEmpty())
        return reports;
    const std::optional<std::vector<QByteArray>> names = listFolderNames(files, folder);
    if (!names)
        return reports;
    // The hyphen keeps a process "app" from matching "apple-....ips".
    const QString prefix = processName.toString() + u'-';
    for (const QByteArray& encodedName : *names) {
        // The crash handler writes a report under a hidden name until it is whole.
        if (encodedName.startsWith('.'))
            continue;
        const QString name = QFile::decodeName(encodedName);
        if (!name.startsWith(prefix) || !name.endsWith(u".ips"_s))
            continue;
        const QString path = folder + u'/' + name;
        const std::optional<double> created = creationTime(files, path);
        // Negating the comparison also rejects every report when `since` is NaN.
        if (!created || !(*created > since))
            continue;
        reports.append({path, *created});
    }
    return reports;
}

std::optional<qint32> CrashReportReader::reportProcessID(QStringView text) {
    static const QRegularExpression jsonField(uR"("pid"\s*:\s*(\d+))"_s);
    const QRegularExpressionMatch field = jsonField.match(text);
    // The first "pid" field settles the answer: if its number does not fit, the header line is not
    // tried.
    if (field.hasMatch())
        return parseProcessID(field.capturedView(1));
    // The multiline option lets ^ match at any line start. The greedy .* runs to the last
    // bracketed number, so "Process: app [1] [42]" gives 42.
    static const QRegularExpression headerLine(uR"(^Process:\s+.*\[(\d+)\])"_s,
                                               QRegularExpression::MultilineOption);
    const QRegularExpressionMatch header = headerLine.match(text);
    if (header.hasMatch())
        return parseProcessID(header.capturedView(1));
    return std::nullopt;
}

std::optional<qint32> CrashReportReader::reportFileProcessID(FileOps& files, const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking so that a FIFO under a report's name cannot stall the
    // reader; only regular files are read.
    const int fd = files.open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray head;
    // The order matters: the type is checked before any byte is read, and the descriptor is closed
    // whichever step fails.
    const bool readable = files.fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                          readUpTo(files, fd, kProcessIDScanBytes, head) == 0;
    files.close(fd);
    if (!readable || head.isEmpty())
        return std::nullopt;
    return reportProcessID(QString::fromUtf8(head));
}

bool CrashReportReader::hasReportForProcess(FileOps& files, const QString& folder, QStringView processName,
                                            qint32 pid, double since) {
    for (const Report& report : findCrashReports(files, folder, processName, since)) {
        // An empty optional never equals a number, so a report without a readable id is passed
        // over.
        if (reportFileProcessID(files, report.path) == pid)
            return true;
    }
    return false;
}
