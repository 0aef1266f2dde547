#pragma once

// A two-sided meeting made when the benchmark runs: espeak-ng sentences in
// two voices, each synthesised once, joined by sox into turns, and the
// turns laid out one after the other on a remote (system) and a local
// (microphone) track of the same length. While one side speaks the other's
// track is silent, except that some remote turns reach the microphone a
// little later and much quieter, as a speaker heard in the room does.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <optional>
#include <vector>

namespace meeting_bench {

constexpr int kRate = 16'000;

struct TwoTrackRecording {
    QString systemPath;
    QString microphonePath;
    qint64 samples = 0;
    int remoteTurns = 0;
    int localTurns = 0;
    int echoedTurns = 0;
};

inline bool runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    const bool ok = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0;
    if (output)
        *output = process.readAllStandardOutput();
    return ok;
}

inline qint64 samplesOfWav(const QString& path) {
    QByteArray output;
    if (!runTool(QStringLiteral("soxi"), {QStringLiteral("-s"), path}, &output))
        return -1;
    return output.trimmed().toLongLong();
}

class TwoTrackMeetingBuilder {
public:
    explicit TwoTrackMeetingBuilder(const QString& folder) : m_dir(folder) {}

    // A meeting `seconds` long; none when espeak-ng or sox failed.
    std::optional<TwoTrackRecording> build(double seconds) {
        const QStringList remote{
            QStringLiteral("Thanks everyone for joining, let us start with the quarterly numbers."),
            QStringLiteral("Sales grew by eleven percent compared with the same period last year."),
            QStringLiteral("The new office in the north opened two weeks ahead of plan."),
            QStringLiteral("We still need a decision on the budget for the spring campaign."),
            QStringLiteral("Could you send me the draft of the report before Friday?"),
            QStringLiteral("The customer asked whether the delivery can move to next month."),
            QStringLiteral("I think we should hire two more people for the support team."),
            QStringLiteral("Let us meet again on Thursday at ten in the morning."),
            QStringLiteral("The server upgrade is planned for the weekend after next."),
            QStringLiteral("Please check the figures in the second table once more."),
        };
        const QStringList local{
            QStringLiteral("Good morning, I can hear you well."),
            QStringLiteral("That sounds good to me, I will prepare the slides today."),
            QStringLiteral("The budget should stay within what we agreed in March."),
            QStringLiteral("I will send the draft tomorrow afternoon."),
            QStringLiteral("We can move the delivery if the customer confirms by Monday."),
            QStringLiteral("Two more people would help, the queue is long every morning."),
            QStringLiteral("Thursday works for me, I will book the room."),
            QStringLiteral("The numbers in the second table come from the old export."),
        };
        std::vector<QString> remoteSentences;
        std::vector<QString> localSentences;
        for (int i = 0; i < remote.size(); ++i) {
            const QString file = path(QStringLiteral("remote-%1.wav").arg(i));
            if (!speak(remote[i], QStringLiteral("en-us"), QStringLiteral("165"), file))
                return std::nullopt;
            remoteSentences.push_back(file);
        }
        for (int i = 0; i < local.size(); ++i) {
            const QString file = path(QStringLiteral("local-%1.wav").arg(i));
            if (!speak(local[i], QStringLiteral("en+f3"), QStringLiteral("150"), file))
                return std::nullopt;
            localSentences.push_back(file);
        }

        // A few turns of each side, reused: what the engine hears is speech
        // of a meeting's pace, not one phrase over and over.
        constexpr int kTurnKinds = 5;
        std::vector<Turn> remoteTurns;
        std::vector<Turn> localTurns;
        for (int k = 0; k < kTurnKinds; ++k) {
            std::optional<Turn> r = makeTurn(QStringLiteral("remote-turn-%1").arg(k),
                                             pick(remoteSentences, k, 2 + k % 2), 0.6 + 0.15 * k, true);
            std::optional<Turn> l = makeTurn(QStringLiteral("local-turn-%1").arg(k),
                                             pick(localSentences, k, 1 + k % 2), 0.5 + 0.2 * k, false);
            if (!r || !l)
                return std::nullopt;
            remoteTurns.push_back(*r);
            localTurns.push_back(*l);
        }

        // The layout: remote and local turns in alternation, a fixed
        // pseudo-random choice of kinds; every third remote turn echoed.
        const qint64 target = qint64(seconds * kRate);
        QStringList systemPieces;
        QStringList microphonePieces;
        TwoTrackRecording recording;
        qint64 laid = 0;
        std::uint32_t seed = 0x2545F491u;
        const auto next = [&seed] {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            return seed;
        };
        while (laid < target) {
            const Turn& r = remoteTurns[next() % kTurnKinds];
            systemPieces << r.speech;
            const bool echoed = recording.remoteTurns % 3 == 2;
            microphonePieces << (echoed ? r.echo : r.silence);
            recording.echoedTurns += echoed ? 1 : 0;
            ++recording.remoteTurns;
            laid += r.samples;
            if (laid >= target)
                break;
            const Turn& l = localTurns[next() % kTurnKinds];
            systemPieces << l.silence;
            microphonePieces << l.speech;
            ++recording.localTurns;
            laid += l.samples;
        }
        recording.systemPath = path(QStringLiteral("system.wav"));
        recording.microphonePath = path(QStringLiteral("mic.wav"));
        if (!concatenate(systemPieces, recording.systemPath, target) ||
            !concatenate(microphonePieces, recording.microphonePath, target))
            return std::nullopt;
        recording.samples = target;
        if (samplesOfWav(recording.systemPath) != target || samplesOfWav(recording.microphonePath) != target)
            return std::nullopt;
        return recording;
    }

private:
    struct Turn {
        QString speech;
        QString silence;
        QString echo;
        qint64 samples = 0;
    };

    QString path(const QString& name) const { return m_dir.filePath(name); }

    static std::vector<QString> pick(const std::vector<QString>& sentences, int kind, int count) {
        std::vector<QString> chosen;
        for (int i = 0; i < count; ++i)
            chosen.push_back(sentences[std::size_t(kind * 2 + i) % sentences.size()]);
        return chosen;
    }

    // 16 kHz mono 16-bit, as the capture delivers (before its float
    // conversion).
    bool speak(const QString& text, const QString& voice, const QString& rate, const QString& file) {
        const QString raw = file + QStringLiteral(".raw.wav");
        const bool ok = runTool(QStringLiteral("espeak-ng"),
                                {QStringLiteral("-v"), voice, QStringLiteral("-s"), rate, QStringLiteral("-w"), raw, text}) &&
                        runTool(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QString::number(kRate),
                                                        QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                                        QStringLiteral("16"), file});
        QFile::remove(raw);
        return ok;
    }

    // The sentences with short pauses between them and `gapSeconds` of
    // quiet after; beside it silence of the same length and, for a remote
    // turn, its echo: 150 ms late and at an eighth of its level.
    std::optional<Turn> makeTurn(const QString& name, const std::vector<QString>& sentences, double gapSeconds,
                                 bool withEcho) {
        Turn turn;
        turn.speech = path(name + QStringLiteral(".wav"));
        QStringList arguments;
        for (const QString& sentence : sentences)
            arguments << sentence;
        arguments << turn.speech << QStringLiteral("pad") << QStringLiteral("0") << QString::number(gapSeconds);
        if (sentences.size() > 1) {
            // sox joins its inputs without a pause; a short one is put after
            // each sentence first.
            QStringList spaced;
            for (std::size_t i = 0; i < sentences.size(); ++i) {
                const QString padded = path(name + QStringLiteral("-s%1.wav").arg(i));
                if (!runTool(QStringLiteral("sox"), {sentences[i], padded, QStringLiteral("pad"), QStringLiteral("0"),
                                                      QStringLiteral("0.35")}))
                    return std::nullopt;
                spaced << padded;
            }
            arguments = spaced;
            arguments << turn.speech << QStringLiteral("pad") << QStringLiteral("0") << QString::number(gapSeconds);
        }
        if (!runTool(QStringLiteral("sox"), arguments))
            return std::nullopt;
        turn.samples = samplesOfWav(turn.speech);
        if (turn.samples <= 0)
            return std::nullopt;
        const QString length = QString::number(turn.samples) + QStringLiteral("s");
        turn.silence = path(name + QStringLiteral("-silence.wav"));
        if (!runTool(QStringLiteral("sox"), {turn.speech, turn.silence, QStringLiteral("vol"), QStringLiteral("0")}))
            return std::nullopt;
        if (withEcho) {
            turn.echo = path(name + QStringLiteral("-echo.wav"));
            if (!runTool(QStringLiteral("sox"), {turn.speech, turn.echo, QStringLiteral("vol"), QStringLiteral("0.125"),
                                                  QStringLiteral("pad"), QStringLiteral("0.15"), QStringLiteral("0"),
                                                  QStringLiteral("trim"), QStringLiteral("0"), length}))
                return std::nullopt;
        }
        return turn;
    }

    // The pieces one after another, cut or padded to `samples`. In parts:
    // sox holds every input open at once.
    bool concatenate(const QStringList& pieces, const QString& out, qint64 samples) {
        constexpr int kPerPart = 200;
        QStringList parts;
        for (qsizetype from = 0; from < pieces.size(); from += kPerPart) {
            const QString part = out + QStringLiteral(".part%1.wav").arg(parts.size());
            const QStringList inputs = pieces.mid(from, kPerPart);
            const bool made = inputs.size() == 1 ? QFile::copy(inputs.front(), part)
                                                 : runTool(QStringLiteral("sox"), QStringList(inputs) << part);
            if (!made)
                return false;
            parts << part;
        }
        const QString length = QString::number(samples) + QStringLiteral("s");
        QStringList arguments = parts;
        arguments << out << QStringLiteral("pad") << QStringLiteral("0") << length << QStringLiteral("trim")
                  << QStringLiteral("0") << length;
        const bool ok = runTool(QStringLiteral("sox"), arguments);
        for (const QString& part : parts)
            QFile::remove(part);
        return ok;
    }

    QDir m_dir;
};

// Reads a mono WAV file of 16-bit integers or 32-bit floats from its data
// chunk on, in pieces.
class WavSampleReader {
public:
    explicit WavSampleReader(const QString& path) : m_file(path) {
        if (!m_file.open(QIODevice::ReadOnly) || m_file.read(12).mid(8, 4) != "WAVE")
            return;
        while (!m_file.atEnd()) {
            const QByteArray header = m_file.read(8);
            if (header.size() < 8)
                return;
            const quint32 size = quint32(quint8(header[4])) | quint32(quint8(header[5])) << 8 |
                                 quint32(quint8(header[6])) << 16 | quint32(quint8(header[7])) << 24;
            if (header.startsWith("fmt ")) {
                const QByteArray format = m_file.read(size);
                // Tag 3 (or an extensible header naming it) with 32 bits: floats.
                m_floats = format.size() >= 16 && quint8(format[14]) == 32;
                m_file.seek(m_file.pos() + (size & 1));
                continue;
            }
            if (header.startsWith("data")) {
                m_ok = true;
                return;
            }
            m_file.seek(m_file.pos() + size + (size & 1));
        }
    }

    bool isOpen() const { return m_ok; }

    // Up to `count` samples as floats (16-bit ones as v / 32768); fewer at
    // the end.
    void read(std::vector<float>& into, std::size_t count) {
        const std::size_t width = m_floats ? 4 : 2;
        m_buffer.resize(qsizetype(count * width));
        const qint64 got = m_ok ? m_file.read(m_buffer.data(), qint64(m_buffer.size())) : 0;
        into.resize(std::size_t(std::max<qint64>(got, 0)) / width);
        if (m_floats) {
            std::memcpy(into.data(), m_buffer.constData(), into.size() * sizeof(float));
            return;
        }
        for (std::size_t i = 0; i < into.size(); ++i) {
            const auto value = std::int16_t(std::uint16_t(quint8(m_buffer[i * 2])) |
                                            std::uint16_t(quint8(m_buffer[i * 2 + 1])) << 8);
            into[i] = float(value) / 32768.0f;
        }
    }

private:
    QFile m_file;
    QByteArray m_buffer;
    bool m_ok = false;
    bool m_floats = false;
};

} // namespace meeting_bench
