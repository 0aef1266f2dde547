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
    // Ends the live text preview of the session, or whatever preview runs
    // when no session is given, with the end reason.
    virtual void stopLivePreview(const std::optional<QUuid>& sessionID, const QString& endReason) = 0;

    // What recording control asks of a dictation's session:
    // installs the session's live-preview sample sink on the recorder, or
    // removes any sink without a session or without live text; true when a
    // sink is installed afterwards.
    virtual QCoro::Task<bool> attachVoiceTypingLivePreviewSink(std::optional<QUuid> sessionID) = 0;
};

class NullVoiceTypingControl : public VoiceTypingControl {
public:
    void startFnKeyMonitor() override { unavailable(u"FnKeyMonitor.start"); }
    void repairStaleAccessibilityGrantIfNeeded() override { unavailable(u"repairStaleGrantIfNeeded"); }
    void handleAppActivation() override {}
    // No preview can run before voice typing exists.
    void stopLivePreview(const std::optional<QUuid>&, const QString&) override {}
    // No session, capture or sink exists without voice typing.
    QCoro::Task<bool> attachVoiceTypingLivePreviewSink(std::optional<QUuid>) override { co_return false; }

protected:
    static void unavailable(QStringView step);
};
