// A transcription killed with SIGKILL in the middle of its run, and the next
// start of the real program over what it left: the index must be whole and
// the note must come back with its audio as something the user can
// transcribe again, never stuck on its working text.
#include "fakes/core/FakeClock.h"
#include "support/HangBound.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageRow.h"
#include "library/record/MessageVideo.h"
#include "library/record/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "support/AppProcess.h"
#include "support/IsolatedHome.h"
#include "support/PrintTo.h"
#include "support/TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The notes of the index on disk; none when it is not a whole JSON array.
std::optional<QList<std::shared_ptr<Message>>> notesOnDisk(const IsolatedHome& home) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(readFileBytes(home.indexFile()), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    FakeClock clock;
    QList<std::shared_ptr<Message>> notes;
    for (const QJsonValue& row : document.array()) {
        std::shared_ptr<Message> note = messageFromRow(row.toObject(), clock);
        if (!note)
            return std::nullopt;
        notes.append(note);
    }
    return notes;
}

bool audioExists(const Message& note) {
    const std::optional<QUrl> url = audioFileURL(note);
    return url && QFileInfo(url->toLocalFile()).isFile() && QFileInfo(url->toLocalFile()).size() > 0;
}

// Runs the child until its run holds the note, then kills it outright.
void killMidRun(const IsolatedHome& home, const QString& kind) {
    QProcess child;
    // A killed child cannot remove its temporary folders: they go with the home.
    QProcessEnvironment environment = home.environment();
    const QString temporary = home.home.file(u"tmp"_s);
    ASSERT_TRUE(QDir().mkpath(temporary));
    environment.insert(u"TMPDIR"_s, temporary);
    child.setProcessEnvironment(environment);
    child.setProgram(QStringLiteral(MURMURSCRIBE_TRANSCRIPTION_CHILD));
    child.setArguments({kind});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    ASSERT_TRUE(child.waitForStarted(kHangBoundMs));
    QByteArray output;
    const QDeadlineTimer deadline(kHangBound);
    while (!output.contains("transcribing\n") && !deadline.hasExpired() && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        output += child.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("transcribing\n")) << output.toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished(kHangBoundMs));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
}

void startAndQuit(const IsolatedHome& home) {
    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLine(u"VirevidState initialization completed"_s, 30s));
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
}

} // namespace

TEST(TranscriptionKill, theIndexOfAKilledRunIsWholeWithTheNoteItsAudioAndItsReceipt) {
    for (const QString& kind : {u"recorded"_s, u"imported"_s}) {
        SCOPED_TRACE(kind.toStdString());
        IsolatedHome home;
        killMidRun(home, kind);
        const std::optional<QList<std::shared_ptr<Message>>> left = notesOnDisk(home);
        ASSERT_TRUE(left);
        ASSERT_EQ(left->size(), 1);
        const Message& note = *left->constFirst();
        EXPECT_TRUE(audioExists(note));
        ASSERT_TRUE(note.asrRouteReceipt());
        EXPECT_EQ(note.asrRouteReceipt()->backend, u"parakeet"_s);
        EXPECT_EQ(note.text(), StatusTexts::kTranscribing.text());
    }
}

// The next start of the program gives the note back: an import as an
// interrupted import it can retry, a recording as a failed transcription
// with its audio, which the user can transcribe again.
TEST(TranscriptionKill, theNextStartGivesTheKilledNoteBackToTranscribeAgain) {
    for (const QString& kind : {u"recorded"_s, u"imported"_s}) {
        SCOPED_TRACE(kind.toStdString());
        IsolatedHome home;
        killMidRun(home, kind);
        const std::optional<QList<std::shared_ptr<Message>>> left = notesOnDisk(home);
        ASSERT_TRUE(left && left->size() == 1);
        const QUuid id = left->constFirst()->id();

        startAndQuit(home);

        const std::optional<QList<std::shared_ptr<Message>>> after = notesOnDisk(home);
        ASSERT_TRUE(after);
        ASSERT_EQ(after->size(), 1);
        const Message& note = *after->constFirst();
        EXPECT_EQ(note.id(), id);
        EXPECT_FALSE(note.isDeleted());
        EXPECT_TRUE(audioExists(note));
        EXPECT_NE(note.text(), StatusTexts::kTranscribing.text());
        EXPECT_TRUE(note.asrRouteReceipt());
        if (kind == u"imported"_s) {
            ASSERT_TRUE(note.audioImportTransaction());
            EXPECT_EQ(note.audioImportTransaction()->stage, AudioImportStage::recoverableInterrupted);
        } else {
            EXPECT_EQ(resolvedTranscriptionStatus(note), MessageTranscriptionStatus::failed);
            EXPECT_TRUE(note.transcriptionFailureDetail());
        }
    }
}

// An import the system speech backend was transcribing when the process was
// killed: the index on disk shows the file run under way, and the next start
// gives the import back as one the user can retry, with its audio.
TEST(TranscriptionKill, aSystemSpeechImportKilledMidRunComesBackRetryable) {
    IsolatedHome home;
    ASSERT_NO_FATAL_FAILURE(killMidRun(home, u"systemspeech"_s));
    const std::optional<QList<std::shared_ptr<Message>>> left = notesOnDisk(home);
    ASSERT_TRUE(left);
    ASSERT_EQ(left->size(), 1);
    {
        const Message& note = *left->constFirst();
        EXPECT_TRUE(audioExists(note));
        EXPECT_EQ(note.text(), StatusTexts::kTranscribing.text());
        ASSERT_TRUE(note.asrRouteReceipt());
        EXPECT_EQ(note.asrRouteReceipt()->backend, u"appleSpeechTranscriber"_s);
        EXPECT_EQ(note.asrRouteReceipt()->segmentation, u"apple_speechanalyzer_file_final"_s);
        EXPECT_EQ(note.asrRouteReceipt()->resolvedLocaleIdentifier, std::optional<QString>(u"en_US"_s));
        ASSERT_TRUE(note.audioImportTransaction());
        ASSERT_TRUE(note.audioImportTransaction()->ownedMedia);
        EXPECT_EQ(note.audioImportTransaction()->ownedMedia->decoder,
                  std::optional<QString>(u"apple_speechanalyzer_av_audio_file"_s));
    }
    const QUuid id = left->constFirst()->id();

    startAndQuit(home);

    const std::optional<QList<std::shared_ptr<Message>>> after = notesOnDisk(home);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), 1);
    const Message& note = *after->constFirst();
    EXPECT_EQ(note.id(), id);
    EXPECT_FALSE(note.isDeleted());
    EXPECT_TRUE(audioExists(note));
    EXPECT_NE(note.text(), StatusTexts::kTranscribing.text());
    ASSERT_TRUE(note.audioImportTransaction());
    EXPECT_EQ(note.audioImportTransaction()->stage, AudioImportStage::recoverableInterrupted);
}

// A recording whose program ends while it waits for its model (a first load
// may take many minutes) must not wait on "Loading model..." for ever either.
TEST(TranscriptionKill, aNoteKilledWhileItsModelLoadedComesBackToTranscribeAgain) {
    IsolatedHome home;
    killMidRun(home, u"waiting"_s);
    const std::optional<QList<std::shared_ptr<Message>>> left = notesOnDisk(home);
    ASSERT_TRUE(left && left->size() == 1);
    EXPECT_EQ(left->constFirst()->text(), u"Loading model..."_s);
    const QUuid id = left->constFirst()->id();

    startAndQuit(home);

    const std::optional<QList<std::shared_ptr<Message>>> after = notesOnDisk(home);
    ASSERT_TRUE(after && after->size() == 1);
    const Message& note = *after->constFirst();
    EXPECT_EQ(note.id(), id);
    EXPECT_TRUE(audioExists(note));
    EXPECT_EQ(resolvedTranscriptionStatus(note), MessageTranscriptionStatus::failed);
    EXPECT_TRUE(note.transcriptionFailureDetail());
}

// The retry of an interrupted video, killed while its extracted audio is
// being transcribed: the next start gives the note back as a video import the
// user can retry, with its audio.
TEST(TranscriptionKill, aVideoRetryKilledMidRunComesBackRetryableWithItsAudio) {
    IsolatedHome home;
    killMidRun(home, u"video"_s);
    const std::optional<QList<std::shared_ptr<Message>>> left = notesOnDisk(home);
    ASSERT_TRUE(left && left->size() == 1);
    EXPECT_EQ(left->constFirst()->text(), StatusTexts::kTranscribing.text());
    EXPECT_EQ(left->constFirst()->videoImportRecoveryState(), VideoImportRecoveryState::active);
    const QUuid id = left->constFirst()->id();

    startAndQuit(home);

    const std::optional<QList<std::shared_ptr<Message>>> after = notesOnDisk(home);
    ASSERT_TRUE(after && after->size() == 1);
    const Message& note = *after->constFirst();
    EXPECT_EQ(note.id(), id);
    EXPECT_FALSE(note.isDeleted());
    EXPECT_TRUE(audioExists(note));
    EXPECT_EQ(note.videoImportRecoveryState(), VideoImportRecoveryState::retryAvailable);
    EXPECT_TRUE(canRetryVideoImport(note));
    EXPECT_NE(note.text(), StatusTexts::kTranscribing.text());
    EXPECT_EQ(resolvedTranscriptionStatus(note), MessageTranscriptionStatus::failed);
}
