/*
 * Decides whether the installed model may be loaded, and repairs it first where that is possible.
 * Without a manifest or a bundle folder, evaluate checks the weight file's structure and then its
 * kept digest. With both, it verifies the folder against the manifest, and on issues reinstalls
 * under the install lock and verifies again. The functions share state only through the folder and
 * its receipt: keepVerifiedWeightFileDigest writes the receipt that
 * checkWeightFileAgainstKeptDigest later reads, so both must derive the same identity from the
 * same single entry.
 */
#include "models/parakeet/ParakeetModelLoadGate.h"

#include "core/FileOps.h"
#include "core/PathParts.h"
#include "core/PosixError.h"
#include "models/ModelInstallWork.h"
#include "models/parakeet/ParakeetError.h"
#include "models/parakeet/ParakeetInstallLock.h"
#include "models/parakeet/ParakeetInstallReceipt.h"
#include "models/parakeet/ParakeetModelFolders.h"
#include "models/parakeet/ParakeetModelInstall.h"

#include <algorithm>
#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kComponent = u"parakeet";

// Logs before throwing, so that a refusal is recorded even if a caller swallows the exception.
// Being noreturn, it lets evaluate continue after a call without a return statement.
[[noreturn]] void refuse(const ParakeetIntegrityIssue& issue, const QString& detail) {
    logModelIntegrityIssues(u"refused", issue, detail, kComponent);
    throw ParakeetError::modelIntegrityRefused(issue);
}

} // namespace

// Builds a one-entry manifest from the kept stamp and passes it to verifyModelFiles. The identity
// is computed from that entry alone, so the stamp can replace the hash only if the receipt was
// written for just this file; with a receipt for more files the weight file is hashed.
std::optional<ParakeetIntegrityIssue> checkWeightFileAgainstKeptDigest(FileOps& files, const QString& modelDirectory,
                                                                      bool allowsWrites) {
    const std::optional<QString> name = ParakeetModelFolders::weightFileName(files, modelDirectory);
    const std::optional<ParakeetInstallReceipt> receipt = ParakeetInstallReceipt::read(files, modelDirectory);
    if (!name || !receipt)
        return std::nullopt;
    const auto kept = std::find_if(receipt->files.cbegin(), receipt->files.cend(),
                                   [&](const ParakeetInstallReceipt::Stamp& stamp) {
                                       // Requiring a digest here is what allows *kept->sha256 to
                                       // be dereferenced below.
                                       return stamp.path == *name && stamp.sha256.has_value();
                                   });
    ModelFileStat info;
    // A file of another size is not the one that was verified: someone put
    // their own there, and the receipt no longer speaks for it.
    if (kept == receipt->files.cend() || fileStatAtPath(files, modelDirectory + u'/' + *name, info) != 0 ||
        info.size != kept->size)
        return std::nullopt;
    const std::vector<ParakeetModelManifest::Entry> entries {{*name, kept->size, *kept->sha256}};
    const std::vector<ParakeetIntegrityIssue> issues =
        verifyModelFiles(files, modelDirectory, entries, computeManifestIdentity(entries),
                         ModelIntegrityCheckMode::trustReceipt, allowsWrites);
    if (issues.empty())
        return std::nullopt;
    return issues.front();
}

// Does not hash anything: the caller must already have verified the file against `sha256`. The
// stat is taken here, so call this once the file is in its final place; a later copy has another
// inode and is hashed at the next check.
void keepVerifiedWeightFileDigest(FileOps& files, const QString& folder, const QString& name, const QString& sha256) {
    const QString path = folder + u'/' + name;
    ModelFileStat info;
    if (const int error = fileStatAtPath(files, path, info); error != 0)
        throw PosixError(error, u"stat", path);
    // The digest is lower-cased for the identity and for the stamp alike. The later check
    // recomputes the identity from the stamp, and a difference in case would make it ignore the
    // receipt.
    const std::vector<ParakeetModelManifest::Entry> entries {{name, info.size, sha256.toLower()}};
    ParakeetInstallReceipt::writeReceipt(
        files, folder,
        {1, computeManifestIdentity(entries),
         {{name, info.size, info.device, info.inode, info.mtimeNanoseconds, sha256.toLower()}}});
}

std::optional<ParakeetStructureFinding> checkWeightFileStructure(FileOps& files, const QString& modelDirectory,
                                                                 const ParakeetWeightFileCheck& check) {
    // With neither weight file present the f16 name stands in, so that the finding has a path to
    // report.
    const QString name = ParakeetModelFolders::weightFileName(files, modelDirectory)
                             .value_or(ParakeetModelFolders::kF16WeightFileName.toString());
    const QString path = modelDirectory + u'/' + name;
    const auto found = [&](ParakeetIntegrityReason reason, int error, QString problem = {}) {
        return ParakeetStructureFinding {{name, reason, error}, std::move(problem)};
    };
    ModelFileStat info;
    if (const int error = fileStatAtPath(files, path, info); error != 0) {
        if (error == ENOENT || error == ENOTDIR)
            return found(ParakeetIntegrityReason::missing, 0);
        return found(ParakeetIntegrityReason::unreadable, error);
    }
    if (!info.isRegularFile)
        return found(ParakeetIntegrityReason::notRegularFile, 0);
    // Needs its own test, because the probe below reads nothing from an empty file and would pass
    // it.
    if (info.size == 0)
        return found(ParakeetIntegrityReason::sizeMismatch, 0);
    if (const int probe = probeFileReadable(files, path, info.size); probe != 0)
        return found(ParakeetIntegrityReason::unreadable, probe);
    // Calling an empty std::function would throw, and the handler below would turn that into a
    // finding against the file.
    if (!check)
        return std::nullopt;
    std::optional<ParakeetWeightFileProblem> problem;
    try {
        problem = check(path);
    } catch (const std::exception& error) {
        // The exception's text becomes the problem text, and this kind is reported as unreadable
        // below.
        problem = ParakeetWeightFileProblem {ParakeetWeightFileProblem::Kind::notParakeetModel,
                                             QString::fromUtf8(error.what())};
    }
    if (!problem)
        return std::nullopt;
    const ParakeetIntegrityReason reason = problem->kind == ParakeetWeightFileProblem::Kind::truncated
                                               ? ParakeetIntegrityReason::sizeMismatch
                                               : ParakeetIntegrityReason::unreadable;
    return found(reason, 0, problem->text);
}

// The size comparison comes first so that only a file of exactly the right size costs a hash. A
// file that cannot be read simply does not match, and the order of `models` decides if several
// would.
std::optional<ParakeetPreviousModel> detectInstalledPreviousModel(FileOps& files, const QString& modelDirectory,
                                                                  const std::vector<ParakeetPreviousModel>& models) {
    for (const ParakeetPreviousModel& model : models) {
        const QString path = modelDirectory + u'/' + model.path;
        ModelFileStat info;
        if (fileStatAtPath(files, path, info) != 0 || info.size != model.size)
            continue;
        try {
            if (fileSHA256Hex(files, path) == model.sha256)
                return model;
        } catch (const PosixError&) {
            continue;
        }
    }
    return std::nullopt;
}

ParakeetModelCacheState parakeetCacheIntegrity(FileOps& files, const QString& modelDirectory,
                                               const std::optional<ParakeetModelManifest>& manifest) {
    // Without a manifest there is nothing to compare with, which is reported as a state of its own
    // and not as intact or damaged.
    if (!manifest)
        return ParakeetModelCacheState::unverifiable();
    const std::vector<ParakeetIntegrityIssue> issues =
        verifyModelFiles(files, modelDirectory, manifest->files, computeManifestIdentity(manifest->files),
                         ModelIntegrityCheckMode::trustReceipt, false);
    if (issues.empty())
        return ParakeetModelCacheState::intact();
    QStringList paths;
    for (const ParakeetIntegrityIssue& issue : issues)
        paths.append(issue.path);
    return ParakeetModelCacheState::damaged(paths);
}

namespace ParakeetModelLoadGate {

Outcome evaluate(const Environment& environment, FileOps& files) {
    // The manifest is needed to judge the folder and the bundle to repair it, so lacking either
    // one leads to the structural path, which never reinstalls.
    if (!environment.manifest || !environment.bundleDirectory) {
        const std::optional<ParakeetStructureFinding> finding =
            checkWeightFileStructure(files, environment.modelDirectory, environment.weightFileCheck);
        if (!finding) {
            // Runs only after the structure passed. It catches a file that has a sound header and
            // the recorded size but different contents.
            if (const std::optional<ParakeetIntegrityIssue> changed = checkWeightFileAgainstKeptDigest(
                    files, environment.modelDirectory, environment.allowsWrites))
                refuse(*changed, u"issues=1 manifest=absent digest=kept"_s);
            return Outcome::verifiedWithoutManifest();
        }
        QString detail = u"issues=1 manifest=absent"_s;
        if (!finding->problem.isEmpty())
            detail += u" problem="_s + finding->problem;
        refuse(finding->issue, detail);
    }

    const ParakeetModelManifest& manifest = *environment.manifest;
    // Computed once and shared by the up to three verifications below: before the repair, under
    // the lock, and after it.
    const QString identity = computeManifestIdentity(manifest.files);
    const auto verify = [&](bool writeReceipt) {
        return verifyModelFiles(files, environment.modelDirectory, manifest.files, identity,
                                ModelIntegrityCheckMode::trustReceipt, writeReceipt);
    };

    // Done without the lock, so a sound folder loads without waiting for an install in another
    // process.
    const std::vector<ParakeetIntegrityIssue> found = verify(environment.allowsWrites);
    if (found.empty())
        return Outcome::verified();
    // Kept from before the repair, since the later log lines and the repaired outcome name the
    // original damage.
    const ParakeetIntegrityIssue first = found.front();
    if (!environment.allowsWrites)
        refuse(first, u"issues=%1 read_only"_s.arg(found.size()));

    // Must come before the reinstall, which replaces the very file that identifies the earlier
    // release. The result changes only the log events and the outcome; the repair is the same.
    const std::optional<ParakeetPreviousModel> previous =
        detectInstalledPreviousModel(files, environment.modelDirectory, environment.previousModels);
    const QString updateDetail = previous ? u"from=%1 to=%2"_s.arg(previous->name, manifest.model) : QString();
    if (previous)
        logModelIntegrityIssues(u"model_update", std::nullopt, updateDetail, kComponent);
    else
        logModelIntegrityIssues(u"repair_needed", first, u"issues=%1"_s.arg(found.size()), kComponent);

    // Exceptions are only logged, because the verification afterwards decides. If this instance
    // fails but the folder turns out sound, the load goes ahead.
    try {
        // Another instance may have repaired the folder while this one waited.
        withParakeetInstallLock(files, PathParts::parentFolder(environment.modelDirectory), [&] {
            // Without a reinstall function the folder stays as it is, and the check below refuses
            // the load.
            if (!verify(true).empty() && environment.reinstall)
                environment.reinstall();
        });
    } catch (const std::exception& error) {
        logModelIntegrityIssues(u"repair_failed", first, u"error="_s + installErrorLogCode(error), kComponent);
    } catch (...) {
        logModelIntegrityIssues(u"repair_failed", first, u"error=unknown"_s, kComponent);
    }

    // Judges what is on disk now, whatever happened in the repair; a reinstall that returned
    // normally but left an issue is still refused.
    const std::vector<ParakeetIntegrityIssue> remaining = verify(true);
    if (!remaining.empty())
        refuse(remaining.front(), u"issues=%1"_s.arg(remaining.size()));
    if (previous) {
        logModelIntegrityIssues(u"updated", std::nullopt, updateDetail, kComponent);
        return Outcome::updated(previous->name);
    }
    logModelIntegrityIssues(u"repaired", first, QString(), kComponent);
    return Outcome::repaired(first);
}

} // namespace ParakeetModelLoadGate
