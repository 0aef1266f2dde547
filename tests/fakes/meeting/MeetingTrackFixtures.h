#pragma once

// Real track files as a meeting capture leaves them, made once per test
// binary with ffmpeg and sox: an AAC system track, its PCM crash-safe copy
// (and a short one), a PCM microphone track, and the broken forms a killed or
// failing writer leaves (a truncated m4a, a wav with a bad header).

#include "meeting/store/MeetingTrackCaptureReceipt.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <stdexcept>

// The receipt of a whole track of a two-second session: every callback
// reached the writer, which finished its file.
inline MeetingTrackCaptureReceipt twoSecondCapturedTrack(bool requested = true) {
    MeetingTrackCaptureReceipt receipt = MeetingTrackCaptureReceipt::planned(std::nullopt);
    receipt.requested = requested;
    receipt.transport.firstCallbackOffsetSeconds = 0;
    receipt.transport.lastCallbackEndOffsetSeconds = 2;
    receipt.transport.sessionDurationAtCheckpointSeconds = 2;
    receipt.transport.callbackBufferCount = 200;
    receipt.transport.normalizedSampleCount = 32'000;
    receipt.transport.writerAcceptedBufferCount = 200;
    receipt.captureWriterState = MeetingTrackWriterState::finished;
    return receipt;
}

// Runs a tool found on the PATH; true when it exits with 0.
inline bool runTrackTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(QStandardPaths::findExecutable(program), arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class MeetingTrackFixtures {
public:
    static const MeetingTrackFixtures& shared() {
        static const MeetingTrackFixtures files;
        return files;
    }

    QString path(const QString& name) const { return m_dir.file(name); }

private:
    MeetingTrackFixtures() {
        using namespace Qt::Literals::StringLiterals;
        const auto sine = [this](const QString& name, const QString& seconds, const QString& frequency) {
            return runTrackTool(u"sox"_s, {u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s,
                                           m_dir.file(name), u"synth"_s, seconds, u"sine"_s, frequency});
        };
        const bool made =
            runTrackTool(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                       u"sine=frequency=440:sample_rate=16000:duration=2"_s, u"-c:a"_s, u"aac"_s,
                                       u"-f"_s, u"mp4"_s, m_dir.file(u"system.m4a"_s)}) &&
            sine(u"system-recovery.wav"_s, u"2"_s, u"440"_s) && sine(u"short-recovery.wav"_s, u"0.5"_s, u"440"_s) &&
            sine(u"mic.wav"_s, u"2"_s, u"220"_s);
        if (!made)
            throw std::runtime_error("cannot make the track fixtures");
        const QByteArray m4a = readFileBytes(m_dir.file(u"system.m4a"_s));
        writeFileBytes(m_dir.file(u"truncated.m4a"_s), m4a.left(m4a.size() / 2));
        QByteArray wav = readFileBytes(m_dir.file(u"mic.wav"_s));
        wav.replace(0, 12, QByteArray(12, '\xff'));
        writeFileBytes(m_dir.file(u"bad-header.wav"_s), wav);
    }

    TempDir m_dir;
};
