#pragma once

#include "audio/AudioFixtures.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/meeting/MeetingStoreOverFolder.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "support/RequiredTools.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <gtest/gtest.h>

// A meetings folder of the test's own under the real store, and the files an
// interrupted capture leaves in a session folder: a journal written as the
// coordinator writes it, and track files made by the real tools (AAC by
// ffmpeg, 16-bit and 32-bit float WAV by sox) that a test may cut short.
class InterruptedSessionFixture : public ::testing::Test {
protected:
    using Journal = MeetingSessionJournal;

    // 2026-12-29T09:00:00Z
    static QDateTime meetingStart() { return QDateTime::fromSecsSinceEpoch(1'798'534'800, QTimeZone::utc()); }

    MeetingTranscriptStorage::Services services() {
        MeetingTranscriptStorage::Services s = meetingStoreOverFolder(root.path(), ops, &generations);
        s.clock = &clock;
        return s;
    }

    // A session folder below a day folder, made by hand.
    QString sessionFolder(const QString& name) {
        const QString folder = root.file(QStringLiteral("2026-12-29/") + name);
        QDir().mkpath(folder);
        return folder;
    }

    // A session that was recording when it was cut off: "system.m4a" with its
    // crash-safe copy "system-recovery.wav", and "mic.wav".
    static Journal interruptedJournal(Journal::Lifecycle lifecycle = Journal::Lifecycle::recording,
                                      int version = 3) {
        Journal journal;
        journal.version = version;
        journal.sessionID = QUuid::createUuid();
        journal.messageID = QUuid::createUuid();
        journal.createdAt = meetingStart();
        journal.updatedAt = meetingStart();
        journal.appName = QStringLiteral("Zoom");
        journal.appVersion = QStringLiteral("0.1.0");
        journal.lifecycle = lifecycle;
        journal.systemTrack.role = Journal::TrackRole::system;
        journal.systemTrack.relativePath = QStringLiteral("system.m4a");
        journal.systemTrack.recoveryRelativePath = QStringLiteral("system-recovery.wav");
        journal.systemTrack.state = Journal::TrackState::writing;
        Journal::TrackRecord microphone;
        microphone.role = Journal::TrackRole::microphone;
        microphone.relativePath = QStringLiteral("mic.wav");
        microphone.state = Journal::TrackState::writing;
        journal.microphoneTrack = microphone;
        return journal;
    }

    void writeJournal(const Journal& journal, const QString& folder) {
        writeMeetingSessionJournal(journal, folder, ops);
    }
    Journal readJournal(const QString& folder) { return readMeetingSessionJournal(folder, ops); }

    // Track files of `seconds` of a 440 Hz tone at 16 kHz mono, by name:
    // ".m4a" AAC (finalised), "mic.wav" 32-bit float, other ".wav" 16-bit.
    static void makeTrack(const QString& path, double seconds) {
        const QString length = QString::number(seconds, 'f', 3);
        if (path.endsWith(QStringLiteral(".m4a"))) {
            AudioFixtures::runAll({{QStringLiteral("ffmpeg"),
                                    {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                     QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                     QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=16000:duration=") + length,
                                     QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"),
                                     QStringLiteral("aac"), path}}});
            return;
        }
        const bool isFloat = path.endsWith(QStringLiteral("mic.wav"));
        AudioFixtures::runAll({{QStringLiteral("sox"),
                                {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                 QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                 isFloat ? QStringLiteral("32") : QStringLiteral("16"), QStringLiteral("-e"),
                                 isFloat ? QStringLiteral("floating-point") : QStringLiteral("signed-integer"), path,
                                 QStringLiteral("synth"), length, QStringLiteral("sine"), QStringLiteral("440")}}});
    }
    // Keeps the first `bytes` of the file, as a writer killed there leaves it.
    static void cutTo(const QString& path, qint64 bytes) { QFile(path).resize(bytes); }
    static void writeBytes(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }

    TempDir root;
    FaultInjectingFileOps ops;
    MeetingPathGenerations generations;
    FakeClock clock{1'798'538'400.0}; // 2026-12-29T10:00:00Z
    MeetingTranscriptStorage store{services()};
};
