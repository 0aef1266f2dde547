#pragma once

#include "ui/hud/VoiceTypingMeterEngine.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Clock;

// The level meter's animation state, kept by the level model so that the
// animation carries on when the panel's content is built anew. The view asks
// it for each frame; the time comes from the clock given here, so that the
// frames follow a test's fake clock. GUI thread.
class VoiceTypingMeterModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("kept by the floating recorder's level model")
public:
    VoiceTypingMeterModel(const Clock& clock, bool reduceMotion, QObject* parent = nullptr);

    const VoiceTypingMeterEngine& engine() const { return m_engine; }

    // Wall-clock seconds, the time a frame is built for.
    Q_INVOKABLE double currentTime() const;
    // Steps the engine to `now` for this level (clamped into 0...1) and
    // returns what the bars draw. A new reduce-motion setting, or the end of
    // a transcription display, starts the engine afresh.
    Q_INVOKABLE VoiceTypingMeterFrame nextFrame(float level, bool processing, bool reduceMotion, double now);

private:
    const Clock& m_clock;
    VoiceTypingMeterEngine m_engine;
};
