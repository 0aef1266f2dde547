#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>

class FileOps;
class SettingsStore;
class VolumeCapacity;

// Where a model load looks from: the places that decide the path and
// application scopes and the free-space figure of the start line. Any thread
// may use it; FileOps and VolumeCapacity must be safe there.
struct ModelLoadDiagnosticEnvironment {
    FileOps& fileOps;
    VolumeCapacity& volumes;
    // The program's own resource folders (the resource locator's): models
    // under one of them are "bundle".
    QStringList bundleFolders;
    // The folder of the running executable: "applications" under /usr or /opt.
    QString applicationFolder;
    // The user's data folder; empty when it cannot be found.
    QString applicationSupportFolder;
    QString homeFolder;
};

// One load attempt of one model from one set of files: whether this exact
// model from this exact place loaded before, whether its files moved, and
// the "[ModelLoad]" lines of its events. Times are seconds since 1970. Holds
// no state between calls beyond the two settings per backend and model.
struct ModelLoadDiagnosticAttempt {
    QUuid id;
    QString backend;
    QString modelID;
    // 16 lower-case hex digits that name the set of model files.
    QString pathIdentity;
    // "bundle", "application_support" or "other".
    QString pathScope;
    double startedAt = 0;
    bool hasLoadedSuccessfullyBefore = false;
    bool pathChangedSinceLastSuccess = false;

    bool operator==(const ModelLoadDiagnosticAttempt&) const = default;

    // Builds the attempt and logs its start line.
    static ModelLoadDiagnosticAttempt begin(const ModelLoadDiagnosticEnvironment& environment, const QString& backend,
                                            const QString& modelID, const QStringList& modelPaths,
                                            bool knownPriorSuccess, const SettingsStore& defaults, double startedAt);
    // "cancelled", "timeout".
    static void logEvent(const QString& event, const ModelLoadDiagnosticAttempt& attempt, double now);
    // Remembers this load as the last success of its backend and model, then logs.
    static void recordSuccess(const ModelLoadDiagnosticAttempt& attempt, SettingsStore& defaults, double now);
    static void recordLongRunning(const ModelLoadDiagnosticAttempt& attempt, double now);
    static void recordFailure(const ModelLoadDiagnosticAttempt& attempt, const std::exception& error, double now);

    // The identity of a set of model files: links resolved, order ignored.
    static QString pathIdentityOf(FileOps& fileOps, const QStringList& modelPaths);
};
