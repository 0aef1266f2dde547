#pragma once

#include <QList>
#include <QString>

#include <utility>

class Clock;

// The key/value trace of one paste insertion, printed as one line when it
// ends. Keys keep the position at which they were first set.
struct VoiceTypingPasteTrace {
    // Monotonic seconds when the insertion started.
    double startUptime = 0;
    QList<std::pair<QString, QString>> fields;

    // Replaces the value of a key already present in place, else appends.
    void set(const QString& key, const QString& value);
    // Milliseconds since the start on `clock`'s monotonic time, rounded to
    // the nearest (halves away from zero).
    qint64 elapsedMilliseconds(const Clock& clock) const;
    // "key=value" pairs joined by one blank.
    QString line() const;

    bool operator==(const VoiceTypingPasteTrace&) const = default;
};
