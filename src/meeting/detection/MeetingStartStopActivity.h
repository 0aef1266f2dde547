#pragma once

#include <QObject>

// The meeting starts and stops in flight, for the entries that hide or
// disable themselves while the coordinator is busy. inFlightChanged fires
// only when "any start or stop in flight" changes. GUI thread.
class MeetingStartStopActivity final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool inFlight READ inFlight NOTIFY inFlightChanged)

public:
    using QObject::QObject;

    int starts() const { return m_starts; }
    int stops() const { return m_stops; }
    bool inFlight() const { return m_inFlight; }

    void beginStart();
    void endStart();
    void beginStop();
    void endStop();

Q_SIGNALS:
    void inFlightChanged(bool inFlight);

private:
    void publish();

    int m_starts = 0;
    int m_stops = 0;
    bool m_inFlight = false;
};
