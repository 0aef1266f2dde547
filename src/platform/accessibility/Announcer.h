#pragma once

#include <QList>
#include <QString>

#include <functional>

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

    // Called with the new answer of isScreenReaderRunning() whenever a reader
    // starts or stops; the id removes the observer again. An implementation
    // that cannot tell never calls.
    using ScreenReaderObserver = std::function<void(bool running)>;
    int addScreenReaderObserver(ScreenReaderObserver observer) {
        m_observers.append({++m_lastObserverId, std::move(observer)});
        return m_lastObserverId;
    }
    void removeScreenReaderObserver(int id) {
        m_observers.removeIf([id](const Observer& o) { return o.id == id; });
    }

protected:
    void notifyScreenReaderChanged(bool running) {
        // A copy: an observer may remove itself or another while it is told.
        const QList<Observer> observers = m_observers;
        for (const Observer& o : observers)
            if (o.notify)
                o.notify(running);
    }

private:
    struct Observer {
        int id = 0;
        ScreenReaderObserver notify;
    };
    QList<Observer> m_observers;
    int m_lastObserverId = 0;
};
