/*
 * Gives QML a read-only face on the hint: texts come out through constant properties and button
 * presses go back in through two invokable methods.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The Screen Recording permission hint's texts and its two actions. GUI
// thread.
class ScreenRecordingPermissionHintViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the permission hint window")
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString openSettingsLabel READ openSettingsLabel CONSTANT)
    Q_PROPERTY(QString dismissLabel READ dismissLabel CONSTANT)

public:
    ScreenRecordingPermissionHintViewModel(std::function<void()> onOpenSettings, std::function<void()> onDismiss,
                                           QObject* parent = nullptr);

    QString message() const;
    QString openSettingsLabel() const;
    QString dismissLabel() const;

    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void dismiss();

private:
    // Either callback may be empty; its method tests for that before calling, so a view model
    // without handlers is valid.
    std::function<void()> m_onOpenSettings;
    std::function<void()> m_onDismiss;
};
