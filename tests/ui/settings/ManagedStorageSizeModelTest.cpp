#include "ui/settings/ManagedStorageSizeModel.h"

#include "state/StateHarness.h"
#include "fakes/app/FakeBackgroundQueue.h"
#include "library/record/Message.h"
#include "state/ManagedStorageSnapshot.h"
#include "state/library/LibraryState.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Category = ManagedAudioStorageCategory;
using Sizes = ManagedStorageSizeModel::Sizes;

// A library on disk under a temporary folder, the app-wide state over it
// and the model, with its passes held on a fake queue until the test runs
// them and its debounce on the harness's clock.
class ManagedStorageSizeModelTest : public testing::Test {
protected:
    ManagedStorageSizeModelTest() {
        for (const QString& folder : {recorded, imported, meetings})
            QDir().mkpath(folder);
        harness.library.mediaRoots = {{MessageSourceType::recorded, {recorded}},
                                      {MessageSourceType::imported, {imported}}};
        harness.library.meetingRoots = {meetings};
        harness.library.audioDirectories = {{MessageSourceType::imported, imported}};
        state = harness.makeState();
    }

    QString write(const QString& path, qint64 bytes) const {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write a fixture file");
        file.write(QByteArray(bytes, 'x'));
        return path;
    }

    // A note of the source with its audio, written with `bytes` bytes.
    std::shared_ptr<Message> addNote(MessageSourceType source, const QString& audio, qint64 bytes) {
        write(audio, bytes);
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, 1'767'261'600.0, source,
                                              std::nullopt);
        note->setAudioFileURLString(audio);
        QList<std::shared_ptr<Message>> notes = state->messages();
        notes.append(note);
        state->setMessages(notes);
        return note;
    }

    // Runs the passes on the queue and hands their results back.
    void finishPasses() {
        queue.runAll();
        QCoreApplication::processEvents();
    }

    static Sizes sizesOf(qint64 recordedBytes, qint64 meetingBytes, qint64 importedBytes, qint64 videoBytes) {
        return {{Category::recorded, recordedBytes},
                {Category::meeting, meetingBytes},
                {Category::importedAudio, importedBytes},
                {Category::videoExtractedAudio, videoBytes}};
    }

    TempDir dir;
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    const QString recorded = root + u"/Recorded"_s;
    const QString imported = root + u"/Imported"_s;
    const QString meetings = root + u"/Meetings"_s;
    StateHarness harness;
    std::unique_ptr<VirevidState> state;
    FakeBackgroundQueue queue;
    ManagedStorageSizeModel model{harness.clock, queue};
    QSignalSpy published{&model, &ManagedStorageSizeModel::sizesChanged};
};

// The four rows of the section appear together: one pass, and the requests
// made while it ran fold into exactly one follow-up, which takes its own
// snapshot of the notes as they are when it starts.
TEST_F(ManagedStorageSizeModelTest, rowsAppearingTogetherStartOnePassAndOneFollowUp) {
    addNote(MessageSourceType::recorded, recorded + u"/a.m4a"_s, 100);
    EXPECT_TRUE(model.sizes().isEmpty());
    EXPECT_EQ(model.size(Category::recorded), 0);

    for (int row = 0; row < 4; ++row)
        model.rowAppeared(*state);
    EXPECT_EQ(model.visibleRows(), 4);
    EXPECT_EQ(queue.pendingJobs(), 1) << "a request during a pass started another";

    addNote(MessageSourceType::imported, imported + u"/b.m4a"_s, 30);
    finishPasses();
    EXPECT_EQ(model.sizes(), sizesOf(100, 0, 0, 0)) << "the first pass measured notes added after it started";
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(queue.pendingJobs(), 1) << "no follow-up pass";

    finishPasses();
    EXPECT_EQ(model.sizes(), sizesOf(100, 0, 30, 0));
    EXPECT_EQ(published.count(), 2);
    EXPECT_EQ(queue.pendingJobs(), 0) << "more than one follow-up pass";
    EXPECT_EQ(model.sizeText(Category::importedAudio), QLocale().formattedDataSize(30, 1, QLocale::DataSizeSIFormat));
}

// Library changes are debounced: subscribing is no change, a recording that
// starts and stops is one change once neither it nor a transcription runs,
// and a note-list change within the wait postpones the pass.
TEST_F(ManagedStorageSizeModelTest, libraryChangesStartOnePassAfterTheyQuietDown) {
    addNote(MessageSourceType::recorded, recorded + u"/a.m4a"_s, 10);
    state->setTranscribing(true);
    model.rowAppeared(*state);
    finishPasses();
    harness.clock.advance(10s);
    EXPECT_EQ(queue.pendingJobs(), 0) << "the list or the busy state at subscription counted as a change";

    // Busy throughout: recording ends while the transcription still runs.
    state->setRecording(true);
    state->setRecording(false);
    harness.clock.advance(10s);
    EXPECT_EQ(queue.pendingJobs(), 0) << "a change while still transcribing";

    state->setTranscribing(false);
    harness.clock.advance(1s);
    addNote(MessageSourceType::recorded, recorded + u"/b.m4a"_s, 20);
    harness.clock.advance(1400ms);
    EXPECT_EQ(queue.pendingJobs(), 0) << "the note added within the wait did not postpone the pass";
    harness.clock.advance(100ms);
    EXPECT_EQ(queue.pendingJobs(), 1);
    finishPasses();
    EXPECT_EQ(model.size(Category::recorded), 30);

    // A recording that starts and stops: one change, when it has stopped.
    state->setRecording(true);
    harness.clock.advance(5s);
    EXPECT_EQ(queue.pendingJobs(), 0) << "starting to record counted as a change";
    state->setRecording(false);
    harness.clock.advance(1499ms);
    EXPECT_EQ(queue.pendingJobs(), 0);
    harness.clock.advance(1ms);
    EXPECT_EQ(queue.pendingJobs(), 1);
    finishPasses();
    harness.clock.advance(10s);
    EXPECT_EQ(queue.pendingJobs(), 0);
}

// With no row on screen library changes measure nothing; a row that comes on
// screen measures at once. A row leaving when none is counted keeps 0.
TEST_F(ManagedStorageSizeModelTest, nothingIsMeasuredWhileNoRowIsOnScreen) {
    model.rowAppeared(*state);
    finishPasses();
    model.rowDisappeared();
    model.rowDisappeared();
    EXPECT_EQ(model.visibleRows(), 0);

    addNote(MessageSourceType::recorded, recorded + u"/a.m4a"_s, 10);
    harness.clock.advance(5s);
    model.refreshIfVisible(*state);
    EXPECT_EQ(queue.pendingJobs(), 0) << "a pass while the page was closed";

    model.rowAppeared(*state);
    EXPECT_EQ(model.visibleRows(), 1);
    ASSERT_EQ(queue.pendingJobs(), 1) << "opening the page did not measure";
    finishPasses();
    EXPECT_EQ(model.size(Category::recorded), 10);
}

// The first pass always publishes, even all zeros; an equal result is not
// published again, a different one is.
TEST_F(ManagedStorageSizeModelTest, onlyAResultThatDiffersIsPublished) {
    const auto note = addNote(MessageSourceType::recorded, recorded + u"/a.m4a"_s, 0);
    model.rowAppeared(*state);
    finishPasses();
    EXPECT_EQ(model.sizes(), sizesOf(0, 0, 0, 0));
    EXPECT_EQ(published.count(), 1) << "the first pass left the empty sizes";

    model.refresh(*state);
    finishPasses();
    EXPECT_EQ(published.count(), 1) << "an equal result was published";

    write(recorded + u"/a.m4a"_s, 64);
    model.refresh(*state);
    finishPasses();
    EXPECT_EQ(published.count(), 2);
    EXPECT_EQ(model.size(Category::recorded), 64);
}

// Each category counts what its notes own: a meeting session's folder
// without its hidden files, a video's extracted audio with its thumbnail,
// nothing for audio that is gone or lies outside the library, and notes in
// the Recycle Bin still.
TEST_F(ManagedStorageSizeModelTest, categoriesCountTheirFilesAndVisibleSessionFiles) {
    addNote(MessageSourceType::recorded, recorded + u"/a.m4a"_s, 100);
    addNote(MessageSourceType::recorded, root + u"/outside.m4a"_s, 5000);
    addNote(MessageSourceType::recorded, recorded + u"/gone.m4a"_s, 7000);
    ASSERT_TRUE(QFile::remove(recorded + u"/gone.m4a"_s));
    addNote(MessageSourceType::imported, imported + u"/b.m4a"_s, 40)->setIsDeleted(true);

    addNote(MessageSourceType::meeting, meetings + u"/s1/combined.m4a"_s, 200);
    addNote(MessageSourceType::meeting, meetings + u"/s1/system.m4a"_s, 300);
    write(meetings + u"/s1/.partial-track"_s, 9000);
    write(meetings + u"/s1/.cache/mic.wav"_s, 9000);
    write(meetings + u"/s1/tracks/mic.wav"_s, 50);

    const auto video = addNote(MessageSourceType::imported, imported + u"/extracted_audio_v.m4a"_s, 60);
    video->setOriginalVideoURLString(u"/Videos/talk.mp4"_s);
    video->setVideoThumbnailFilename(u"video_thumbnail_v.jpg"_s);
    write(imported + u"/video_thumbnail_v.jpg"_s, 8);

    model.rowAppeared(*state);
    finishPasses();
    EXPECT_EQ(model.sizes(), sizesOf(100, 550, 40, 68));
    EXPECT_EQ(ManagedStorageSizeModel::measureSizes(state->library().managedStorageSnapshot()), model.sizes());
}

// A follow-up asked for by a state that has gone since is dropped, and a
// pass that ends after its model has gone is never delivered.
TEST_F(ManagedStorageSizeModelTest, passesOutlivedByTheirStateOrModelEndQuietly) {
    model.refresh(*state);
    model.refresh(*state);
    state.reset();
    finishPasses();
    EXPECT_EQ(queue.pendingJobs(), 0) << "a follow-up for a state that had gone";
    EXPECT_EQ(published.count(), 1);

    state = harness.makeState();
    auto shortLived = std::make_unique<ManagedStorageSizeModel>(harness.clock, queue);
    QSignalSpy shortLivedPublished(shortLived.get(), &ManagedStorageSizeModel::sizesChanged);
    shortLived->refresh(*state);
    shortLived->refresh(*state);
    shortLived.reset();
    finishPasses();
    EXPECT_EQ(queue.pendingJobs(), 0);
    EXPECT_EQ(shortLivedPublished.count(), 0);
}

} // namespace
