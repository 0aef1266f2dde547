#pragma once

#include "library/record/SpeakerTurn.h"
#include "platform/speech/SpeechFixtures.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

// A dialogue of two espeak-ng voices taking turns, made at test time, with
// the times at which each voice speaks known from how it was put together.
namespace SpeakerDialogue {

inline constexpr int kRate = 16'000;

struct Utterance {
    QString voice;
    QString speakerId;
    // The quiet tone laid under this voice when the dialogue has tones.
    double toneHertz = 0;
    QString text;
};

// Voice 1 over 300 Hz and voice 2 over 1500 Hz: the toy speaker model hears
// 300 Hz as its slot 0 ("S1") and 1500 Hz as its slot 1 ("S2").
inline const QList<Utterance> kUtterances{
    {QStringLiteral("en+m3"), QStringLiteral("S1"), 300,
     QStringLiteral("Good morning. The report for the project is finished and I will send it to the team today.")},
    {QStringLiteral("en+f3"), QStringLiteral("S2"), 1500,
     QStringLiteral("Thank you. Please put the numbers for the second quarter at the top of the first page.")},
    {QStringLiteral("en+m3"), QStringLiteral("S1"), 300,
     QStringLiteral("I can do that before lunch. Do you want the charts in colour or in black and white?")},
    {QStringLiteral("en+f3"), QStringLiteral("S2"), 1500,
     QStringLiteral("Colour would be better. We will show it on the large screen in the meeting room.")},
};

// Seconds of silence before the first voice, between two voices, and after
// the last one.
inline constexpr double kLeadSeconds = 0.6;
inline constexpr double kGapSeconds = 1.2;
inline constexpr double kTailSeconds = 0.6;
// Quiet beside the voice, which peaks near 0.5 and above, yet over the 0.1
// from which the toy speaker model calls a tone's slot active.
inline constexpr double kToneAmplitude = 0.15;

// When one voice speaks, in seconds from the start of the dialogue.
struct Stretch {
    QString speakerId;
    double start = 0;
    double end = 0;
};

struct Dialogue {
    QString path; // 16 kHz mono 16-bit WAV
    double seconds = 0;
    QList<Stretch> stretches;

    // The voice changes: the middles of the pauses between two voices.
    QList<double> changes() const {
        QList<double> times;
        for (qsizetype i = 1; i < stretches.size(); ++i)
            times.append((stretches[i - 1].end + stretches[i].start) / 2);
        return times;
    }

    // One turn per stretch, each from the change before it to the change
    // after it, the first from 0 and the last to the end.
    QList<SpeakerTurn> turnsAtVoiceChanges() const {
        const QList<double> at = changes();
        QList<SpeakerTurn> turns;
        for (qsizetype i = 0; i < stretches.size(); ++i)
            turns.append(SpeakerTurn{QUuid::createUuid(), stretches[i].speakerId, i == 0 ? 0.0 : at[i - 1],
                                     i + 1 == stretches.size() ? seconds : at[i]});
        return turns;
    }
};

inline bool writeMonoWav(const QString& path, const std::vector<float>& samples) {
    QByteArray data;
    data.reserve(qsizetype(samples.size()) * 2);
    for (const float sample : samples) {
        const qint16 value = qint16(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        char bytes[2];
        qToLittleEndian(value, bytes);
        data.append(bytes, 2);
    }
    QByteArray header;
    const auto put32 = [&header](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        header.append(bytes, 4);
    };
    const auto put16 = [&header](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        header.append(bytes, 2);
    };
    header.append("RIFF");
    put32(quint32(36 + data.size()));
    header.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    header.append("data");
    put32(quint32(data.size()));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(header) == header.size() &&
           file.write(data) == data.size();
}

// Each voice spoken by espeak-ng and brought to 16 kHz mono by sox, cut to
// where it is audible, and laid out with the pauses above. With `tones`,
// each voice is mixed over its own quiet tone for exactly as long as it
// speaks, and the band of the other voice's tone is taken out of it, so
// that what a voice says never reads as the other voice's tone. False when
// a tool is missing or fails.
inline bool make(const QString& folder, bool tones, Dialogue& dialogue, double gapSeconds = kGapSeconds) {
    std::vector<float> mix(std::size_t(kLeadSeconds * kRate), 0.0f);
    dialogue = Dialogue{};
    for (qsizetype i = 0; i < kUtterances.size(); ++i) {
        const Utterance& utterance = kUtterances[i];
        const QString raw = QDir(folder).filePath(QStringLiteral("voice-%1.espeak.wav").arg(i));
        const QString part = QDir(folder).filePath(QStringLiteral("voice-%1.wav").arg(i));
        if (!SpeechFixtures::espeakWav(raw, utterance.text,
                                       {QStringLiteral("-v"), utterance.voice, QStringLiteral("-s"),
                                        QStringLiteral("150")}))
            return false;
        QStringList sox{raw, QStringLiteral("-r"), QString::number(kRate), QStringLiteral("-c"), QStringLiteral("1"),
                        QStringLiteral("-b"), QStringLiteral("16"), part};
        // A high edge above the low one makes sox's sinc a band-reject.
        if (tones)
            sox << QStringLiteral("sinc") << (utterance.toneHertz < 1000 ? QStringLiteral("1800-1200")
                                                                          : QStringLiteral("500-180"));
        if (!SpeechFixtures::run(QStringLiteral("sox"), sox))
            return false;
        const std::vector<float> voice = SpeechFixtures::wavSamples(part);
        const auto audible = [](float sample) { return std::abs(sample) > 0.02f; };
        const auto first = std::find_if(voice.begin(), voice.end(), audible);
        const auto last = std::find_if(voice.rbegin(), voice.rend(), audible);
        if (first == voice.end())
            return false;
        if (i > 0)
            mix.resize(mix.size() + std::size_t(gapSeconds * kRate), 0.0f);
        const std::size_t at = mix.size();
        mix.insert(mix.end(), first, last.base());
        const std::size_t end = mix.size();
        if (tones) {
            for (std::size_t n = at; n < end; ++n)
                mix[n] += float(kToneAmplitude *
                                std::sin(2 * std::numbers::pi * utterance.toneHertz * double(n - at) / kRate));
        }
        dialogue.stretches.append({utterance.speakerId, double(at) / kRate, double(end) / kRate});
    }
    mix.resize(mix.size() + std::size_t(kTailSeconds * kRate), 0.0f);
    dialogue.seconds = double(mix.size()) / kRate;
    dialogue.path =
        QDir(folder).filePath(tones ? QStringLiteral("dialogue-tones.wav") : QStringLiteral("dialogue.wav"));
    return writeMonoWav(dialogue.path, mix);
}

} // namespace SpeakerDialogue
