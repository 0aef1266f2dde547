#pragma once

#include <QString>

// What a default-input recording tells its owner, recording control, which
// is not built yet: until then callers pass the null delegate.
class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    // The recording ended: by a stop (successfully unless its file failed),
    // or by itself when its input went away (not successfully).
    virtual void audioRecorderDidFinishRecording(bool successfully) = 0;
    // Writing the file failed; the recording takes no more audio.
    virtual void audioRecorderEncodeErrorDidOccur(const QString& detail) = 0;
};

class NullAudioRecorderDelegate final : public AudioRecorderDelegate {
public:
    void audioRecorderDidFinishRecording(bool) override {}
    void audioRecorderEncodeErrorDidOccur(const QString&) override {}
};
