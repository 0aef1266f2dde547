#pragma once

#include "audio/capture/AudioRecorderDelegate.h"

#include <QStringList>

// Records what a default-input recording told its owner, as
// "finished(true|false)" and "encodeError(<detail>)".
class FakeAudioRecorderDelegate final : public AudioRecorderDelegate {
public:
    void audioRecorderDidFinishRecording(bool successfully) override {
        calls.append(successfully ? QStringLiteral("finished(true)") : QStringLiteral("finished(false)"));
    }
    void audioRecorderEncodeErrorDidOccur(const QString& detail) override {
        calls.append(QStringLiteral("encodeError(%1)").arg(detail));
    }

    QStringList calls;
};
