#pragma once

#include <QStringView>

// The trigger-key monitor and accessibility repair as start-up and activation
// call them. The voice-typing subsystem implements it.
class VoiceTypingControl {
public:
    virtual ~VoiceTypingControl() = default;
    virtual void startFnKeyMonitor() = 0;
    virtual void repairStaleAccessibilityGrantIfNeeded() = 0;
    virtual void handleAppActivation() = 0;
};

class NullVoiceTypingControl : public VoiceTypingControl {
public:
    void startFnKeyMonitor() override { unavailable(u"FnKeyMonitor.start"); }
    void repairStaleAccessibilityGrantIfNeeded() override { unavailable(u"repairStaleGrantIfNeeded"); }
    void handleAppActivation() override {}

protected:
    static void unavailable(QStringView step);
};
