// Decoding and normalising one hour of 48 kHz stereo audio, against ffmpeg's
// own command for the same conversion on the same file in the same run:
// "ffmpeg -ac 1 -ar 16000 -f f32le". The goal, for the normalised copy and for
// the decode into memory, is at most 1.2 times ffmpeg's time, as for a
// video's samples; the exit status says whether both met it.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "audio/decode/AudioFileDecoder.h"
#include "audio/normalize/MappedNormalizedAudioSource.h"
#include "audio/normalize/NormalizedAudioSource.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"
#include "platform/volume/StatvfsVolumeCapacity.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10'000) || !process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

double secondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString source = dir.filePath(u"hour-48k-stereo.wav"_s);
    const QString seconds = QString::number(bench::sized(3600, 10));
    // Two tones and noise, so that neither side can take a shortcut on silence.
    if (!run(u"sox"_s, {u"-n"_s, u"-r"_s, u"48000"_s, u"-c"_s, u"2"_s, u"-b"_s, u"16"_s, source, u"synth"_s,
                        seconds, u"sine"_s, u"300"_s, u"pinknoise"_s, u"vol"_s, u"0.4"_s}))
        return 1;

    const QString reference = dir.filePath(u"ffmpeg.f32"_s);
    const auto ffmpeg = [&] {
        return secondsOf([&] {
            run(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-y"_s, u"-i"_s, source, u"-ac"_s, u"1"_s, u"-ar"_s, u"16000"_s,
                              u"-f"_s, u"f32le"_s, reference});
        });
    };
    const double ffmpegBefore = ffmpeg();

    PrivateTemporaryFolders folders(LinuxFileOps::shared(), dir.filePath(u"private"_s));
    NormalizedAudioSource normalizer(FfmpegMediaDecoder::shared(), LinuxFileOps::shared(), folders,
                                     StatvfsVolumeCapacity::shared(), SystemClock::shared());
    NormalizedAudioSourceReceipt receipt;
    const double normalizeSeconds =
        secondsOf([&] { receipt = normalizer.prepareBlocking(source, QUuid::createUuid()); });
    removeFileQuietly(receipt.url.toLocalFile());

    AudioFileDecoder decoder(FfmpegMediaDecoder::shared(), LinuxFileOps::shared());
    size_t decodedSamples = 0;
    const double decodeSeconds = secondsOf([&] { decodedSamples = decoder.decodeAudioFile(source).size(); });

    // ffmpeg's better run of two, one on each side of ours, so that neither
    // side is favoured by the page cache.
    const double ffmpegSeconds = std::min(ffmpegBefore, ffmpeg());
    std::printf("source: %s s, 48 kHz, stereo, 16-bit WAV\n", qPrintable(seconds));
    std::printf("ffmpeg -ac 1 -ar 16000 -f f32le (better of two runs): %.2f s\n", ffmpegSeconds);
    std::printf("normalised copy (%s, %lld samples, fsynced): %.2f s, ratio to ffmpeg %.2f\n",
                qPrintable(normalizedAudioDecoderRawText(receipt.decoder)), static_cast<long long>(receipt.sampleCount),
                normalizeSeconds, normalizeSeconds / ffmpegSeconds);
    std::printf("decode into memory (%zu samples): %.2f s, ratio to ffmpeg %.2f\n", decodedSamples, decodeSeconds,
                decodeSeconds / ffmpegSeconds);
    const bool copyMet = bench::reportGoal({"normalised copy / ffmpeg's", 1.2, "x"}, normalizeSeconds / ffmpegSeconds);
    const bool decodeMet =
        bench::reportGoal({"decode into memory / ffmpeg's", 1.2, "x"}, decodeSeconds / ffmpegSeconds);
    return bench::timedGoalHolds(copyMet && decodeMet) ? 0 : 1;
}
