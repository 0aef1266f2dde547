#pragma once

#include "core/Clock.h"
#include "core/OneShotTimers.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class Pasteboard;
class SupportDiagnostics;

// The sidebar's feedback button and the settings' support e-mail row: a
// click copies the support e-mail address,
// its menu also the device information or, once the user agrees, the
// privacy-safe diagnostics report. Each copy clears the clipboard, puts the
// text on it as plain text and shows a confirmation for 2 s; every copy
// schedules its own hide, so the earliest pending one ends the confirmation.
class SidebarFeedbackViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
    Q_PROPERTY(QString email READ email CONSTANT)
    Q_PROPERTY(bool showCopied READ showCopied NOTIFY copiedChanged)
    Q_PROPERTY(QString copiedLabel READ copiedLabel NOTIFY copiedChanged)
    Q_PROPERTY(QString feedbackText READ feedbackText CONSTANT)
    Q_PROPERTY(QString emailSupportText READ emailSupportText CONSTANT)
    Q_PROPERTY(QString copyEmailText READ copyEmailText CONSTANT)
    Q_PROPERTY(QString copyDeviceInfoText READ copyDeviceInfoText CONSTANT)
    Q_PROPERTY(QString copyDiagnosticsText READ copyDiagnosticsText CONSTANT)
    Q_PROPERTY(bool diagnosticsAvailable READ diagnosticsAvailable CONSTANT)
    Q_PROPERTY(QString diagnosticsUnavailableText READ diagnosticsUnavailableText CONSTANT)
public:
    static constexpr std::chrono::milliseconds kConfirmationDuration{2000};
    static constexpr QStringView kDeviceInfoEntryPoint = u"sidebar-feedback";
    static constexpr QStringView kSettingsDeviceInfoEntryPoint = u"settings-feedback";
    static constexpr QStringView kDiagnosticsEntryPoint = u"diagnostics-copy";

    struct Services {
        Pasteboard& pasteboard;
        SupportDiagnostics& diagnostics;
        TimerSource& timers;
        // The support address, a setting of the build.
        QString email;
        // Written into the device information, so support sees which entry
        // point it came from (kSettingsDeviceInfoEntryPoint from the settings).
        QString deviceInfoEntryPoint = kDeviceInfoEntryPoint.toString();
    };

    explicit SidebarFeedbackViewModel(Services services, QObject* parent = nullptr);
    ~SidebarFeedbackViewModel() override;

    QString email() const { return m_services.email; }
    bool showCopied() const { return m_showCopied; }
    QString copiedLabel() const { return m_copiedLabel; }
    QString feedbackText() const;
    QString emailSupportText() const;
    QString copyEmailText() const;
    QString copyDeviceInfoText() const;
    QString copyDiagnosticsText() const;
    bool diagnosticsAvailable() const;
    QString diagnosticsUnavailableText() const;

    Q_INVOKABLE void copyEmail();
    Q_INVOKABLE void copyDeviceInfo();
    // Asks first; a cancel copies nothing and shows nothing.
    Q_INVOKABLE void copyDiagnostics();

Q_SIGNALS:
    void copiedChanged();

private:
    void copy(const QString& text, const QString& confirmation);

    Services m_services;
    bool m_showCopied = false;
    QString m_copiedLabel;
    // The pending hides in the order they fire; the fired ones are dropped
    // at the next copy rather than from inside their own callback.
    OneShotTimers m_hides;
};
