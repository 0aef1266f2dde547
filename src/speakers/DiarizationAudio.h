#pragma once

#include "audio/normalize/MappedNormalizedAudioSource.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/Error.h"
#include "speakers/engine/SpeakerDetectionInputs.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class MediaDecoder;
class NormalizedAudioSource;

// A note's audio as the speaker model reads it: 16 kHz mono float samples
// backed by a file on disk, a text saying how they were obtained (for the
// run's log line), and the action that removes that file. `release` may be
// called from any thread; the run calls it once, when it is done.
struct DiarizationAudio {
    std::shared_ptr<const SpeakerDetectionSampleSource> source;
    QString origin;
    std::function<void()> release;
};

// The program's own route: the normalised 16 kHz mono copy, memory-mapped.
// An immutable value over a read-only mapping; concurrent reads are safe.
struct DecodedAudioSampleSource final : SpeakerDetectionSampleSource {
    DecodedAudioSampleSource(NormalizedAudioSourceReceipt receipt, MappedNormalizedAudioSource audio)
        : receipt(std::move(receipt)), audio(std::move(audio)) {}

    qint64 sampleCount() const override { return audio.sampleCount(); }
    // Copies min(count, sampleCount − start) samples from `start` (a negative
    // start reads from sample 0) to destination[0, …); copies nothing for a
    // count below 1 or a start at or past the end.
    void copySamples(qint64 start, qint64 count, float* destination) const override;

    NormalizedAudioSourceReceipt receipt;
    MappedNormalizedAudioSource audio;
};

// Turns a note's audio file into DiarizationAudio. Both routes write the
// normaliser's 0600 file in its private folder, so neither holds the whole
// recording in memory: several channels are mixed by the normaliser (the
// program's decoder), a mono file goes through the same FFmpeg normaliser as
// the plain mono reader. Its coroutines may be awaited from any thread with
// an event loop; the blocking work runs on the thread pool.
class DiarizationAudioMaterializer {
public:
    static constexpr int kTargetSampleRate = 16'000;
    // The name the origin texts give the mono reader.
    static constexpr auto kMonoReaderName = u"FFmpeg";

    DiarizationAudioMaterializer(MediaDecoder& media, NormalizedAudioSource& normalizer);

    QCoro::Task<DiarizationAudio> materializeAudio(QString audioFilePath, int targetSampleRate);
    QCoro::Task<std::shared_ptr<const DecodedAudioSampleSource>> makeDecodedAudioSource(QString audioFilePath);
    // The mono reader: a disk-backed mono source at the asked rate. At 16 kHz
    // it is the normaliser's file; at any other rate it holds the first
    // channel alone, the others dropped.
    QCoro::Task<std::shared_ptr<const DecodedAudioSampleSource>> makeDiskBackedAudioSource(QString audioFilePath,
                                                                                           int targetSampleRate);

    // Maps the normalised file of a receipt, accepted on its length alone
    // (sampleCount × 4 bytes). On any failure the file is removed (when it is
    // one of the normaliser's own) before the error is thrown:
    // NormalizedAudioSourceError invalidPayloadSize with the actual length, or
    // the read error.
    static std::shared_ptr<const DecodedAudioSampleSource> openDecodedAudioSource(
        const NormalizedAudioSourceReceipt& receipt);

private:
    MediaDecoder& m_media;
    NormalizedAudioSource& m_normalizer;
};

// Removes a normalised file quietly, but only one of the normaliser's own: a
// "normalized-…" file directly inside a folder named
// "Murmurscribe-NormalizedAudio-v1". Any other path is left alone.
void releaseNormalizedAudioFile(const QString& path);

// Runs the audio's release and logs it with the audio file's name.
void releaseDiarizationAudio(const DiarizationAudio& audio, const QString& audioFilePath);
