#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Clock;
class Pasteboard;
class SettingsStore;

// What the live panel's lists use of the program: the user defaults (the
// switch that turns live echo suppression off, read at every redraw), the
// clipboard their copy writes, and the monotonic clock that times the short
// window after the list's own scroll. Built by the composition root and
// handed down to the lists; all three must outlive it. GUI thread.
class MeetingLiveListServices final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")

public:
    MeetingLiveListServices(const SettingsStore& defaults, Pasteboard& pasteboard, const Clock& clock,
                            QObject* parent = nullptr);

    const SettingsStore& defaults() const { return m_defaults; }
    Pasteboard& pasteboard() const { return m_pasteboard; }
    const Clock& clock() const { return m_clock; }

private:
    const SettingsStore& m_defaults;
    Pasteboard& m_pasteboard;
    const Clock& m_clock;
};
