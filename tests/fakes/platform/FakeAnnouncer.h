#pragma once

#include "platform/accessibility/Announcer.h"

#include <QList>
#include <QString>

#include <ostream>

// Records what was posted; the screen reader runs while `running` says so.
class FakeAnnouncer final : public Announcer {
public:
    struct Posted {
        QString text;
        AnnouncementPriority priority;
        bool operator==(const Posted&) const = default;
        friend void PrintTo(const Posted& p, std::ostream* os) {
            *os << '(' << '"' << p.text.toStdString() << "\", " << static_cast<int>(p.priority) << ')';
        }
    };

    bool isScreenReaderRunning() const override {
        ++runningQueries;
        return running;
    }
    void post(const QString& text, AnnouncementPriority priority) override { posted.append({text, priority}); }

    // Starts or stops the reader and tells the observers, as a real one would.
    void setRunning(bool value) {
        if (running == value)
            return;
        running = value;
        notifyScreenReaderChanged(value);
    }

    bool running = true;
    mutable int runningQueries = 0;
    QList<Posted> posted;
};
