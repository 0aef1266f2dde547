#pragma once

#include "core/Error.h"
#include "models/parakeet/ParakeetModelIntegrity.h"
#include "models/parakeet/ParakeetModelManifest.h"

#include <QString>

#include <functional>
#include <optional>

class FileOps;

// Why a staged model install did not replace the model folder.
class ParakeetModelInstallError final : public Error {
public:
    enum class Kind { stagedCopyFailedVerification, commitFailed, stagedCopyIncomplete, symlinkTargetMissing };

    static ParakeetModelInstallError stagedCopyFailedVerification(const ParakeetIntegrityIssue& issue);
    static ParakeetModelInstallError commitFailed(int errorNumber);
    static ParakeetModelInstallError stagedCopyIncomplete();
    static ParakeetModelInstallError symlinkTargetMissing();

    Kind kind() const noexcept { return m_kind; }
    // The first failed file of a verification failure.
    const std::optional<ParakeetIntegrityIssue>& issue() const noexcept { return m_issue; }
    // The errno of a failed commit; 0 otherwise.
    int errorNumber() const noexcept { return m_errorNumber; }
    // "staged_copy_failed:<path>:<reason>", "commit_failed:errno=<n>",
    // "staged_copy_incomplete", "symlink_target_missing".
    const QString& logCode() const noexcept { return logDetail(); }

private:
    ParakeetModelInstallError(Kind kind, QString userText, QString logCode, std::optional<ParakeetIntegrityIssue> issue,
                              int errorNumber);

    Kind m_kind;
    std::optional<ParakeetIntegrityIssue> m_issue;
    int m_errorNumber;
};

// The install error's own log code; "<domain>#<code>" for any other error.
QString installErrorLogCode(const std::exception& error);

// Where an install into `folder` must go: the resolved path when `folder` is
// a symbolic link (so a model folder linked onto another volume stays
// there), `folder` itself otherwise, also when nothing is there yet. Throws
// symlinkTargetMissing for a dangling link.
QString resolvedSymlinkTarget(FileOps& files, const QString& folder);

// Copies `source` into a fresh staging folder <parent>/<stagingPrefix><UUID>
// beside `target`, verifies the copy (against the manifest at `mode`, or with
// `isComplete` when there is none) and commits it over `target`. Leftover
// staging folders of interrupted installs are deleted first; on any failure
// the staging folder is deleted and the old model stays. The caller holds
// the install lock and has created the parent folder. Throws
// ParakeetModelInstallError, or PosixError for a failed copy.
void installModelByStagedCopy(FileOps& files, const QString& target, const QString& stagingPrefix,
                              const QString& source, const std::optional<ParakeetModelManifest>& manifest,
                              ModelIntegrityCheckMode mode, const std::function<bool(const QString&)>& isComplete);

// Copies the folder `from` into the new folder `to`. Links inside are
// followed to regular files only (a link to a folder, a dangling or looping
// link fails the copy), so the copy stands alone; every file is synced
// before the caller commits it. Throws PosixError.
void copyModelFolder(FileOps& files, const QString& from, const QString& to);

// Moves the staged folder onto `target`: a no-replace rename when nothing is
// there, an atomic exchange otherwise (the old folder then deleted), and on
// file systems without exchange two renames through <staged>".old", putting
// the old folder back when the second fails. Throws commitFailed.
void commitStagedDirectory(FileOps& files, const QString& staged, const QString& target);
