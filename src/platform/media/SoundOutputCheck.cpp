#include "platform/media/SoundOutputCheck.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSink>
#include <QMediaDevices>

bool prepareSoundOutput(QAudioOutput& output) {
    // Only the default that the engine lists now is tried: Qt 6.4's
    // PulseAudio sink waits for its stream to become ready even when it has
    // failed, so a start on a device that is gone would never return.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    // Any format the sound server converts from does.
    QAudioFormat format;
    format.setSampleRate(48'000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    QAudioSink check(device, format);
    if (!check.start())
        return false;
    check.stop();
    // The output keeps the default it was made with, which may be gone.
    if (output.device() != device)
        output.setDevice(device);
    return true;
}
