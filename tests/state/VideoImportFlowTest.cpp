// One video file becoming a note, over scripted media: the placeholder saved
// before any file work, the source checks, the extraction with its
// thumbnail, the final note and its hand-off to the gate, and every way
// that can end early (refusals, failed saves, cancels at each checkpoint).
#include "state/VirevidState.h"
#include "state/import/MediaImportState.h"

#include "StateHarness.h"
#include "core/LinuxFileOps.h"
#include "diagnostics/SupportBreadcrumbs.h"
#include "fakes/platform/FakeCloudFileStatus.h"
#include "fakes/platform/FakeDialogService.h"
#include "import/AudioExtraction.h"
#include "import/VideoError.h"
#include "import/VideoProbe.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageVideo.h"
#include "library/status/StatusTexts.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/VideoMedia.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "state/dispatch/DispatchState.h"
#include "state/import/MediaImportSharedOperations.h"
#include "state/import/MediaImportTexts.h"
#include "state/library/LibraryState.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <condition_variable>
#include <list>
#include <mutex>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Video media whose steps a test can hold at their start and release. A
// held export has written its whole file and, unless it honours the stop,
// ends successfully however it was cancelled (an export that had
// completed); the frame is a small red picture. Calls come from the pool.
class ScriptedVideoMedia final : public VideoMedia {
public:
    enum class Step { probe, exportAudio, frame };

    VideoStreamFacts facts{1, 1, 2.0, 160, 90, {1.0, 0.0, 0.0, 1.0}};
    std::exception_ptr probeError;
    std::exception_ptr exportError;
    bool exportHonoursStop = false;

    void hold(Step step) {
        std::lock_guard lock(m_mutex);
        m_held = step;
        m_entered.reset();
    }
    bool entered(Step step) const {
        std::lock_guard lock(m_mutex);
        return m_entered == step;
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_held.reset();
        m_changed.notify_all();
    }
    int count(Step step) const {
        std::lock_guard lock(m_mutex);
        return m_counts[int(step)];
    }

    VideoStreamFacts probe(const QByteArray&, std::stop_token stop) override {
        std::unique_lock lock(m_mutex);
        ++m_counts[int(Step::probe)];
        waitWhileHeld(lock, Step::probe, stop, true);
        if (probeError)
            std::rethrow_exception(probeError);
        return facts;
    }
    QImage uprightFrame(const QByteArray&, double, QSize) override {
        std::unique_lock lock(m_mutex);
        ++m_counts[int(Step::frame)];
        waitWhileHeld(lock, Step::frame, {}, false);
        QImage frame(16, 9, QImage::Format_RGB32);
        frame.fill(Qt::red);
        return frame;
    }
    void exportAudio(const QByteArray&, const QString& outputPath, AudioFileWriters&, std::stop_token stop) override {
        std::unique_lock lock(m_mutex);
        ++m_counts[int(Step::exportAudio)];
        QFile file(outputPath);
        if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly))
            throw VideoMediaError(VideoMediaError::Kind::failed, -17, u"output exists"_s);
        file.write(QByteArray(4096, 'a'));
        file.close();
        waitWhileHeld(lock, Step::exportAudio, stop, exportHonoursStop);
        if (exportError)
            std::rethrow_exception(exportError);
    }

private:
    void waitWhileHeld(std::unique_lock<std::mutex>& lock, Step step, std::stop_token stop, bool honoursStop) {
        if (m_held != step)
            return;
        m_entered = step;
        std::stop_callback wake(stop, [this] {
            std::lock_guard inner(m_mutex);
            m_changed.notify_all();
        });
        m_changed.wait(lock, [&] { return m_held != step || (honoursStop && stop.stop_requested()); });
        if (honoursStop && stop.stop_requested())
            throw VideoMediaError(VideoMediaError::Kind::cancelled, -0x54495845, u"cancelled"_s);
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Step> m_held;
    std::optional<Step> m_entered;
    int m_counts[3] = {0, 0, 0};
};

using Step = ScriptedVideoMedia::Step;

QString cancelledText() {
    return VideoUtils::videoErrorDescription(VideoUtils::VideoError::Kind::cancelled);
}

class VideoImportFlow : public ::testing::Test {
protected:
    VideoImportFlow() {
        QDir().mkpath(importedFolder());
        harness.library.audioDirectories.insert(MessageSourceType::imported, importedFolder());
        harness.library.storageDirectories.insert(MessageSourceType::imported, importedFolder());
        harness.library.mediaRoots.insert(MessageSourceType::imported, QStringList{importedFolder()});
        harness.transcriptionGateOverride = &gate;
        // The import's saves are awaited; they answer at once unless a test holds them.
        harness.messageIndex.backgroundSaveResult = true;
        state = harness.makeState();
        state->mediaImport().setVideoImportLayers(media, writers, LinuxFileOps::shared());
        state->mediaImport().attachImportLayers(dialogs, nullptr, cloud);
    }
    ~VideoImportFlow() override {
        media.release();
        gateLease.reset();
        for (Run& run : runs) {
            if (!run.done)
                ADD_FAILURE() << "an import still runs as the test ends";
        }
        state.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    QString importedFolder() const { return temp.path() + u"/library/Audio/Imported"_s; }
    // A regular file of the name in a folder of sources.
    QUrl video(const QString& name, const QString& folder = u"videos"_s) {
        const QString directory = temp.path() + u'/' + folder;
        QDir().mkpath(directory);
        QFile file(directory + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'v'));
        return QUrl::fromLocalFile(file.fileName());
    }

    struct Run {
        bool done = false;
        std::exception_ptr error;
        QCoro::Task<> driver;
    };
    Run& start(const QUrl& url, std::shared_ptr<Message> replacing = nullptr,
               std::optional<QUuid> batchID = std::nullopt) {
        Run& run = runs.emplace_back();
        run.driver = runtask_detail::driveVoid(state->mediaImport().importVideo(url, std::move(replacing), batchID),
                                               &run.error, &run.done);
        return run;
    }
    bool finished(Run& run) {
        const bool ended = spinUntil([&] { return run.done; });
        if (run.error)
            std::rethrow_exception(run.error);
        return ended;
    }
    // Runs until the import waits for the gate that the test holds.
    void runToTheGate(Run& run) {
        gateLease = runTask(gate.acquire(TranscriptionGateOperation::fileTranscription, 1));
        ASSERT_TRUE(spinUntil([&] { return run.done || log.countStartingWith(u"About to transcribe audio file: "_s); }));
        ASSERT_FALSE(run.done);
        harness.clock.advance(std::chrono::milliseconds(500));
        ASSERT_TRUE(spinUntil([&] { return run.done || gate.queuedCount() == 1; }));
        ASSERT_FALSE(run.done);
    }
    // Lets the fake clock's polls run, half a second at a time, until the
    // condition holds (at most the download's ten minutes).
    template <typename Condition>
    bool advanceUntil(Condition condition) {
        for (int step = 0; step < 1300; ++step) {
            if (spinUntil(condition, std::chrono::milliseconds(20)))
                return true;
            harness.clock.advance(std::chrono::milliseconds(500));
        }
        return false;
    }
    // The held gate outlasts the file transcription's wait.
    void outwaitTheGate(Run& run) {
        harness.clock.advance(std::chrono::seconds(301));
        ASSERT_TRUE(finished(run));
    }

    std::shared_ptr<Message> only() {
        EXPECT_EQ(state->messages().size(), 1);
        return state->messages().isEmpty() ? nullptr : state->messages().constFirst();
    }
    bool importsHoldOn() const {
        return harness.idleSleepHold.isActive(IdleSystemSleepHold::Source::imports, state.get());
    }
    QStringList importedFiles() const {
        return QDir(importedFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }
    // A video note as an earlier import left it: extracted audio and
    // thumbnail in the library, the video's identity, a retry offered.
    std::shared_ptr<Message> interruptedVideoNote(const QUrl& source) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-02 10:00"_s, 1'767'348'000.0,
                                              MessageSourceType::imported, u"Old"_s);
        const QString audio = importedFolder() + u"/old_audio.m4a"_s;
        QFile audioFile(audio);
        EXPECT_TRUE(audioFile.open(QIODevice::WriteOnly));
        audioFile.write("old audio");
        audioFile.close();
        QFile thumbnail(importedFolder() + u"/old_thumbnail.jpg"_s);
        EXPECT_TRUE(thumbnail.open(QIODevice::WriteOnly));
        thumbnail.write("old thumbnail");
        thumbnail.close();
        setAudioFileURL(*note, QUrl::fromLocalFile(audio), false, harness.clock);
        note->setVideoThumbnailFilename(u"old_thumbnail.jpg"_s);
        note->setOriginalVideoURLString(source.toString(QUrl::FullyEncoded));
        note->setVideoImportRecoveryState(VideoImportRecoveryState::retryAvailable);
        note->setText(u"An earlier transcript"_s);
        note->setTitle(u"Old"_s);
        return note;
    }
    void publish(QList<std::shared_ptr<Message>> notes) {
        setLibrary(*state, std::move(notes));
        harness.messageIndex.blockingSaves.clear();
        harness.messageIndex.backgroundSaves.clear();
        harness.messageIndex.backgroundSaveTexts.clear();
    }
    // Saves of either kind asked for since the list was published.
    qsizetype saveCount() const {
        return qsizetype(harness.messageIndex.blockingSaves.size()) + harness.messageIndex.backgroundSaves.size();
    }

    LogCapture log;
    TempDir temp;
    StateHarness harness;
    TranscriptionOperationGate gate{harness.clock, harness.clock, nullptr};
    std::optional<TranscriptionOperationGate::Lease> gateLease;
    ScriptedVideoMedia media;
    LinuxFileOps files;
    FfmpegAudioFileWriters writers{files};
    FakeDialogService dialogs;
    std::shared_ptr<FakeCloudFileStatus> cloud = std::make_shared<FakeCloudFileStatus>();
    std::unique_ptr<VirevidState> state;
    std::list<Run> runs;
};

} // namespace

// The placeholder is listed and saved before the file is read; the final
// note then owns the extracted audio and the thumbnail beside it, carries
// the video's identity and waits for the gate as a file transcription, with
// the imports hold on, until the wait gives up.
TEST_F(VideoImportFlow, aVideoBecomesAPlaceholderThenTheFinalNoteWaitingForTheGate) {
    const QUrl source = video(u"Interview 2024.05.mp4"_s);
    media.hold(Step::probe);
    Run& run = start(source);
    ASSERT_TRUE(spinUntil([&] { return media.entered(Step::probe); }));

    const std::shared_ptr<Message> placeholder = only();
    ASSERT_TRUE(placeholder);
    const QUuid id = placeholder->id();
    EXPECT_EQ(placeholder->text(), StatusTexts::kExtractingAudio.text());
    EXPECT_EQ(placeholder->sourceType(), MessageSourceType::imported);
    EXPECT_EQ(placeholder->originalFilename(), std::optional<QString>(u"Interview 2024.05"_s));
    EXPECT_EQ(placeholder->title(), std::optional<QString>(u"Interview 2024.05"_s));
    EXPECT_EQ(placeholder->videoImportRecoveryState(), VideoImportRecoveryState::active);
    EXPECT_EQ(originalVideoURL(*placeholder), std::optional<QUrl>(source));
    EXPECT_FALSE(placeholder->audioFileURLString());
    EXPECT_TRUE(harness.messageIndex.blockingSaves.empty());
    ASSERT_EQ(harness.messageIndex.backgroundSaveTexts.size(), 1);
    EXPECT_EQ(harness.messageIndex.backgroundSaveTexts.front(), QStringList{StatusTexts::kExtractingAudio.text()});
    EXPECT_TRUE(state->activeVideoImportIDs().contains(id));
    EXPECT_TRUE(importsHoldOn());
    EXPECT_EQ(media.count(Step::exportAudio), 0);

    media.release();
    runToTheGate(run);
    const std::shared_ptr<Message> finalNote = only();
    ASSERT_TRUE(finalNote);
    EXPECT_NE(finalNote, placeholder);
    EXPECT_EQ(finalNote->id(), id);
    EXPECT_EQ(finalNote->text(), StatusTexts::kTranscribing.text());
    EXPECT_EQ(finalNote->timestamp(), placeholder->timestamp());
    EXPECT_EQ(finalNote->createdAt(), placeholder->createdAt());
    EXPECT_EQ(finalNote->title(), std::optional<QString>(u"Interview 2024.05"_s));
    EXPECT_EQ(finalNote->videoImportRecoveryState(), VideoImportRecoveryState::active);
    const QString audio = importedFolder() + u'/' + VideoUtils::extractedAudioFileName(id);
    EXPECT_EQ(audioFileURL(*finalNote), std::optional<QUrl>(QUrl::fromLocalFile(audio)));
    EXPECT_EQ(QFileInfo(audio).size(), 4096);
    EXPECT_EQ(finalNote->videoThumbnailFilename(), std::optional<QString>(VideoUtils::videoThumbnailFileName(id)));
    EXPECT_TRUE(QFileInfo::exists(importedFolder() + u'/' + VideoUtils::videoThumbnailFileName(id)));
    EXPECT_EQ(finalNote->originalVideoSourceIdentity(),
              std::optional(OriginalVideoSourceIdentity{u"Interview 2024.05.mp4"_s, 2048, 2.0, 1, 1, 160, 90}));
    EXPECT_EQ(originalVideoURL(*finalNote), std::optional<QUrl>(source));
    EXPECT_TRUE(state->activeVideoImportIDs().contains(id));
    EXPECT_TRUE(importsHoldOn());
    EXPECT_TRUE(log.contains(u"Importing video file: Interview 2024.05.mp4, size: 0 MB"_s));
    EXPECT_TRUE(log.contains(u"Validated video: duration=2.0s, video=true, audio=true"_s));
    EXPECT_TRUE(log.contains(u"About to transcribe audio file: "_s + VideoUtils::extractedAudioFileName(id) +
                             u", size: 4096 bytes"_s));

    outwaitTheGate(run);
    EXPECT_EQ(log.countStartingWith(u"Transcription failed: "_s), 1);
    EXPECT_EQ(finalNote->videoImportRecoveryState(), VideoImportRecoveryState::retryAvailable);
    EXPECT_EQ(finalNote->text(), kImportVideoIncompleteTitle.text());
    EXPECT_EQ(audioFileURL(*finalNote), std::optional<QUrl>(QUrl::fromLocalFile(audio)));
    EXPECT_FALSE(state->activeVideoImportIDs().contains(id));
    EXPECT_FALSE(importsHoldOn());
}

// "No speech detected" left on a note whose import is still active is
// committed as its result, not turned into an incomplete import.
TEST_F(VideoImportFlow, aNoSpeechTextLeftOnTheActiveNoteIsCommitted) {
    Run& run = start(video(u"quiet.mp4"_s));
    runToTheGate(run);
    const std::shared_ptr<Message> note = only();
    ASSERT_TRUE(note);
    note->setText(kImportNoSpeechDetected.text());
    outwaitTheGate(run);
    EXPECT_EQ(note->text(), kImportNoSpeechDetected.text());
    EXPECT_EQ(note->videoImportRecoveryState(), std::nullopt);
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::noSpeech);
    EXPECT_FALSE(state->activeVideoImportIDs().contains(note->id()));
}

// The title is the file's name less its one extension, trimmed; a second
// suffix stays, and nothing is left for a name of blanks.
TEST_F(VideoImportFlow, theTitleDropsOneExtension) {
    struct Case {
        QString file;
        std::optional<QString> name;
        std::optional<QString> title;
    };
    const QList<Case> cases{
        {u"Interview 2024.05.mp4"_s, u"Interview 2024.05"_s, u"Interview 2024.05"_s},
        {u"  Talk .mov"_s, u"  Talk "_s, u"Talk"_s},
        {u"archive.tar.mkv"_s, u"archive.tar"_s, u"archive.tar"_s},
        {u" .webm"_s, u" "_s, std::nullopt},
    };
    media.probeError = std::make_exception_ptr(VideoUtils::VideoError(VideoUtils::VideoError::Kind::noVideoTrack));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        publish({});
        Run& run = start(video(c.file));
        ASSERT_TRUE(finished(run));
        const std::shared_ptr<Message> note = only();
        ASSERT_TRUE(note);
        EXPECT_EQ(note->originalFilename(), c.name);
        EXPECT_EQ(note->title(), c.title);
    }
}

// What stops the first half, and how it stays on the placeholder: a missing
// file can be found again, a file that is no video cannot, and something
// that is no regular file never reaches the media libraries.
TEST_F(VideoImportFlow, aSourceThatCannotBeImportedEndsOnThePlaceholder) {
    const QString fifo = temp.path() + u"/videos/pipe.mp4"_s;
    QDir().mkpath(temp.path() + u"/videos"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir().mkpath(temp.path() + u"/videos/folder.mp4"_s);
    struct Case {
        const char* name;
        QUrl url;
        std::exception_ptr probeError;
        VideoImportRecoveryState state;
        bool probed;
    };
    const std::vector<Case> cases{
        {"missing", QUrl::fromLocalFile(temp.path() + u"/videos/gone.mp4"_s), nullptr,
         VideoImportRecoveryState::sourceUnavailable, false},
        {"fifo", QUrl::fromLocalFile(fifo), nullptr, VideoImportRecoveryState::failed, false},
        {"device", QUrl::fromLocalFile(u"/dev/zero"_s), nullptr, VideoImportRecoveryState::failed, false},
        {"folder", QUrl::fromLocalFile(temp.path() + u"/videos/folder.mp4"_s), nullptr,
         VideoImportRecoveryState::failed, false},
        {"not a container", video(u"random.mkv"_s),
         std::make_exception_ptr(VideoMediaError(VideoMediaError::Kind::unrecognisedFormat, -1094995529, u"x"_s)),
         VideoImportRecoveryState::failed, true},
        {"no sound", video(u"silent.mp4"_s),
         std::make_exception_ptr(VideoUtils::VideoError(VideoUtils::VideoError::Kind::noAudioTrack)),
         VideoImportRecoveryState::failed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish({});
        log.clear();
        media.probeError = c.probeError;
        const int probesBefore = media.count(Step::probe);
        Run& run = start(c.url);
        ASSERT_TRUE(finished(run));
        const std::shared_ptr<Message> note = only();
        ASSERT_TRUE(note);
        EXPECT_EQ(note->videoImportRecoveryState(), c.state);
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        EXPECT_TRUE(note->videoImportErrorMessage() && !note->videoImportErrorMessage()->isEmpty());
        EXPECT_EQ(media.count(Step::probe) > probesBefore, c.probed);
        EXPECT_EQ(log.countStartingWith(u"Error during video import: "_s), 1);
        EXPECT_TRUE(state->activeVideoImportIDs().isEmpty());
        EXPECT_FALSE(importsHoldOn());
    }
    EXPECT_EQ(media.count(Step::exportAudio), 0);
    EXPECT_TRUE(importedFiles().isEmpty());
}

// A retry of a note whose import runs, or of a note in the Recycle Bin,
// changes nothing and saves nothing.
TEST_F(VideoImportFlow, aRetryThatCannotReplaceItsNoteDoesNothing) {
    const QUrl source = video(u"clip.mp4"_s);
    const std::shared_ptr<Message> running = interruptedVideoNote(source);
    const std::shared_ptr<Message> recycled = interruptedVideoNote(source);
    recycled->setIsDeleted(true);
    publish({running, recycled});
    QSet<QUuid> active{running->id()};
    state->setActiveVideoImportIDs(active);

    for (const std::shared_ptr<Message>& note : {running, recycled}) {
        Run& run = start(source, note);
        ASSERT_TRUE(finished(run));
    }
    EXPECT_EQ(state->messages(), (QList<std::shared_ptr<Message>>{running, recycled}));
    EXPECT_EQ(saveCount(), 0);
    EXPECT_EQ(media.count(Step::probe), 0);
    EXPECT_EQ(running->text(), u"An earlier transcript"_s);
    state->setActiveVideoImportIDs({});
}

// A retry puts its placeholder where the note was, keeps a typed title, and
// only once that is saved removes the old note's library media.
TEST_F(VideoImportFlow, aRetryReplacesItsNoteInPlaceAndDropsTheOldMediaAfterTheSave) {
    const QUrl source = video(u"Lecture.mp4"_s);
    const std::shared_ptr<Message> before = interruptedVideoNote(source);
    const std::shared_ptr<Message> note = interruptedVideoNote(source);
    note->setTitle(u"My own title"_s);
    note->setTitleWasManuallyEdited(true);
    QFile::rename(importedFolder() + u"/old_audio.m4a"_s, importedFolder() + u"/note_audio.m4a"_s);
    setAudioFileURL(*note, QUrl::fromLocalFile(importedFolder() + u"/note_audio.m4a"_s), false, harness.clock);
    const std::shared_ptr<Message> after = interruptedVideoNote(source);
    publish({before, note, after});

    media.hold(Step::probe);
    Run& run = start(source, note);
    ASSERT_TRUE(spinUntil([&] { return media.entered(Step::probe); }));
    ASSERT_EQ(state->messages().size(), 3);
    const std::shared_ptr<Message> placeholder = state->messages().at(1);
    EXPECT_EQ(placeholder->id(), note->id());
    EXPECT_EQ(placeholder->timestamp(), note->timestamp());
    EXPECT_EQ(placeholder->createdAt(), note->createdAt());
    EXPECT_EQ(placeholder->title(), std::optional<QString>(u"My own title"_s));
    EXPECT_TRUE(placeholder->titleWasManuallyEdited());
    EXPECT_EQ(placeholder->text(), StatusTexts::kExtractingAudio.text());
    EXPECT_EQ(state->messages().at(0), before);
    EXPECT_EQ(state->messages().at(2), after);
    EXPECT_FALSE(QFileInfo::exists(importedFolder() + u"/note_audio.m4a"_s));
    EXPECT_FALSE(QFileInfo::exists(importedFolder() + u"/old_thumbnail.jpg"_s));
    // The other notes' media stay.
    EXPECT_TRUE(QFileInfo::exists(importedFolder() + u"/old_audio.m4a"_s));

    media.probeError = std::make_exception_ptr(VideoUtils::VideoError(VideoUtils::VideoError::Kind::noVideoTrack));
    media.release();
    ASSERT_TRUE(finished(run));
}

// A failed save of a new placeholder leaves the list as it was and tells
// the user; a failed save of a retry puts the old note back, incomplete,
// with its files. Neither begins an import.
TEST_F(VideoImportFlow, aFailedPlaceholderSaveLeavesTheListAsItWas) {
    const QUrl source = video(u"clip.mp4"_s);
    const std::shared_ptr<Message> other = interruptedVideoNote(source);
    const std::shared_ptr<Message> retried = interruptedVideoNote(source);
    publish({other, retried});
    harness.messageIndex.backgroundSaveResult = false;

    Run& fresh = start(source);
    ASSERT_TRUE(finished(fresh));
    EXPECT_EQ(state->messages(), (QList<std::shared_ptr<Message>>{other, retried}));
    EXPECT_TRUE(log.contains(u"[Import] rejected reason=persist_failed entry=video — messages.json could not be saved; "
                             u"placeholder removed"_s));
    EXPECT_EQ(harness.settings.stringValue(QString::fromLatin1(SupportBreadcrumbs::kLastImportRejectionKey), {}),
              u"persist_failed"_s);
    EXPECT_EQ(dialogs.count(), 1);

    Run& retry = start(source, retried);
    ASSERT_TRUE(finished(retry));
    EXPECT_EQ(state->messages(), (QList<std::shared_ptr<Message>>{other, retried}));
    EXPECT_TRUE(log.contains(u"[Import] rejected reason=persist_failed entry=video — messages.json could not be saved; "
                             u"retry row restored"_s));
    EXPECT_EQ(retried->videoImportRecoveryState(), VideoImportRecoveryState::retryAvailable);
    EXPECT_EQ(retried->text(), kImportVideoIncompleteTitle.text());
    EXPECT_TRUE(QFileInfo::exists(importedFolder() + u"/old_audio.m4a"_s));
    EXPECT_TRUE(QFileInfo::exists(importedFolder() + u"/old_thumbnail.jpg"_s));
    EXPECT_EQ(dialogs.count(), 2);
    EXPECT_EQ(media.count(Step::probe), 0);
    EXPECT_TRUE(state->activeVideoImportIDs().isEmpty());

    // A file of a running batch leaves its text to the batch's end.
    const QUuid batch = QUuid::createUuid();
    state->mediaImport().saveFailureNotices()->beginBatch(batch);
    Run& batched = start(source, nullptr, batch);
    ASSERT_TRUE(finished(batched));
    EXPECT_EQ(dialogs.count(), 2);
    EXPECT_TRUE(state->mediaImport().saveFailureNotices()->takeDeferredFailure(batch));
    state->mediaImport().saveFailureNotices()->endBatch(batch);
    EXPECT_EQ(state->messages(), (QList<std::shared_ptr<Message>>{other, retried}));
}

// A cancel while the video is checked ends the import on the placeholder
// with the cancellation text; no extraction starts.
TEST_F(VideoImportFlow, aCancelDuringTheCheckStopsBeforeTheExtraction) {
    media.hold(Step::probe);
    Run& run = start(video(u"clip.mp4"_s));
    ASSERT_TRUE(spinUntil([&] { return media.entered(Step::probe); }));
    const std::shared_ptr<Message> note = only();
    ASSERT_TRUE(note);
    state->mediaImport().cancelRunningVideoImport(note->id());
    media.release();
    ASSERT_TRUE(finished(run));
    EXPECT_EQ(note->videoImportRecoveryState(), VideoImportRecoveryState::retryAvailable);
    EXPECT_EQ(note->videoImportErrorMessage(), std::optional<QString>(cancelledText()));
    EXPECT_EQ(media.count(Step::exportAudio), 0);
    EXPECT_TRUE(state->activeVideoImportIDs().isEmpty());
}

// Each checkpoint of the second half, and what a cancel there leaves.
TEST_F(VideoImportFlow, aCancelLeavesWhatEachCheckpointReached) {
    enum class Where { duringExtraction, afterExtraction, afterThumbnail, afterPause };
    struct Case {
        const char* name;
        Where where;
        bool audioKept;
        bool thumbnailKept;
    };
    const std::vector<Case> cases{
        {"extraction start", Where::duringExtraction, false, false},
        {"extraction result", Where::afterExtraction, true, false},
        {"after the thumbnail", Where::afterThumbnail, true, true},
        {"after the pause", Where::afterPause, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish({});
        log.clear();
        for (const QString& name : importedFiles())
            QFile::remove(importedFolder() + u'/' + name);
        media.exportHonoursStop = c.where == Where::duringExtraction;
        if (c.where == Where::afterThumbnail)
            media.hold(Step::frame);
        else if (c.where != Where::afterPause)
            media.hold(Step::exportAudio);
        Run& run = start(video(u"clip.mp4"_s));
        QUuid id;
        if (c.where == Where::afterPause) {
            ASSERT_TRUE(spinUntil([&] {
                return run.done || log.countStartingWith(u"About to transcribe audio file: "_s) > 0;
            }));
            ASSERT_FALSE(run.done);
            id = only()->id();
            state->mediaImport().cancelRunningVideoImport(id);
            harness.clock.advance(std::chrono::milliseconds(500));
        } else {
            const Step held = c.where == Where::afterThumbnail ? Step::frame : Step::exportAudio;
            ASSERT_TRUE(spinUntil([&] { return media.entered(held); }));
            id = only()->id();
            state->mediaImport().cancelRunningVideoImport(id);
            media.release();
        }
        ASSERT_TRUE(finished(run));

        const std::shared_ptr<Message> note = only();
        ASSERT_TRUE(note);
        EXPECT_EQ(note->videoImportRecoveryState(), VideoImportRecoveryState::retryAvailable);
        EXPECT_EQ(note->videoImportErrorMessage(), std::optional<QString>(cancelledText()));
        const QString audio = importedFolder() + u'/' + VideoUtils::extractedAudioFileName(id);
        EXPECT_EQ(note->audioFileURLString().has_value(), c.audioKept);
        EXPECT_EQ(QFileInfo::exists(audio), c.audioKept);
        EXPECT_EQ(note->videoThumbnailFilename().has_value(), c.thumbnailKept);
        EXPECT_EQ(QFileInfo::exists(importedFolder() + u'/' + VideoUtils::videoThumbnailFileName(id)),
                  c.thumbnailKept);
        EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] acquired"_s), 0);
        EXPECT_TRUE(state->activeVideoImportIDs().isEmpty());
        EXPECT_FALSE(importsHoldOn());
    }
}

// The placeholder moved to the Recycle Bin during the extraction: the
// import is cancelled, the finished audio goes with the note, and nothing
// is marked on it.
TEST_F(VideoImportFlow, aPlaceholderRecycledDuringTheExtractionKeepsItsAudioUnmarked) {
    media.hold(Step::exportAudio);
    Run& run = start(video(u"clip.mp4"_s));
    ASSERT_TRUE(spinUntil([&] { return media.entered(Step::exportAudio); }));
    const std::shared_ptr<Message> note = only();
    ASSERT_TRUE(note);
    note->setIsDeleted(true);
    state->mediaImport().cancelRunningVideoImport(note->id());
    media.release();
    ASSERT_TRUE(finished(run));
    EXPECT_TRUE(note->audioFileURLString());
    EXPECT_EQ(note->videoImportRecoveryState(), VideoImportRecoveryState::active);
    EXPECT_EQ(note->videoImportErrorMessage(), std::nullopt);
    EXPECT_EQ(note->text(), StatusTexts::kExtractingAudio.text());
    EXPECT_TRUE(state->activeVideoImportIDs().isEmpty());
}

// The final note cannot be saved: the placeholder is back, incomplete, and
// no extracted file is left behind.
TEST_F(VideoImportFlow, aFailedFinalSaveLeavesNoExtractedFiles) {
    media.hold(Step::exportAudio);
    Run& run = start(video(u"clip.mp4"_s));
    ASSERT_TRUE(spinUntil([&] { return media.entered(Step::exportAudio); }));
    const std::shared_ptr<Message> placeholder = only();
    harness.messageIndex.backgroundSaveResult = false;
    media.release();
    ASSERT_TRUE(finished(run));
    EXPECT_EQ(only(), placeholder);
    EXPECT_EQ(placeholder->videoImportRecoveryState(), VideoImportRecoveryState::retryAvailable);
    EXPECT_EQ(placeholder->audioFileURLString(), std::nullopt);
    EXPECT_TRUE(importedFiles().isEmpty()) << importedFiles().join(u", "_s).toStdString();
    EXPECT_TRUE(log.contains(u"Video import paused because the extracted media index could not be saved"_s));
    EXPECT_TRUE(state->activeVideoImportIDs().isEmpty());
}

// An extraction that fails is recorded by its kind: an undecodable video
// fails, a write failure leaves a retry.
TEST_F(VideoImportFlow, aFailedExtractionIsRecordedByItsKind) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        VideoImportRecoveryState state;
    };
    const std::vector<Case> cases{
        {"undecodable", std::make_exception_ptr(VideoMediaError(VideoMediaError::Kind::failed, -1, u"bad"_s)),
         VideoImportRecoveryState::failed},
        {"extraction failed",
         std::make_exception_ptr(VideoUtils::VideoError(VideoUtils::VideoError::Kind::extractionFailed)),
         VideoImportRecoveryState::retryAvailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish({});
        log.clear();
        media.exportError = c.error;
        Run& run = start(video(u"clip.mp4"_s));
        ASSERT_TRUE(finished(run));
        const std::shared_ptr<Message> note = only();
        ASSERT_TRUE(note);
        EXPECT_EQ(note->videoImportRecoveryState(), c.state);
        EXPECT_EQ(note->audioFileURLString(), std::nullopt);
        EXPECT_EQ(log.countStartingWith(u"Failed to extract audio from video: "_s), 1);
        EXPECT_TRUE(importedFiles().isEmpty());
        EXPECT_TRUE(state->activeVideoImportIDs().isEmpty());
    }
}

// A file in a cloud folder goes through the download step. Already local,
// its placeholder says "Extracting audio..." at once and is not saved again;
// fetched first, the download text gives way once the file is there; a
// download that fails leaves the cloud error on the placeholder.
TEST_F(VideoImportFlow, aCloudFileIsFetchedBeforeItIsChecked) {
    const QString cloudFolder = u"Mobile Documents/com~apple~CloudDocs"_s;
    const QUrl local = video(u"local.mp4"_s, cloudFolder);
    cloud->setStatuses(fileSystemPathOf(local), {CloudFileStatus::DownloadStatus::current});
    media.hold(Step::probe);
    Run& first = start(local);
    ASSERT_TRUE(spinUntil([&] { return media.entered(Step::probe); }));
    EXPECT_EQ(only()->text(), StatusTexts::kExtractingAudio.text());
    EXPECT_EQ(saveCount(), 1);
    EXPECT_GE(cloud->statusReads, 1);
    media.probeError = std::make_exception_ptr(VideoUtils::VideoError(VideoUtils::VideoError::Kind::noVideoTrack));
    media.release();
    ASSERT_TRUE(finished(first));

    publish({});
    const QString fetchedPath = temp.path() + u'/' + cloudFolder + u"/fetched.mp4"_s;
    const QByteArray fetched = QFile::encodeName(fetchedPath);
    cloud->setStatuses(fetched, {std::nullopt, CloudFileStatus::DownloadStatus::current});
    cloud->onStatusRead = [&](const QByteArray&) {
        QFile file(fetchedPath);
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.write("fetched");
    };
    media.hold(Step::probe);
    Run& second = start(QUrl::fromLocalFile(fetchedPath));
    ASSERT_TRUE(advanceUntil([&] { return second.done || media.entered(Step::probe); }));
    ASSERT_FALSE(second.done);
    ASSERT_GE(harness.messageIndex.backgroundSaveTexts.size(), 2);
    EXPECT_EQ(harness.messageIndex.backgroundSaveTexts.front(), QStringList{StatusTexts::kDownloadingFromCloud.text()});
    EXPECT_EQ(only()->text(), StatusTexts::kExtractingAudio.text());
    media.release();
    ASSERT_TRUE(finished(second));
    cloud->onStatusRead = {};

    publish({});
    const QString refusedPath = temp.path() + u'/' + cloudFolder + u"/refused.mp4"_s;
    cloud->setStatuses(QFile::encodeName(refusedPath), {std::nullopt});
    cloud->refuseDownloads(std::make_exception_ptr(Error(u"refused"_s, u"refused"_s, u"refused"_s)));
    Run& third = start(QUrl::fromLocalFile(refusedPath));
    ASSERT_TRUE(advanceUntil([&] { return third.done; }));
    ASSERT_TRUE(finished(third));
    const std::shared_ptr<Message> note = only();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->videoImportRecoveryState(), VideoImportRecoveryState::retryAvailable);
    EXPECT_EQ(note->videoImportErrorMessage(), std::optional<QString>(kImportCloudDownloadFailed.text()));
    EXPECT_TRUE(state->activeVideoImportIDs().isEmpty());
}

// "Choose Another Video…" hands the picked file, by its bytes, and the note
// to the dispatch's replacement.
TEST_F(VideoImportFlow, chooseAnotherVideoReachesTheReplacement) {
    ASSERT_TRUE(state->mediaImport().replaceUnavailableVideo);
    const std::shared_ptr<Message> note = interruptedVideoNote(video(u"gone.mp4"_s));
    note->setVideoImportRecoveryState(VideoImportRecoveryState::sourceUnavailable);
    publish({note});
    // Latin-1 bytes, no UTF-8: they must arrive as they are.
    const QByteArray picked = QFile::encodeName(temp.path()) + "/videos/Caf\xe9 talk.mp4";
    runTask(state->mediaImport().replaceUnavailableVideo(note, picked));
    ASSERT_EQ(harness.videoImports.imports.size(), 1);
    EXPECT_EQ(harness.videoImports.imports.constFirst().replacing, note);
    EXPECT_EQ(fileSystemPathOf(harness.videoImports.imports.constFirst().video), picked);
}

// A new video waits while a recording runs: no note is made, the log and
// the status say why. A retry of an existing note goes ahead all the same.
TEST_F(VideoImportFlow, aNewVideoIsRefusedWhileARecordingRunsButARetryIsNot) {
    state->setStatusBarController(harness.statusBar.create());
    state->setRecording(true);
    const QUrl source = video(u"clip.mp4"_s);
    const QString rejection = u"[VirevidState] Rejected video import — a recording is in progress"_s;

    Run& fresh = start(source);
    ASSERT_TRUE(finished(fresh));
    EXPECT_TRUE(state->messages().isEmpty());
    EXPECT_EQ(saveCount(), 0);
    EXPECT_EQ(log.countStartingWith(rejection), 1);
    EXPECT_EQ(harness.statusBar.lastStatusText(), u"Stop the current recording before importing a file."_s);
    EXPECT_EQ(media.count(Step::probe), 0);

    const std::shared_ptr<Message> note = interruptedVideoNote(source);
    publish({note});
    const qsizetype textsBefore = harness.statusBar.statusTexts.size();
    media.probeError = std::make_exception_ptr(VideoUtils::VideoError(VideoUtils::VideoError::Kind::noAudioTrack));
    Run& retry = start(source, note);
    ASSERT_TRUE(finished(retry));
    EXPECT_EQ(log.countStartingWith(rejection), 1);
    EXPECT_EQ(media.count(Step::probe), 1);
    const std::shared_ptr<Message> replaced = only();
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->id(), note->id());
    EXPECT_GT(saveCount(), 0);
    EXPECT_FALSE(harness.statusBar.statusTexts.mid(textsBefore)
                     .contains(u"Stop the current recording before importing a file."_s));
    state->setRecording(false);
}

// The placeholder is listed at once and the import counts as running, but
// nothing reads the file and the replaced note's media stay until its save
// has answered; a second import of the same note asked for meanwhile
// leaves this one alone.
TEST_F(VideoImportFlow, theFileIsReadOnlyOnceThePlaceholderSaveHasAnswered) {
    const QUrl source = video(u"clip.mp4"_s);
    const std::shared_ptr<Message> note = interruptedVideoNote(source);
    publish({note});
    harness.messageIndex.backgroundSaveResult.reset();
    media.probeError = std::make_exception_ptr(VideoUtils::VideoError(VideoUtils::VideoError::Kind::noVideoTrack));

    Run& run = start(source, note);
    const std::shared_ptr<Message> placeholder = only();
    ASSERT_TRUE(placeholder);
    EXPECT_NE(placeholder, note);
    EXPECT_TRUE(harness.messageIndex.blockingSaves.empty());
    EXPECT_EQ(harness.messageIndex.waitingBackgroundSaves(), 1);
    EXPECT_FALSE(run.done);
    EXPECT_TRUE(state->activeVideoImportIDs().contains(note->id()));
    EXPECT_TRUE(QFileInfo::exists(importedFolder() + u"/old_audio.m4a"_s));

    Run& second = start(source, placeholder);
    ASSERT_TRUE(finished(second));
    EXPECT_EQ(only(), placeholder);
    EXPECT_EQ(harness.messageIndex.waitingBackgroundSaves(), 1);
    EXPECT_EQ(media.count(Step::probe), 0);

    harness.messageIndex.backgroundSaveResult = true;
    ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(true));
    ASSERT_TRUE(finished(run));
    EXPECT_EQ(media.count(Step::probe), 1);
    EXPECT_FALSE(QFileInfo::exists(importedFolder() + u"/old_audio.m4a"_s));
    EXPECT_EQ(placeholder->videoImportRecoveryState(), VideoImportRecoveryState::failed);
    EXPECT_TRUE(state->activeVideoImportIDs().isEmpty());
}

// A placeholder moved to the Recycle Bin, or a list replaced, while the
// placeholder's save is awaited: whatever the save answers, the file is
// never read, the note in the Recycle Bin stays there, and a failed save
// still tells the user.
TEST_F(VideoImportFlow, aPlaceholderThatLeftWhileItsSaveWasAwaitedIsNeverRead) {
    for (const bool saved : {true, false}) {
        for (const bool recycled : {true, false}) {
            SCOPED_TRACE(std::string(saved ? "saved" : "not saved") + (recycled ? ", recycled" : ", list replaced"));
            publish({});
            const qsizetype alerts = dialogs.count();
            harness.messageIndex.backgroundSaveResult.reset();
            Run& run = start(video(u"clip.mp4"_s));
            const std::shared_ptr<Message> placeholder = only();
            ASSERT_TRUE(placeholder);
            if (recycled)
                placeholder->setIsDeleted(true);
            else
                publish({});
            harness.messageIndex.backgroundSaveResult = true;
            ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(saved));
            ASSERT_TRUE(finished(run));
            EXPECT_EQ(media.count(Step::probe), 0);
            EXPECT_TRUE(state->activeVideoImportIDs().isEmpty());
            EXPECT_EQ(state->messages(),
                      recycled ? QList<std::shared_ptr<Message>>{placeholder} : QList<std::shared_ptr<Message>>{});
            EXPECT_EQ(placeholder->isDeleted(), recycled);
            EXPECT_EQ(dialogs.count(), alerts + (saved ? 0 : 1));
        }
    }
}

// A failed placeholder save takes out only its own placeholder from the
// list as it is when the save answers.
TEST_F(VideoImportFlow, aFailedPlaceholderSaveTakesOutOnlyItsPlaceholder) {
    const QUrl source = video(u"clip.mp4"_s);
    const std::shared_ptr<Message> other = interruptedVideoNote(source);
    publish({other});
    harness.messageIndex.backgroundSaveResult.reset();
    Run& run = start(source);
    ASSERT_EQ(state->messages().size(), 2);
    const std::shared_ptr<Message> added = interruptedVideoNote(source);
    QList<std::shared_ptr<Message>> notes = state->messages();
    notes.prepend(added);
    state->setMessages(std::move(notes));

    harness.messageIndex.backgroundSaveResult = false;
    ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(false));
    ASSERT_TRUE(finished(run));
    EXPECT_EQ(state->messages(), (QList<std::shared_ptr<Message>>{added, other}));
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_EQ(media.count(Step::probe), 0);
    EXPECT_TRUE(state->activeVideoImportIDs().isEmpty());
}

// The final note's save is awaited before the transcription is asked for.
// Moved to the Recycle Bin meanwhile, a note whose save then fails keeps
// the extracted audio it holds (the move's own save may have written it).
TEST_F(VideoImportFlow, aFinalNoteRecycledWhileItsSaveIsAwaitedKeepsItsAudio) {
    media.hold(Step::exportAudio);
    Run& run = start(video(u"clip.mp4"_s));
    ASSERT_TRUE(spinUntil([&] { return media.entered(Step::exportAudio); }));
    const QUuid id = only()->id();
    harness.messageIndex.backgroundSaveResult.reset();
    media.release();
    ASSERT_TRUE(spinUntil([&] { return run.done || harness.messageIndex.waitingBackgroundSaves() == 1; }));
    ASSERT_FALSE(run.done);
    const std::shared_ptr<Message> finalNote = only();
    ASSERT_TRUE(finalNote);
    EXPECT_EQ(finalNote->text(), StatusTexts::kTranscribing.text());
    EXPECT_EQ(log.countStartingWith(u"About to transcribe audio file: "_s), 0);
    finalNote->setIsDeleted(true);

    harness.messageIndex.backgroundSaveResult = true;
    ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(false));
    ASSERT_TRUE(finished(run));
    EXPECT_EQ(only(), finalNote);
    EXPECT_TRUE(finalNote->isDeleted());
    const QString audio = importedFolder() + u'/' + VideoUtils::extractedAudioFileName(id);
    EXPECT_EQ(audioFileURL(*finalNote), std::optional<QUrl>(QUrl::fromLocalFile(audio)));
    EXPECT_TRUE(QFileInfo::exists(audio));
    EXPECT_TRUE(log.contains(u"Video import paused because the extracted media index could not be saved"_s));
    EXPECT_EQ(log.countStartingWith(u"About to transcribe audio file: "_s), 0);
    EXPECT_TRUE(state->activeVideoImportIDs().isEmpty());
}
