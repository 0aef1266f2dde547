#pragma once

#include "core/Error.h"

#include <QCoro/QCoroTask>
#include <QString>

// Reads an audio file's duration three ways, cheapest first: the container's
// own duration, the decoded stream's frame count over its sample rate, and
// what a player reports. Each read throws AudioDurationReadError when the
// file cannot be read that way. Called on the GUI thread; an implementation
// does its file work elsewhere and resumes there.
class AudioDurationReader {
public:
    struct AudioFileLength {
        qint64 frameCount = 0;
        double sampleRate = 0;
    };

    virtual ~AudioDurationReader() = default;

    virtual QCoro::Task<double> containerDuration(QString path) = 0;
    virtual QCoro::Task<AudioFileLength> audioFileLength(QString path) = 0;
    virtual QCoro::Task<double> playerDuration(QString path) = 0;
};

class AudioDurationReadError final : public Error {
public:
    explicit AudioDurationReadError(QString logDetail);
};

// Until the media decoders exist every read fails.
class NullAudioDurationReader final : public AudioDurationReader {
public:
    QCoro::Task<double> containerDuration(QString path) override;
    QCoro::Task<AudioFileLength> audioFileLength(QString path) override;
    QCoro::Task<double> playerDuration(QString path) override;
};
