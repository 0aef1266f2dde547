/*
 * Compares the files of a model folder with manifest entries, running the cheap tests before the
 * costly ones: stat, file type and size, then a read or a hash. verifyModelFiles does this for
 * each entry and turns the first failed test into an issue. The receipt in the folder is what one
 * check leaves for the next: its stamps let unchanged large files skip the hash, and a passing
 * check may write it anew. The load gate also calls probeFileReadable directly, and it reports
 * issues through logModelIntegrityIssues, which writes a log line and a registry record.
 */
#include "models/parakeet/ParakeetModelIntegrity.h"

#include "core/Error.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/PosixError.h"
#include "models/CoreMLErrorFacts.h"
#include "models/CoreMLFallbackRegistry.h"
#include "models/ModelInstallWork.h"
#include "models/parakeet/ParakeetInstallReceipt.h"

#include <QByteArray>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Size of each probe read. Head and tail overlap in files under twice this size, which does no
// harm: for 100000 bytes the tail read starts at 34464.
constexpr qint64 kProbeBytes = 65536;

// 0 once `size` bytes were read at `offset`; the errno otherwise (EIO for a
// short read, which a truncated or sparse-hole-punched file gives).
int readExactlyAt(FileOps& files, int fd, char* buffer, qint64 size, qint64 offset) {
    // Only an interrupted call is repeated. A short read is not continued, so a single pread has
    // to deliver the whole size.
    for (;;) {
        const ssize_t got = files.pread(fd, buffer, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        return got == size ? 0 : EIO;
    }
}

// All five fields must match; one difference sends the file back to hashing. The digest is not
// compared here, because verifyModelFiles loads stamps only from a receipt whose manifest
// identity, which covers the digests, is the same.
bool stampApplies(const ParakeetInstallReceipt::Stamp& stamp, const QString& path, const ModelFileStat& info) {
    return stamp.path == path && stamp.size == info.size && stamp.device == info.device && stamp.inode == info.inode &&
           stamp.mtimeNanoseconds == info.mtimeNanoseconds;
}

// The stat in `info` was taken before the file was hashed. If the file is written to in between,
// its later mtime no longer fits the stamp and the next check hashes it again.
ParakeetInstallReceipt::Stamp stampOf(const ParakeetModelManifest::Entry& entry, const ModelFileStat& info) {
    return {entry.path, info.size, info.device, info.inode, info.mtimeNanoseconds, entry.sha256.toLower()};
}

} // namespace

// parakeetIntegrityReasonFromRaw parses by comparing with these texts, so changing one changes
// both what is logged and what can be read back.
QString parakeetIntegrityReasonRawText(ParakeetIntegrityReason reason) {
    switch (reason) {
    case ParakeetIntegrityReason::missing: return u"missing"_s;
    case ParakeetIntegrityReason::notRegularFile: return u"not_regular_file"_s;
    case ParakeetIntegrityReason::sizeMismatch: return u"size_mismatch"_s;
    case ParakeetIntegrityReason::unreadable: return u"unreadable"_s;
    case ParakeetIntegrityReason::hashMismatch: return u"sha256_mismatch"_s;
    }
    return {};
}

// The match is exact and case-sensitive. A new reason must be added to this list by hand, since
// the compiler does not check it as it can the switch above.
std::optional<ParakeetIntegrityReason> parakeetIntegrityReasonFromRaw(QStringView raw) {
    for (const ParakeetIntegrityReason reason :
         {ParakeetIntegrityReason::missing, ParakeetIntegrityReason::notRegularFile,
          ParakeetIntegrityReason::sizeMismatch, ParakeetIntegrityReason::unreadable,
          ParakeetIntegrityReason::hashMismatch}) {
        if (raw == parakeetIntegrityReasonRawText(reason))
            return reason;
    }
    return std::nullopt;
}

QString parakeetIntegrityCheckName(ParakeetIntegrityReason reason) {
    switch (reason) {
    case ParakeetIntegrityReason::missing: return u"exists"_s;
    case ParakeetIntegrityReason::notRegularFile: return u"regular_file"_s;
    case ParakeetIntegrityReason::sizeMismatch: return u"size"_s;
    case ParakeetIntegrityReason::unreadable: return u"read"_s;
    case ParakeetIntegrityReason::hashMismatch: return u"sha256"_s;
    }
    return {};
}

// An unreadable a.bin with errno 5 gives "file=a.bin check=read reason=unreadable errno=5". The
// three-argument arg() substitutes in one pass, so a "%2" inside a path stays as it is.
QString ParakeetIntegrityIssue::logFields() const {
    QString fields = u"file=%1 check=%2 reason=%3"_s.arg(path, parakeetIntegrityCheckName(reason),
                                                          parakeetIntegrityReasonRawText(reason));
    if (errorCode != 0)
        fields += u" errno="_s + QString::number(errorCode);
    return fields;
}

int probeFileReadable(FileOps& files, const QString& path, qint64 size) {
    const int fd = files.open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    QByteArray buffer(kProbeBytes, Qt::Uninitialized);
    int error = 0;
    // A file of exactly 65536 bytes takes the second branch and is read once, whole. An empty file
    // is only opened.
    if (size > kProbeBytes) {
        error = readExactlyAt(files, fd, buffer.data(), kProbeBytes, 0);
        if (error == 0)
            error = readExactlyAt(files, fd, buffer.data(), kProbeBytes, size - kProbeBytes);
    } else if (size > 0) {
        error = readExactlyAt(files, fd, buffer.data(), size, 0);
    }
    files.close(fd);
    return error;
}

std::vector<ParakeetIntegrityIssue> verifyModelFiles(FileOps& files, const QString& folder,
                                                     const std::vector<ParakeetModelManifest::Entry>& entries,
                                                     const QString& manifestIdentity, ModelIntegrityCheckMode mode,
                                                     bool writeReceipt) {
    QHash<QString, ParakeetInstallReceipt::Stamp> stamps;
    if (mode == ModelIntegrityCheckMode::trustReceipt) {
        const std::optional<ParakeetInstallReceipt> receipt = ParakeetInstallReceipt::read(files, folder);
        // A receipt for another set of entries is ignored as a whole, so its stamps cannot vouch
        // for files of a different manifest.
        if (receipt && receipt->manifestIdentity == manifestIdentity) {
            for (const ParakeetInstallReceipt::Stamp& stamp : receipt->files)
                stamps.insert(stamp.path, stamp);
        }
    }
    // Starts true when there are no usable stamps, and becomes true below when a large file's
    // stamp is absent or no longer applies.
    bool receiptStale = stamps.isEmpty();

    std::vector<ParakeetIntegrityIssue> issues;
    std::vector<ParakeetInstallReceipt::Stamp> newStamps;
    // Sorting makes the first issue the same however the manifest lists its files; the load gate
    // reports issues.front().
    for (const ParakeetModelManifest::Entry& entry : sortedByPath(entries)) {
        const QString path = folder + u'/' + entry.path;
        ModelFileStat info;
        if (const int error = fileStatAtPath(files, path, info); error != 0) {
            // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist
            // either. Both count as missing without an errno; other stat errors keep theirs.
            if (error == ENOENT || error == ENOTDIR)
                issues.push_back({entry.path, ParakeetIntegrityReason::missing, 0});
            else
                issues.push_back({entry.path, ParakeetIntegrityReason::unreadable, error});
            continue;
        }
        if (!info.isRegularFile) {
            issues.push_back({entry.path, ParakeetIntegrityReason::notRegularFile, 0});
            continue;
        }
        if (info.size != entry.size) {
            issues.push_back({entry.path, ParakeetIntegrityReason::sizeMismatch, 0});
            continue;
        }
        // The limit itself is still small: 4194304 bytes are always hashed, 4194305 are probed
        // first and may skip the hash.
        const bool large = info.size > kModelIntegrityHashedFileLimit;
        if (large && mode != ModelIntegrityCheckMode::fullHash) {
            if (const int error = probeFileReadable(files, path, info.size); error != 0) {
                issues.push_back({entry.path, ParakeetIntegrityReason::unreadable, error});
                continue;
            }
            if (mode == ModelIntegrityCheckMode::quick)
                continue;
            const auto stamp = stamps.constFind(entry.path);
            if (stamp != stamps.cend() && stampApplies(*stamp, entry.path, info)) {
                // The old stamp is carried over so that a receipt rewritten because of another
                // file still lists this one.
                newStamps.push_back(*stamp);
                continue;
            }
            receiptStale = true;
        }
        QString digest;
        try {
            digest = fileSHA256Hex(files, path);
        } catch (const PosixError& error) {
            issues.push_back({entry.path, ParakeetIntegrityReason::unreadable, error.errorNumber()});
            continue;
        }
        if (digest != entry.sha256) {
            issues.push_back({entry.path, ParakeetIntegrityReason::hashMismatch, 0});
            continue;
        }
        if (large)
            newStamps.push_back(stampOf(entry, info));
    }

    // A receipt vouches for the whole set, so one issue prevents writing it. Under trustReceipt it
    // is written only when something was stale, which spares a load with valid stamps the write.
    if (issues.empty() && writeReceipt && mode != ModelIntegrityCheckMode::quick &&
        (mode == ModelIntegrityCheckMode::fullHash || receiptStale)) {
        try {
            ParakeetInstallReceipt::writeReceipt(files, folder, {1, manifestIdentity, std::move(newStamps)});
        } catch (const std::exception& error) {
            // The check passed either way; without a receipt the next load hashes again.
            logLine(u"ModelIntegrity", u"component=parakeet event=receipt_write_failed error="_s + errorDomainCode(error));
        }
    }
    return issues;
}

void logModelIntegrityIssues(QStringView event, const std::optional<ParakeetIntegrityIssue>& issue,
                             const QString& detail, QStringView component) {
    logModelIntegrityIssues(event, issue, detail, component, CoreMLFallbackRegistry::shared());
}

void logModelIntegrityIssues(QStringView event, const std::optional<ParakeetIntegrityIssue>& issue,
                             const QString& detail, QStringView component, CoreMLFallbackRegistry& registry) {
    // The two texts differ on purpose of use: the log line carries all the issue's fields, the
    // registry record only path and reason, without the errno.
    QString line = u"component="_s + component.toString() + u" event="_s + event.toString();
    QString recorded = component.toString() + u"_integrity "_s + event.toString();
    if (issue) {
        line += u' ' + issue->logFields();
        recorded += u' ' + issue->path + u':' + parakeetIntegrityReasonRawText(issue->reason);
    }
    if (!detail.isEmpty()) {
        line += u' ' + detail;
        recorded += u' ' + detail;
    }
    logLine(u"ModelIntegrity", line);
    registry.recordEvent(recorded);
}
