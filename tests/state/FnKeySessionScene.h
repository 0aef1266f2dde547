#pragma once

#include "RecordingScene.h"

#include "platform/keyboard/KeyboardEvents.h"
#include "voicetyping/FnKeyMonitor.h"
#include "voicetyping/ModifierTriggerKey.h"

#include <QCoreApplication>

#include <chrono>

// A state whose dictation controller hears the key monitor over the fake
// tap, as the program wires them; the trigger is Right Control unless a
// test chooses Fn. Time moves only with `advance`.
class FnKeySessionScene : public RecordingScene {
protected:
    static constexpr quint16 kRightControlCode = 62;
    static constexpr quint16 kFnCode = 63;

    void SetUp() override {
        makeState();
        hearTheKey();
    }

    // The state's controller hears the monitor, as at the program's start.
    void hearTheKey() {
        state->voiceTyping().installFnKeyHandlers();
        harness.keyMonitor.start();
        settle();
        log.clear();
    }
    // A state over `made` with the system speech backend in English.
    void useSystemSpeechState(std::unique_ptr<VirevidState> made) {
        setUpState(std::move(made));
        state->setActiveBackend(QStringLiteral("appleSpeechTranscriber"));
        state->setSelectedLanguageCode(QStringLiteral("en"));
        hearTheKey();
    }

    void useFnTrigger() {
        harness.keyMonitor.setTriggerKey(ModifierTriggerKey::fn);
        // The monitor restarts on the new key a moment later.
        advance(0.2);
        log.clear();
    }

    static KeyTapEvent flagsEvent(quint16 keyCode, quint64 flags) {
        KeyTapEvent event;
        event.type = KeyTapEvent::Type::flagsChanged;
        event.keyCode = keyCode;
        event.flags = flags;
        return event;
    }

    void pressTrigger() {
        if (harness.keyMonitor.triggerKey() == ModifierTriggerKey::fn)
            harness.keyTap.send(flagsEvent(kFnCode, KeyEventFlags::secondaryFn));
        else
            harness.keyTap.send(flagsEvent(kRightControlCode, KeyEventFlags::control));
        settle();
    }
    void releaseTrigger() {
        harness.keyTap.send(flagsEvent(harness.keyMonitor.triggerKey() == ModifierTriggerKey::fn ? kFnCode
                                                                                                 : kRightControlCode,
                                       0));
        settle();
    }
    // A letter typed while Fn is held: a chord within the grace.
    void typeLetterWithFn() {
        KeyTapEvent event = flagsEvent(0, KeyEventFlags::secondaryFn);
        event.type = KeyTapEvent::Type::keyDown;
        harness.keyTap.send(event);
        settle();
    }

    // Moves the fake clock in small steps, so that every timer and the
    // work it resumes runs at its own time.
    void advance(double seconds) {
        const auto steps = static_cast<int>(seconds * 100 + 0.5);
        for (int step = 0; step < steps; ++step) {
            harness.clock.advance(std::chrono::milliseconds(10));
            settle();
        }
    }

    int recordingCalls(const QString& call) const { return harness.recording.calls().count(call); }
    bool fnSessionOpen() const { return state->voiceTyping().fnSessionID.has_value(); }
};
