#pragma once

#include <QString>

// How urgently the screen reader should speak: medium for what arrives often
// or in streams, high for everything else. No other value is used.
enum class AnnouncementPriority { medium = 50, high = 90 };

// Spoken feedback from the screen reader for things that happen without a
// focus change. GUI thread.
class Announcer {
public:
    virtual ~Announcer() = default;
    // Asked afresh on every call: the user starts and stops the reader at will.
    virtual bool isScreenReaderRunning() const = 0;
    // Hands the text to the screen reader as it is given.
    virtual void post(const QString& text, AnnouncementPriority priority) = 0;
};
