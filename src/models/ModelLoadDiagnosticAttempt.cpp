/*
 * Names a model load by hashes of its inputs, compares it with what earlier successes left in the
 * settings, and writes its log lines. begin only reads the settings; recordSuccess writes them
 * through the same suffix helpers, so both sides must build their keys alike. The caller keeps the
 * returned attempt and passes it back with the current time, since no clock is read here.
 */
#include "models/ModelLoadDiagnosticAttempt.h"

#include "core/Error.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "models/ModelDiskSpacePolicy.h"
#include "models/ModelLoadDiagnosticsSettings.h"
#include "models/Sha256Hex.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kModelLoadDiagnosticAttemptTag = u"ModelLoad";

// Works on the text alone: "/a/./b//c/" becomes "/a/b/c", and links stay unresolved. A relative
// path depends on the working directory at the time of the call.
QString standardised(const QString& path) {
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

// realpath of the deepest part that exists, then the rest as written: a
// model file that is missing still has an identity.
QString resolved(FileOps& fileOps, const QString& path) {
    QString existing = standardised(path);
    QString rest;
    for (;;) {
        char buffer[PATH_MAX];
        // Any failure, not just a missing file, moves the search up to the parent. Cleaning
        // removes the double slash that arises when the part found is "/".
        if (fileOps.realpath(QFile::encodeName(existing).constData(), buffer))
            return QDir::cleanPath(QFile::decodeName(buffer) + rest);
        const qsizetype slash = existing.lastIndexOf(u'/');
        // The root is its own parent, so without this stop a failing "/" would loop forever.
        if (slash < 0 || existing == u"/"_s)
            return standardised(path);
        // With "/m/link" pointing to "/d" and "/m/link/x.bin" missing, the first pass leaves rest
        // "/x.bin" and the second returns "/d/x.bin".
        rest = existing.mid(slash) + rest;
        existing = slash == 0 ? u"/"_s : existing.left(slash);
    }
}

// Each path may lie in a different folder of the list. The added slash keeps "/a/models-old/x" out
// of "/a/models". An empty list of paths counts as inside.
bool allInside(const QStringList& paths, const QStringList& folders) {
    return std::all_of(paths.begin(), paths.end(), [&folders](const QString& path) {
        return std::any_of(folders.begin(), folders.end(), [&path](const QString& folder) {
            return path.startsWith(standardised(folder) + u'/');
        });
    });
}

QString pathScopeOf(const ModelLoadDiagnosticEnvironment& environment, const QStringList& modelPaths) {
    QStringList paths;
    for (const QString& path : modelPaths)
        paths.append(standardised(path));
    // Tested first, so a resource folder that lies within the data folder still gives "bundle".
    if (allInside(paths, environment.bundleFolders))
        return u"bundle"_s;
    // An empty folder would otherwise be made absolute and stand for the working directory.
    if (environment.applicationSupportFolder.isEmpty())
        return u"other"_s;
    return allInside(paths, {environment.applicationSupportFolder}) ? u"application_support"_s : u"other"_s;
}

QString applicationScopeOf(const ModelLoadDiagnosticEnvironment& environment) {
    // The closing slash lets "/opt" itself match while "/optional" does not.
    const QString folder = standardised(environment.applicationFolder) + u'/';
    return folder.startsWith(u"/usr/"_s) || folder.startsWith(u"/opt/"_s) ? u"applications"_s : u"other"_s;
}

qint64 freeDiskBytes(const ModelLoadDiagnosticEnvironment& environment) {
    const QString folder = environment.applicationSupportFolder.isEmpty() ? environment.homeFolder
                                                                          : environment.applicationSupportFolder;
    // An unknown capacity is logged as 0 too, so a 0 in the log does not prove a full disk.
    return std::max<qint64>(
        ModelDiskSpacePolicy::availableCapacity(environment.fileOps, environment.volumes, folder).value_or(0), 0);
}

// Leaves the path out, so one key per model can show that its files moved. A change to the hashed
// text would orphan the keys already stored.
QString modelSuffix(const QString& backend, const QString& modelID) {
    return sha256HexOfText(backend + u'|' + modelID);
}

QString successSuffix(const QString& backend, const QString& modelID, const QString& pathIdentity) {
    return sha256HexOfText(backend + u'|' + modelID + u'|' + pathIdentity);
}

// Wall clocks can be set back: a start at 100 and a now of 99 give 0, not -1.
double elapsedSeconds(const ModelLoadDiagnosticAttempt& attempt, double now) {
    return std::max(now - attempt.startedAt, 0.0);
}

QString durationMs(const ModelLoadDiagnosticAttempt& attempt, double now) {
    return QString::number(std::llround(elapsedSeconds(attempt, now) * 1000.0));
}

QString idText(const ModelLoadDiagnosticAttempt& attempt) {
    return attempt.id.toString(QUuid::WithoutBraces).toUpper();
}

// "id=… backend=… model=…", the pairs every line begins with.
QString identityPairs(const ModelLoadDiagnosticAttempt& attempt) {
    // The arg call with several values fills all markers in one pass, so a model ID that contains
    // "%2" is printed as it stands.
    return u"id=%1 backend=%2 model=%3"_s.arg(idText(attempt), attempt.backend, attempt.modelID);
}

} // namespace

// Hashes where the files are, not what they hold: new contents at the same path keep the identity.
// Sorting comes after resolving, so links cannot affect the order. A path listed twice counts
// twice.
QString ModelLoadDiagnosticAttempt::pathIdentityOf(FileOps& fileOps, const QStringList& modelPaths) {
    std::vector<QByteArray> paths;
    for (const QString& path : modelPaths)
        paths.push_back(resolved(fileOps, path).toUtf8());
    // UTF-8 bytes sort in code point order.
    std::sort(paths.begin(), paths.end());
    QByteArray joined;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += paths[i];
    }
    return sha256HexOfText(QString::fromUtf8(joined)).left(16);
}

ModelLoadDiagnosticAttempt ModelLoadDiagnosticAttempt::begin(const ModelLoadDiagnosticEnvironment& environment,
                                                             const QString& backend, const QString& modelID,
                                                             const QStringList& modelPaths, bool knownPriorSuccess,
                                                             const SettingsStore& defaults, double startedAt) {
    ModelLoadDiagnosticAttempt attempt;
    attempt.backend = backend;
    attempt.modelID = modelID;
    attempt.pathIdentity = pathIdentityOf(environment.fileOps, modelPaths);
    const std::optional<QString> lastPath =
        defaults.stringValue(ModelLoadDiagnosticsSettings::lastPathIdentity(modelSuffix(backend, modelID)).name);
    // Asks whether the key exists instead of reading its value, because a recorded duration of 0
    // equals the setting's default.
    attempt.hasLoadedSuccessfullyBefore =
        knownPriorSuccess ||
        defaults.contains(
            ModelLoadDiagnosticsSettings::successDuration(successSuffix(backend, modelID, attempt.pathIdentity)).name);
    attempt.id = QUuid::createUuid();
    attempt.pathScope = pathScopeOf(environment, modelPaths);
    attempt.startedAt = startedAt;
    // No stored identity means no change. After successes at A and then B, a load from A has both
    // flags true: A's duration is still stored, but the last path is B.
    attempt.pathChangedSinceLastSuccess = lastPath && *lastPath != attempt.pathIdentity;
    logLine(kModelLoadDiagnosticAttemptTag, u"event=start %1 path_id=%2 path_scope=%3 prior_success=%4 path_changed=%5 app_scope=%6 "
                  u"free_disk_bytes=%7"_s.arg(identityPairs(attempt), attempt.pathIdentity, attempt.pathScope,
                                              boolText(attempt.hasLoadedSuccessfullyBefore),
                                              boolText(attempt.pathChangedSinceLastSuccess),
                                              applicationScopeOf(environment),
                                              QString::number(freeDiskBytes(environment))));
    return attempt;
}

void ModelLoadDiagnosticAttempt::logEvent(const QString& event, const ModelLoadDiagnosticAttempt& attempt,
                                          double now) {
    logLine(kModelLoadDiagnosticAttemptTag, u"event=%1 %2 path_id=%3 duration_ms=%4"_s.arg(event, identityPairs(attempt), attempt.pathIdentity,
                                                                 durationMs(attempt, now)));
}

void ModelLoadDiagnosticAttempt::recordSuccess(const ModelLoadDiagnosticAttempt& attempt, SettingsStore& defaults,
                                               double now) {
    // Durations pile up, one per path identity, while the last path below is overwritten.
    ModelLoadDiagnosticsSettings::successDuration(successSuffix(attempt.backend, attempt.modelID, attempt.pathIdentity))
        .write(defaults, elapsedSeconds(attempt, now));
    ModelLoadDiagnosticsSettings::lastPathIdentity(modelSuffix(attempt.backend, attempt.modelID))
        .write(defaults, attempt.pathIdentity);
    logEvent(u"success"_s, attempt, now);
}

void ModelLoadDiagnosticAttempt::recordLongRunning(const ModelLoadDiagnosticAttempt& attempt, double now) {
    // These texts match the raw texts of ModelLoadDiagnosticPhase but are spelled out here, so a
    // renaming there does not reach the log.
    const QString phase =
        attempt.hasLoadedSuccessfullyBefore ? u"suspectedRepeatedOptimization"_s : u"firstOptimization"_s;
    logLine(kModelLoadDiagnosticAttemptTag, u"event=long_running %1 phase=%2 path_id=%3 duration_ms=%4"_s.arg(
                      identityPairs(attempt), phase, attempt.pathIdentity, durationMs(attempt, now)));
}

// Logs the error's type name and leaves out its what() text. The settings stay as they are, so an
// earlier success still counts after a failure.
void ModelLoadDiagnosticAttempt::recordFailure(const ModelLoadDiagnosticAttempt& attempt, const std::exception& error,
                                               double now) {
    logLine(kModelLoadDiagnosticAttemptTag, u"event=failure %1 path_id=%2 duration_ms=%3 error_type=%4"_s.arg(
                      identityPairs(attempt), attempt.pathIdentity, durationMs(attempt, now), dynamicTypeName(error)));
}
