#pragma once

#include "ui/sidebar/SupportDiagnostics.h"
#include "ui/sidebar/UpdateBadgeActions.h"

#include <QStringList>

// Diagnostics that answer with texts naming their entry point and a
// confirmation the test decides; `asked` lists the confirm buttons shown.
struct FakeSupportDiagnostics final : SupportDiagnostics {
    bool isAvailable() const override { return available; }
    QString buildSupportContext(const QString& entryPoint) override {
        return QStringLiteral("context support_entry=") + entryPoint;
    }
    // Answers at once, as a scripted alert does.
    void confirmDiagnosticsExport(const QString& confirmTitle, ConfirmAnswer onAnswer) override {
        asked.append(confirmTitle);
        onAnswer(confirms);
    }
    QString buildPrivacySafeDiagnosticsReport(const QString& entryPoint) override {
        return QStringLiteral("report support_entry=") + entryPoint;
    }

    bool available = true;
    bool confirms = true;
    QStringList asked;
};

// The update driver's two badge actions, recorded.
struct RecordingUpdateBadgeActions final : UpdateBadgeActions {
    void startUpdate() override { ++starts; }
    void installAndRestart(const QString& version) override { installs.append(version); }

    int starts = 0;
    QStringList installs;
};
