#pragma once

#include <QFile>
#include "support/HangBound.h"
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// Speech made at test time with espeak-ng, converted with sox or ffmpeg.
namespace SpeechFixtures {

inline const QString kSentence = QStringLiteral(
    "The quick brown fox jumps over the lazy dog. Today the weather is nice and we walk to the park.");

// Long enough for several utterances, with pauses of every length between.
inline const QString kParagraph = QStringLiteral(
    "Please send the report to the team before the meeting on Monday. She bought three apples, two oranges and "
    "a loaf of bread at the market. The train to the city leaves every hour from the second platform. We need "
    "to finish the project by the end of next week. He opened the window because the room was too warm.");

// Runs a tool; false when it is missing or fails.
inline bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(kHangBoundMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// 16 kHz mono 16-bit WAV of the text with `padSeconds` of silence on both
// sides (the recogniser needs a little to settle).
// espeak-ng's own WAV of `text` at `path`. espeak-ng writes nothing, and
// says nothing, to a path of more than about 200 characters, which a test's
// private home deep in a build tree can give: it speaks into a short
// temporary path, and the file is copied into place.
inline bool espeakWav(const QString& path, const QString& text, const QStringList& options = {}) {
    const QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    const QString raw = scratch.filePath(QStringLiteral("speech.wav"));
    if (!run(QStringLiteral("espeak-ng"), options + QStringList{QStringLiteral("-w"), raw, text}) ||
        !QFile::exists(raw))
        return false;
    QFile::remove(path);
    return QFile::copy(raw, path);
}

inline bool makeSpeechWav(const QString& path, const QString& text, double padSeconds = 0.5) {
    const QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    const QString raw = scratch.filePath(QStringLiteral("speech.espeak.wav"));
    return espeakWav(raw, text, {QStringLiteral("-s"), QStringLiteral("150")}) &&
           run(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                       QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), path,
                                       QStringLiteral("pad"), QString::number(padSeconds),
                                       QString::number(padSeconds)});
}

inline bool makeSilenceWav(const QString& path, double seconds) {
    return run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                       QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), path,
                                       QStringLiteral("trim"), QStringLiteral("0"), QString::number(seconds)});
}

inline bool makeStereoMp3(const QString& wav, const QString& mp3) {
    return run(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                          QStringLiteral("-y"), QStringLiteral("-i"), wav, QStringLiteral("-ar"),
                                          QStringLiteral("44100"), QStringLiteral("-ac"), QStringLiteral("2"),
                                          QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), mp3});
}

// The samples of a 16-bit mono WAV file as floats (header skipped by its
// "data" chunk).
inline std::vector<float> wavSamples(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data");
    if (data < 0)
        return {};
    std::vector<float> samples;
    for (qsizetype at = data + 8; at + 1 < bytes.size(); at += 2) {
        const qint16 value = qint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
        samples.push_back(float(value) / 32768.0f);
    }
    return samples;
}

inline double wavSeconds(const QString& path) {
    return double(wavSamples(path).size()) / 16'000.0;
}

} // namespace SpeechFixtures

// The fixture tools are part of the test set-up: in CI their absence fails,
// elsewhere it skips visibly.
#define REQUIRE_SPEECH_FIXTURE(made)                                                                   \
    do {                                                                                               \
        if (!(made)) {                                                                                 \
            if (std::getenv("CI"))                                                                     \
                FAIL() << "espeak-ng, sox or ffmpeg could not make the speech fixture";                \
            GTEST_SKIP() << "espeak-ng, sox or ffmpeg is missing: no speech fixture";                  \
        }                                                                                              \
    } while (false)
