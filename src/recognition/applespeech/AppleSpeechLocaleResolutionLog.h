#pragma once

#include "recognition/applespeech/AppleSpeechLocaleResolution.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

class Clock;

// What the system speech backend resolved, reserved and evicted during this
// launch, for the diagnostics report. Shared between the capability service
// and the report; every access holds the lock, and nothing is called out
// while it is held.
class AppleSpeechLocaleResolutionLog {
public:
    // Event texts are stamped with the clock's wall time.
    explicit AppleSpeechLocaleResolutionLog(const Clock& clock);

    // The one instance of the process, created on first use.
    static AppleSpeechLocaleResolutionLog& shared();

    // "requested=<request> → resolved=<identifier> via=<kind>", replacing the
    // request's earlier text.
    void recordResolution(const QString& request, const QString& identifier, AppleSpeechLocaleResolutionKind kind);
    // "reserved_locales=<count>/<maximum> [<sorted identifiers>]".
    void recordReservations(const QStringList& reserved, int maximum);
    // Keeps the ten latest, each as "at=<ISO 8601 time> <text>".
    void recordEviction(const QString& text);
    // The reservation order, oldest first.
    void setLRU(const QStringList& order);

    // The lines of the diagnostics section.
    QStringList reportLines() const;

    QMap<QString, QString> entries() const;
    std::optional<QString> reservations() const;
    QStringList lru() const;
    QStringList evictions() const;

private:
    const Clock& m_clock;
    mutable QMutex m_lock;
    // Keyed by request, so the report lists them in ascending order.
    QMap<QString, QString> m_entries;
    std::optional<QString> m_reservations;
    QStringList m_lru;
    QStringList m_evictions;
};

// A list as the diagnostics print one: ["a", "b"]; an empty list is [].
QString appleSpeechListText(const QStringList& items);
