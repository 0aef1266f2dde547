#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class FileOps;

// Reads the crash reports that the program's own crash handler leaves in
// "DiagnosticReports" inside the application's state folder: one file per
// crash, named after the executable, "-", a UTC time and ".ips", holding JSON
// with "pid": N near its top. The breakers that guard model loading ask it
// whether an earlier process crashed; the crash reporter above uses the same
// reading to find reports to offer. Times are seconds since 2001-01-01 UTC.
namespace CrashReportReader {

struct Report {
    QString path;
    // Birth time where the file system records one, else modification time.
    double createdAt = 0;
    bool operator==(const Report&) const = default;
};

// "<stateFolder>/DiagnosticReports"; none without a usable (absolute) state
// folder. Whether the folder exists is not checked.
std::optional<QString> diagnosticReportsFolder(const QString& stateFolder);

// The visible entries named processName + "-" ... ".ips" whose creation time
// can be read and is strictly later than `since`, in listing order. A folder
// that cannot be listed gives none.
QList<Report> findCrashReports(FileOps& files, const QString& folder, QStringView processName, double since);

// The process id a report names: its JSON "pid" field, else the bracketed id
// of a plain-text "Process:" header line. None when neither is there or the
// number does not fit in 32 bits.
std::optional<qint32> reportProcessID(QStringView text);

// reportProcessID of the first 64 KiB of the file, read as UTF-8 (invalid
// bytes replaced). None when it is not a regular file, cannot be read or is
// empty.
std::optional<qint32> reportFileProcessID(FileOps& files, const QString& path);

// Whether a report created after `since` names `pid`; reports are read in
// listing order until the first match.
bool hasReportForProcess(FileOps& files, const QString& folder, QStringView processName, qint32 pid, double since);

inline constexpr qsizetype kProcessIDScanBytes = 65'536;

} // namespace CrashReportReader
