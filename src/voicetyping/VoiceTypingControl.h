#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

// The trigger-key monitor and accessibility repair as start-up and activation
// call them. The voice-typing subsystem implements it.
class VoiceTypingControl {
public:
    virtual ~VoiceTypingControl() = default;
    virtual void installFnKeyHandlers() = 0;
    virtual void startFnKeyMonitor() = 0;
    virtual void repairStaleAccessibilityGrantIfNeeded() = 0;
    virtual void handleAppActivation() = 0;
    // Ends the live text preview of the session, or whatever preview runs
    // when no session is given, with the end reason.
    virtual void stopLivePreview(const std::optional<QUuid>& sessionID, const QString& endReason) = 0;
};

class NullVoiceTypingControl final : public VoiceTypingControl {
public:
    void installFnKeyHandlers() override { unavailable(u"installFnKeyHandlers"); }
    void startFnKeyMonitor() override { unavailable(u"FnKeyMonitor.start"); }
    void repairStaleAccessibilityGrantIfNeeded() override { unavailable(u"repairStaleGrantIfNeeded"); }
    void handleAppActivation() override {}
    // No preview can run before voice typing exists.
    void stopLivePreview(const std::optional<QUuid>&, const QString&) override {}

private:
    static void unavailable(QStringView step);
};
