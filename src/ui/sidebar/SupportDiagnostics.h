#pragma once

#include <QString>

// What the sidebar's feedback button asks of the support and diagnostics
// builders: the device information block, the privacy confirmation before
// a diagnostics export and the privacy-safe report. Each takes the entry
// point that is written into the text, so that a report says where it came
// from. GUI thread only; the confirmation is modal.
class SupportDiagnostics {
public:
    virtual ~SupportDiagnostics() = default;
    // False while this build has no diagnostics: the two copies that need
    // them are then offered disabled.
    virtual bool isAvailable() const = 0;
    virtual QString buildSupportContext(const QString& entryPoint) = 0;
    // Asks with the given confirm button and "Cancel"; true when confirmed.
    virtual bool confirmDiagnosticsExport(const QString& confirmTitle) = 0;
    virtual QString buildPrivacySafeDiagnosticsReport(const QString& entryPoint) = 0;
};

// Until the diagnostics exist: nothing to copy and nothing confirmed.
class NullSupportDiagnostics final : public SupportDiagnostics {
public:
    bool isAvailable() const override { return false; }
    QString buildSupportContext(const QString&) override { return {}; }
    bool confirmDiagnosticsExport(const QString&) override { return false; }
    QString buildPrivacySafeDiagnosticsReport(const QString&) override { return {}; }
};
