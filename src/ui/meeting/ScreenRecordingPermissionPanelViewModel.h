#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

// The waiting panel of a meeting start that waits for the Screen Recording
// grant: why the grant is needed, a waiting line whose dots count 0 to 3
// every half second, and Cancel Recording. GUI thread.
class ScreenRecordingPermissionPanelViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
    Q_PROPERTY(QString windowTitle READ windowTitle CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString explanation READ explanation CONSTANT)
    Q_PROPERTY(QString cancelButtonTitle READ cancelButtonTitle CONSTANT)
    Q_PROPERTY(int dotCount READ dotCount NOTIFY waitingLineChanged)
    Q_PROPERTY(QString waitingLine READ waitingLine NOTIFY waitingLineChanged)

public:
    struct Texts {
        QString windowTitle;
        QString title;
        QString explanation;
        QString waiting;
        QString cancelButton;
        static Texts localized();
    };

    // The dots start at none with a timer of this panel's own.
    ScreenRecordingPermissionPanelViewModel(TimerSource& timers, std::function<void()> onCancel,
                                            const Texts& texts = Texts::localized(), QObject* parent = nullptr);
    ~ScreenRecordingPermissionPanelViewModel() override;

    QString windowTitle() const { return m_texts.windowTitle; }
    QString title() const { return m_texts.title; }
    QString explanation() const { return m_texts.explanation; }
    QString cancelButtonTitle() const { return m_texts.cancelButton; }
    int dotCount() const { return m_dotCount; }
    QString waitingLine() const;

    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void waitingLineChanged();

private:
    std::function<void()> m_onCancel;
    Texts m_texts;
    int m_dotCount = 0;
    std::unique_ptr<TimerSource::Timer> m_dots;
};
