#pragma once

// The microphone side's accuracy: a human reader (the PocketSphinx
// package's own test recordings, with their transcript) joined with pauses
// and recorded as a meeting records its microphone: played at 44.1 kHz in
// stereo, the way a headset delivers it, and turned into the track's 16 kHz
// mono floats by the capture's own converter. The system side is silent.
// The benchmark runs that "mic.wav" through the meeting's own paths and
// through the file run of the same engine and the library's own program,
// and compares their word error rates against the transcript.

#include "BenchSmoke.h"
#include "HumanReaderRecordings.h"
#include "MeetingTwoTrackRecording.h"

#include "meeting/capture/SystemAudioSampleNormalizer.h"
#include "support/FloatWavFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace meeting_bench {

struct HumanReaderMeeting {
    TwoTrackRecording recording;
    // "mic.wav" in 16 bits, as the library's program reads it.
    QString microphone16BitPath;
    // The words the reader says, in order.
    QStringList words;
    int passes = 0;
};

// The words of a text as they are compared: lower case, no punctuation.
inline QStringList comparedWords(const QString& text) {
    static const QRegularExpression nonWord(QStringLiteral("[^a-z' ]"));
    return text.toLower().replace(nonWord, QStringLiteral(" ")).split(u' ', Qt::SkipEmptyParts);
}

// Word-level edit distance over the reference's word count.
inline double wordErrorRate(const QStringList& reference, const QStringList& hypothesis) {
    std::vector<int> previous(std::size_t(hypothesis.size()) + 1);
    std::vector<int> current(std::size_t(hypothesis.size()) + 1);
    for (qsizetype j = 0; j <= hypothesis.size(); ++j)
        previous[std::size_t(j)] = int(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= hypothesis.size(); ++j) {
            const int substitution =
                previous[std::size_t(j - 1)] + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1);
            current[std::size_t(j)] =
                std::min({substitution, previous[std::size_t(j)] + 1, current[std::size_t(j - 1)] + 1});
        }
        std::swap(previous, current);
    }
    return reference.isEmpty() ? 0.0 : double(previous[std::size_t(hypothesis.size())]) / double(reference.size());
}

// A 16 kHz mono recording as the meeting's microphone track holds it: at
// 44.1 kHz in two channels, as a headset hands it over, through the
// capture's converter in 10-ms buffers; false when a step fails.
inline bool recordAsTheMicrophoneTrack(const QString& source, const QString& folder, const QString& track) {
    const QString device = QDir(folder).filePath(QStringLiteral("reader-44100-stereo.wav"));
    if (!runTool(QStringLiteral("sox"), {QStringLiteral("-D"), source, QStringLiteral("-r"), QStringLiteral("44100"),
                                        QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                        QStringLiteral("16"), device}))
        return false;
    WavSampleReader reader(device);
    if (!reader.isOpen())
        return false;
    SystemAudioSampleNormalizer normalizer;
    std::vector<float> samples;
    std::vector<float> block;
    constexpr int kFrames = 441;
    for (reader.read(block, 2 * kFrames); !block.empty(); reader.read(block, 2 * kFrames)) {
        const std::vector<float>& converted =
            normalizer.convert(block, std::int64_t(block.size() / 2), 2, 44'100.0);
        samples.insert(samples.end(), converted.begin(), converted.end());
    }
    return !samples.empty() && writeFloatWavFile(track, samples);
}

// The reader's sentences with 1.5 s between them, as often as it takes to
// last at least `seconds` (each pass at another level), recorded as a
// meeting's microphone; none when the recordings or sox are missing.
inline std::optional<HumanReaderMeeting> buildHumanReaderMeeting(const QString& folder, double seconds) {
    const bench::HumanReaderRecordings reader = bench::readHumanReaderRecordings();
    // A smoke run reads the first two sentences only: every path still runs,
    // on a third of the audio.
    const qsizetype kept = bench::sized(reader.clips.size(), std::min<qsizetype>(2, reader.clips.size()));
    const QStringList clips = reader.clips.first(kept);
    QStringList words;
    for (const QString& sentence : reader.sentences.first(kept))
        words.append(comparedWords(sentence));
    if (clips.isEmpty())
        return std::nullopt;
    const QDir dir(folder);
    const QString pause = dir.filePath(QStringLiteral("reader-pause.wav"));
    const QString pass = dir.filePath(QStringLiteral("reader-pass.wav"));
    if (!runTool(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(kRate),
                                        QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                        QStringLiteral("16"), pause, QStringLiteral("trim"), QStringLiteral("0"),
                                        QStringLiteral("1.5")}))
        return std::nullopt;
    QStringList inputs;
    for (const QString& clip : clips)
        inputs << clip << pause;
    if (!runTool(QStringLiteral("sox"), QStringList(inputs) << pass))
        return std::nullopt;
    const qint64 passSamples = samplesOfWav(pass);
    if (passSamples <= 0)
        return std::nullopt;

    HumanReaderMeeting meeting;
    meeting.passes = std::max(1, int(std::ceil(seconds * kRate / double(passSamples))));
    // A microphone's level differs from one meeting to the next: the passes
    // go at full, half and a quarter of the reader's own.
    QStringList passes;
    const QStringList gains{QStringLiteral("1"), QStringLiteral("0.5"), QStringLiteral("0.25")};
    for (int i = 0; i < meeting.passes; ++i) {
        const QString gain = gains[i % gains.size()];
        const QString quieter = dir.filePath(QStringLiteral("reader-pass-%1.wav").arg(gain));
        if (!QFile::exists(quieter) &&
            !runTool(QStringLiteral("sox"), {QStringLiteral("-D"), pass, quieter, QStringLiteral("vol"), gain}))
            return std::nullopt;
        passes << quieter;
        meeting.words += words;
    }
    const QString read = dir.filePath(QStringLiteral("reader.wav"));
    TwoTrackRecording& recording = meeting.recording;
    recording.microphonePath = dir.filePath(QStringLiteral("mic.wav"));
    recording.systemPath = dir.filePath(QStringLiteral("system-silent.wav"));
    meeting.microphone16BitPath = dir.filePath(QStringLiteral("mic-16bit.wav"));
    const bool made =
        (meeting.passes == 1 ? QFile::copy(pass, read) : runTool(QStringLiteral("sox"), QStringList(passes) << read)) &&
        recordAsTheMicrophoneTrack(read, folder, recording.microphonePath) &&
        runTool(QStringLiteral("sox"), {QStringLiteral("-D"), recording.microphonePath, QStringLiteral("-b"),
                                        QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer"),
                                        meeting.microphone16BitPath});
    recording.samples = made ? samplesOfWav(recording.microphonePath) : 0;
    if (recording.samples <= 0 ||
        !runTool(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(kRate),
                                        QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                        QStringLiteral("16"), recording.systemPath, QStringLiteral("trim"),
                                        QStringLiteral("0"), QString::number(recording.samples) + u's'}))
        return std::nullopt;
    recording.localTurns = int(clips.size()) * meeting.passes;
    return meeting;
}

// What the library's own program makes of a 16 kHz file.
inline std::optional<QString> referenceProgramText(const QString& wav) {
    QByteArray output;
    if (!runTool(QStringLiteral("pocketsphinx_continuous"), {QStringLiteral("-infile"), wav, QStringLiteral("-logfn"),
                                                             QStringLiteral("/dev/null")},
                 &output))
        return std::nullopt;
    return QString::fromUtf8(output);
}

} // namespace meeting_bench
