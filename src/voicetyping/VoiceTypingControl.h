#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <memory>
#include <optional>

class Message;

// The trigger-key monitor and accessibility repair as start-up and activation
// call them. The voice-typing subsystem implements it.
class VoiceTypingControl {
public:
    virtual ~VoiceTypingControl() = default;
    virtual void startFnKeyMonitor() = 0;
    virtual void repairStaleAccessibilityGrantIfNeeded() = 0;
    virtual void handleAppActivation() = 0;

    // What recording control asks of a dictation's session: prepares the
    // system speech analyser's live stream before the microphone opens.
    virtual QCoro::Task<> startAppleSpeechLiveVoiceTyping(std::optional<QUuid> sessionID) = 0;
};

class NullVoiceTypingControl : public VoiceTypingControl {
public:
    void startFnKeyMonitor() override { unavailable(u"FnKeyMonitor.start"); }
    void repairStaleAccessibilityGrantIfNeeded() override { unavailable(u"repairStaleGrantIfNeeded"); }
    void handleAppActivation() override {}
    // No session or live stream exists without voice typing.
    QCoro::Task<> startAppleSpeechLiveVoiceTyping(std::optional<QUuid>) override { co_return; }

protected:
    static void unavailable(QStringView step);
};
