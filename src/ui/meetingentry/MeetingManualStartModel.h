#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class MeetingEntryContext;

// The manual meeting start of the meeting list's button and the sidebar's
// menu item: available on every system with meeting recording once
// attached, enabled while a start is possible; a click records the detected
// meeting, else an unnamed one. One for the process. GUI thread.
class MeetingManualStartModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY isAvailableChanged)
    Q_PROPERTY(bool canStart READ canStart NOTIFY canStartChanged)
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    // The context must outlive the model.
    explicit MeetingManualStartModel(MeetingEntryContext& context, QObject* parent = nullptr);

    bool isAvailable() const { return m_isAvailable; }
    bool canStart() const { return m_canStart; }
    static QString text();

    // Follows the context from now on; only the first call has an effect.
    // On a system without meeting recording nothing is ever available.
    void attach();
    // The click: starts when available and possible now, else only logs.
    Q_INVOKABLE void start();

Q_SIGNALS:
    void isAvailableChanged();
    void canStartChanged();

private:
    void refresh();

    MeetingEntryContext& m_context;
    bool m_isAvailable = false;
    bool m_canStart = false;
    bool m_isAttached = false;
};
