#pragma once

#include "ui/sidebar/SupportDiagnostics.h"

#include <functional>

class DialogService;

// What the support buttons of the settings page and the sidebar reach: the
// support context, the privacy confirmation as an alert and the
// privacy-safe report. It keeps nothing between calls. GUI thread.
class ReportSupportDiagnostics final : public SupportDiagnostics {
public:
    struct Services {
        DialogService& dialogs;
        std::function<QString(const QString& entryPoint)> supportContext;
        std::function<QString(const QString& entryPoint)> report;
    };

    explicit ReportSupportDiagnostics(Services services);

    bool isAvailable() const override { return true; }
    QString buildSupportContext(const QString& entryPoint) override;
    // An informational alert: the export's title, what the report holds and
    // leaves out, then the confirm button and Cancel. Dismissing it cancels.
    void confirmDiagnosticsExport(const QString& confirmTitle, ConfirmAnswer onAnswer) override;
    QString buildPrivacySafeDiagnosticsReport(const QString& entryPoint) override;

private:
    Services m_services;
};
