#pragma once

#include "core/ModelFileStat.h"
#include "models/parakeet/ParakeetModelManifest.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

class CoreMLFallbackRegistry;
class FileOps;

enum class ParakeetIntegrityReason { missing, notRegularFile, sizeMismatch, unreadable, hashMismatch };

// "missing", "not_regular_file", "size_mismatch", "unreadable", "sha256_mismatch".
QString parakeetIntegrityReasonRawText(ParakeetIntegrityReason reason);
std::optional<ParakeetIntegrityReason> parakeetIntegrityReasonFromRaw(QStringView raw);
// The check that failed, as log lines name it: "exists", "regular_file",
// "size", "read", "sha256".
QString parakeetIntegrityCheckName(ParakeetIntegrityReason reason);

// One file of a model folder that failed its check.
struct ParakeetIntegrityIssue {
    // Relative to the checked folder, as the caller named it.
    QString path;
    ParakeetIntegrityReason reason = ParakeetIntegrityReason::missing;
    // The errno of the failing call; 0 when no call failed.
    int errorCode = 0;

    bool operator==(const ParakeetIntegrityIssue&) const = default;

    // "file=<path> check=<check> reason=<raw>", then " errno=<n>" when there is one.
    QString logFields() const;
};

// How deep a check goes. quick: files over 4 MiB are checked for size and a
// readable head and tail only. trustReceipt: as quick, but a large file is
// accepted only when the receipt's stamp still matches its stat, and hashed
// otherwise. fullHash: every file is hashed.
enum class ModelIntegrityCheckMode { quick, trustReceipt, fullHash };

// Files up to this size are always hashed and never stamped.
inline constexpr qint64 kModelIntegrityHashedFileLimit = 4 * 1024 * 1024;


// Reads the first and last 64 KiB of a file of `size` bytes (all of it when
// smaller; nothing when empty). 0, the errno of a failed open or read, or EIO
// when a read comes back short.
int probeFileReadable(FileOps& files, const QString& path, qint64 size);

// Checks the files of `folder` against `entries` at the given depth and
// returns at most one issue per entry, in path order; never throws. With
// `writeReceipt` (and a mode other than quick) a passing check records the
// large files' stamps in the folder's receipt when the receipt was missing,
// stale or for another identity, or on every full check.
std::vector<ParakeetIntegrityIssue> verifyModelFiles(FileOps& files, const QString& folder,
                                                     const std::vector<ParakeetModelManifest::Entry>& entries,
                                                     const QString& manifestIdentity, ModelIntegrityCheckMode mode,
                                                     bool writeReceipt);

// Logs "[ModelIntegrity] component=<c> event=<e>" with the issue's fields and
// the detail, and records "<c>_integrity <e> [<path>:<reason>] [<detail>]"
// with the fallback registry so that diagnostics show it.
void logModelIntegrityIssues(QStringView event, const std::optional<ParakeetIntegrityIssue>& issue,
                             const QString& detail, QStringView component);
void logModelIntegrityIssues(QStringView event, const std::optional<ParakeetIntegrityIssue>& issue,
                             const QString& detail, QStringView component, CoreMLFallbackRegistry& registry);
