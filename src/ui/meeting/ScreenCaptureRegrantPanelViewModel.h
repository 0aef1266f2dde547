#pragma once

#include "meeting/coordinator/ScreenRecordingPermissionPanels.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The re-grant panel after a meeting recorded without system audio: grant
// the permission again or, in restart mode, quit and reopen so that a grant
// already made takes effect. Its buttons only run the coordinator's actions.
// GUI thread.
class ScreenCaptureRegrantPanelViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
    Q_PROPERTY(bool needsRestart READ needsRestart CONSTANT)
    Q_PROPERTY(QString windowTitle READ windowTitle CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString explanation READ explanation CONSTANT)
    Q_PROPERTY(QString primaryButtonTitle READ primaryButtonTitle CONSTANT)
    Q_PROPERTY(QString laterButtonTitle READ laterButtonTitle CONSTANT)

public:
    // The panel's words; the defaults are the localised texts. Tests give
    // longer ones, as a translation may.
    struct Texts {
        QString windowTitle;
        QString title;
        QString explanation;
        QString restartExplanation;
        QString regrantButton;
        QString restartButton;
        QString laterButton;
        static Texts localized();
    };

    ScreenCaptureRegrantPanelViewModel(bool needsRestart, const std::optional<QString>& headline,
                                       ScreenRecordingPermissionPanels::RegrantActions actions,
                                       const Texts& texts = Texts::localized(), QObject* parent = nullptr);

    bool needsRestart() const { return m_needsRestart; }
    QString windowTitle() const { return m_texts.windowTitle; }
    QString title() const;
    QString explanation() const;
    QString primaryButtonTitle() const;
    QString laterButtonTitle() const { return m_texts.laterButton; }

    // Grant again, or quit and reopen in restart mode.
    Q_INVOKABLE void primaryAction();
    Q_INVOKABLE void later();

private:
    bool m_needsRestart;
    std::optional<QString> m_headline;
    ScreenRecordingPermissionPanels::RegrantActions m_actions;
    Texts m_texts;
};
