#pragma once

#include "platform/accessibility/Announcer.h"

#include <memory>

class QObject;

// Announcements through Qt's accessibility layer, which on Linux is the
// AT-SPI bridge: a screen reader runs when Qt's accessibility is active, and
// an announcement is a hidden notification item that shows the text. GUI
// thread, after the QGuiApplication exists.
class AccessibleAnnouncer final : public Announcer {
public:
    AccessibleAnnouncer();
    ~AccessibleAnnouncer() override;
    AccessibleAnnouncer(const AccessibleAnnouncer&) = delete;
    AccessibleAnnouncer& operator=(const AccessibleAnnouncer&) = delete;

    bool isScreenReaderRunning() const override;
    void post(const QString& text, AnnouncementPriority priority) override;

private:
    class ActivationObserver;
    // Tells of a reader starting or stopping (Qt's accessibility turning on
    // or off).
    std::unique_ptr<ActivationObserver> m_activation;
    // The hidden item the announcements are posted on ("announcement"); it
    // belongs to no window.
    std::unique_ptr<QObject> m_item;
};
