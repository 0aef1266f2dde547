#pragma once

#include "core/Error.h"
#include "meeting/capture/MeetingCaptureManager.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class AudioFileWriters;
class FileOps;
class MediaDecoder;

// The mixer's own failures; domain "MeetingAudioMixer", code the kind's value.
class MeetingAudioMixerError final : public Error {
public:
    enum class Kind {
        // Neither track holds audio, so there is nothing to encode.
        exportSessionUnavailable = 1,
        // Not a finite number of seconds, or one no track could be shifted by.
        invalidMicrophoneOffset = 3,
    };

    explicit MeetingAudioMixerError(Kind kind);
    Kind kind() const noexcept { return m_kind; }
    QString errorDomain() const override;
    qint64 domainCode() const override { return static_cast<qint64>(m_kind); }

private:
    Kind m_kind;
};

// Mixes a finished meeting's "system.m4a" and microphone track into
// "combined.m4a": the microphone converted to the system track's rate, laid
// on every channel at its offset and summed, then encoded as AAC. The file
// is written beside the target under another name, synced and renamed into
// place, so a "combined.m4a" that exists is always whole. Called on the GUI
// thread; decoding and encoding run on Qt's thread pool.
class MeetingTrackMixer final : public MeetingAudioMixer {
public:
    MeetingTrackMixer(MediaDecoder& media, AudioFileWriters& writers, FileOps& files);
    ~MeetingTrackMixer() override;

    // Never fails: a mix that cannot be made is logged and leaves no file.
    // A second call for a folder whose mix is still running returns at once.
    QCoro::Task<> mixTracks(const QString& sessionFolder, double microphoneOffsetSeconds) override;
    // The same over the two track files given, for a session whose system
    // side is not "system.m4a" (a recovered meeting plays its crash-safe
    // copy). Nothing is made when either file or the folder's "combined.m4a"
    // is there already.
    QCoro::Task<> mixSessionTracks(QString sessionFolder, QString systemPath, QString microphonePath,
                                   double microphoneOffsetSeconds);

    // The mix itself; an existing `output` is replaced only by a whole new
    // one. Throws MediaError, AudioFileWriteError, DurableWriteError or
    // MeetingAudioMixerError, and then leaves no file of its own behind.
    QCoro::Task<> mix(QString systemPath, QString microphonePath, QString outputPath,
                      double microphoneOffsetSeconds);

    // Where the mix for `outputPath` is written before it is renamed into
    // place: "combined.partial.m4a" for "combined.m4a".
    static QString temporaryPathFor(const QString& outputPath);

private:
    struct Shared;

    MediaDecoder& m_media;
    AudioFileWriters& m_writers;
    FileOps& m_files;
    // Kept by every running job, so a mix in flight never reaches a freed guard.
    std::shared_ptr<Shared> m_shared;
};
