#pragma once

#include <QString>

#include <functional>

// What the sidebar's feedback button asks of the support and diagnostics
// builders: the device information block, the privacy confirmation before
// a diagnostics export and the privacy-safe report. Each takes the entry
// point that is written into the text, so that a report says where it came
// from. GUI thread only. The confirmation is an alert that blocks nothing:
// its answer arrives later (at once from a scripted one), and a caller that
// may be gone by then guards itself.
class SupportDiagnostics {
public:
    virtual ~SupportDiagnostics() = default;
    // False while this build has no diagnostics: the two copies that need
    // them are then offered disabled.
    virtual bool isAvailable() const = 0;
    virtual QString buildSupportContext(const QString& entryPoint) = 0;
    // Asks with the given confirm button and "Cancel"; answers true only
    // when the confirm button ended the alert.
    using ConfirmAnswer = std::function<void(bool confirmed)>;
    virtual void confirmDiagnosticsExport(const QString& confirmTitle, ConfirmAnswer onAnswer) = 0;
    virtual QString buildPrivacySafeDiagnosticsReport(const QString& entryPoint) = 0;
};

// Until the diagnostics exist: nothing to copy and nothing confirmed.
class NullSupportDiagnostics final : public SupportDiagnostics {
public:
    bool isAvailable() const override { return false; }
    QString buildSupportContext(const QString&) override { return {}; }
    void confirmDiagnosticsExport(const QString&, ConfirmAnswer onAnswer) override {
        if (onAnswer)
            onAnswer(false);
    }
    QString buildPrivacySafeDiagnosticsReport(const QString&) override { return {}; }
};
