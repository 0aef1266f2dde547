#pragma once

#include "recognition/virevid/VirevidModelFileProbe.h"
#include "recognition/virevid/VirevidModelLoadFailureReason.h"

#include <QString>

#include <mutex>
#include <optional>

// The model loader's record of its latest Virevid load attempt in this
// process, for the diagnostics report and the support context. Any thread;
// read and written under its own lock.
class VirevidModelLoadDiagnostics {
public:
    struct Entry {
        // "ggml-large-v3-turbo" or "ggml-small".
        QString model;
        // "f16", "q8_0" or "unknown".
        QString format;
        // "own", "appstore" or "other" (scope()).
        QString scope;
        // None after a successful load.
        std::optional<VirevidModelLoadFailureReason> failure;
        // Present when the loader probed the file.
        std::optional<VirevidModelFileProbe> probe;

        bool operator==(const Entry&) const = default;
    };

    VirevidModelLoadDiagnostics() = default;
    VirevidModelLoadDiagnostics(const VirevidModelLoadDiagnostics&) = delete;
    VirevidModelLoadDiagnostics& operator=(const VirevidModelLoadDiagnostics&) = delete;

    // The one instance, made on first use.
    static VirevidModelLoadDiagnostics& shared();

    std::optional<Entry> latest() const;
    void setLatest(Entry entry);

    // "not_attempted_this_launch"; "ok model=… format=… scope=…"; or
    // "failed reason=<raw> model=… format=… scope=…", each followed by the
    // probe's summary when there is one.
    QString summaryLine() const;
    static QString summaryLine(const std::optional<Entry>& entry);

    // "own" inside the Models folder, "appstore" inside the earlier
    // edition's, "other" anywhere else.
    static QString scope(const QString& modelPath, const QString& modelsFolder,
                         const std::optional<QString>& legacyModelsFolder = std::nullopt);
    // Whether `path` lies below `folder` (with or without its final "/"); a
    // sibling whose name merely starts with the folder's is not inside.
    static bool pathIsInsideDirectory(const QString& path, const QString& folder);

private:
    mutable std::mutex m_lock;
    std::optional<Entry> m_latest;
};
