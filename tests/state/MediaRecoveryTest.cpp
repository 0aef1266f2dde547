/*
 * Exercises the two repairs of a note whose audio file is gone: relinking it to a chosen audio
 * file, and extracting the audio again from its original video. The main fixture builds the
 * program's state over fakes for media, bookmarks and message saving, with temporary folders, so a
 * test can script a result, start a repair, then check the note, the folders and the counters
 * together. Tests about timing hold one step (an open, an export or a save), start the repair
 * through a tracked coroutine, change the note while the repair waits, then release the step. The
 * hold has to be set before the repair starts, and the returned task is kept until the repair has
 * ended. A second, smaller fixture runs both repairs over real FFmpeg media.
 */
#include "state/import/MediaImportState.h"

#include "StateHarness.h"
#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeCloudFileStatus.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeVideoMedia.h"
#include "import/AudioExtraction.h"
#include "import/AudioImportError.h"
#include "import/ImportStaging.h"
#include "import/VideoError.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/receipts/DiarizationRunReceipt.h"
#include "library/receipts/OriginalVideoSourceIdentity.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/video/OriginalVideoAccess.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "state/TranscriptMediaRecoveryError.h"
#include "state/import/MediaImportSharedOperations.h"
#include "state/import/MediaRecoveryRules.h"
#include "library/media/AudioFileProbe.h"
#include "support/ByteNamedFiles.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "import/VideoFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace mediarecoverytest {

// The plain-path bookmarks, counting the accesses and able to refuse a new bookmark.
class CountingBookmarks final : public SecurityScopedBookmarks {
public:
    std::optional<Resolved> resolve(const QByteArray& data, QString* error) const override {
        return PlainPathBookmarks::shared().resolve(data, error);
    }
    // With refuseCreate set, the error text is written only when the caller passed a string to
    // take it, and the empty optional is the refusal itself. Otherwise the shared plain-path
    // bookmarks make the bookmark, so tests can compare a note's data with one they create there.
    std::optional<QByteArray> create(const QUrl& url, QString* error) const override {
        if (refuseCreate) {
            if (error)
                *error = u"scripted refusal"_s;
            return std::nullopt;
        }
        return PlainPathBookmarks::shared().create(url, error);
    }
    std::optional<QString> recordedPath(const QByteArray& data) const override {
        return PlainPathBookmarks::shared().recordedPath(data);
    }
    // Access is granted each time, so a balanced repair leaves starts equal to stops. Tests
    // compare the two counters after successes and refusals alike, which shows a forgotten release
    // on an error path.
    bool startAccessing(const QUrl&) override {
        ++starts;
        return true;
    }
    void stopAccessing(const QUrl&) override { ++stops; }

    bool refuseCreate = false;
    int starts = 0;
    int stops = 0;
};

// Every file opens as 30 seconds of audio, unless the test says none does.
class ScriptedTrackProbe final : public AudioFileProbe {
public:
    std::optional<AudioFileLength> length(const QString&) const override {
        if (!usable)
            return std::nullopt;
        // 480'000 frames at 16'000 frames a second make 30 s. Restore tests expect exactly 30.0 as
        // the note's new duration, and their notes start at 2.0, so the two cannot be confused.
        return AudioFileLength{480'000, 16'000.0};
    }
    // Set to false to make an extracted file look as if it held no readable audio, although its
    // bytes are unchanged.
    bool usable = true;
};

// The smallest file the MPEG-4 walk calls finalised: an "ftyp" box, a
// "moov" box, then an "mdat" box that runs to the end.
QByteArray minimalM4a() {
    // Each box starts with a four-byte big-endian size that counts its own header. 0x10 is 16:
    // size, type, brand and a four-byte version. The "moov" box has size 8, a bare header, and
    // size 0 on the last box means that it reaches the end of the file, so the 64 payload bytes
    // need no count.
    QByteArray bytes = QByteArray::fromHex("00000010") + "ftypM4A " + QByteArray::fromHex("00000000");
    bytes += QByteArray::fromHex("00000008") + "moov";
    bytes += QByteArray::fromHex("00000000") + "mdat" + QByteArray(64, 'x');
    return bytes;
}

// Turns a repair's exception into its number so that a test can compare it with the expected
// refusal. An exception of another type gives -1, which no test expects, so the comparison fails
// with a readable value. The pointer has to hold an exception, because std::rethrow_exception
// requires one; the duration test, which also covers success, checks for null first.
int recoveryCode(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TranscriptMediaRecoveryError& refusal) {
        return refusal.numericCode();
    } catch (...) {
        return -1;
    }
}

// The outcome of a repair that runs while the test goes on. It is shared between the test and the
// tracking coroutine, and a null error together with done means that the repair ended normally.
struct Pending {
    bool done = false;
    std::exception_ptr error;
};

// Awaits the repair and stores its exception, so a failure reaches the test as data. Both
// parameters are taken by value: the coroutine frame then owns them across each suspension, where
// references to the caller's temporaries would dangle. The flag is set after the error, so a test
// that has waited for done reads the final error.
QCoro::Task<> track(QCoro::Task<> task, std::shared_ptr<Pending> pending) {
    try {
        co_await std::move(task);
    } catch (...) {
        pending->error = std::current_exception();
    }
    pending->done = true;
}

// The fixture behind the relink and restore tests. The repairs run for real, while their
// surroundings are replaced: the fake media "extracts" fixed bytes, the duration probe answers
// from a table, and the stager works through file operations that can be held. Counters and
// folders start fresh for each test, since GoogleTest builds a new fixture object each time.
class MediaRecovery : public ::testing::Test {
public:
    MediaRecovery() {
        // The repairs' saves are awaited; they answer at once unless a test holds them.
        harness.messageIndex.backgroundSaveResult = true;
        // Both folders exist from the start, and the library maps each source type to its own one.
        // Tests can therefore tell by folder alone where a copy landed.
        QDir().mkpath(importedFolder);
        QDir().mkpath(recordedFolder);
        harness.library.audioDirectories.insert(MessageSourceType::imported, importedFolder);
        harness.library.audioDirectories.insert(MessageSourceType::recorded, recordedFolder);
        media.setExportBytes(minimalM4a());
        imports().attachImportLayers(dialogs, stager, cloud);
        // Inspection opens files through the plain Linux operations, not through ops, so a hold
        // placed on ops leaves it alone. Only the answer about the audio track is scripted.
        imports().setTrackInspection(LinuxFileOps::shared(), trackProbe);
        MediaImportState::MediaRecoveryLayers layers;
        // Stands in for measuring a chosen file. It counts the call, keeps the bytes found at the
        // path, optionally arms the hold for the staging, and then answers from the table. The
        // count lets a test prove that a refusal came before any measuring.
        layers.probeAudioDuration = [this](QString path) -> QCoro::Task<std::optional<double>> {
            ++probes;
            QFile probed(path);
            // Read through QFile and not through ops, so the probe's own read is neither recorded
            // there nor caught by a hold. A path that cannot be opened leaves the bytes empty.
            probedBytes = probed.open(QIODevice::ReadOnly) ? probed.readAll() : QByteArray();
            // The hold is armed from inside the probe because an open of the same path has already
            // happened by then, in the regular-file check. Arming it before the relink started
            // would stop the repair at that earlier open.
            if (holdStagingOpen)
                ops->holdOpen(path);
            // A name listed with an empty value answers "not measurable", whatever
            // unlistedDuration says. Only a name that is absent from the table falls back to
            // unlistedDuration.
            const auto listed = durations.constFind(QFileInfo(path).fileName());
            co_return listed != durations.cend() ? *listed : unlistedDuration;
        };
        // The layers take plain pointers, so ownership stays with the fixture. The pointed-to
        // members must outlive the state that uses them, which the member order below ensures.
        layers.media = &media;
        layers.writers = &writers;
        layers.files = ops.get();
        layers.bookmarks = &bookmarks;
        imports().setMediaRecoveryLayers(std::move(layers));
    }
    // Runs before the members are destroyed, so staging work that is still going ends while the
    // temporary folder and the file operations exist.
    ~MediaRecovery() override { stager->waitUntilIdle(); }

    MediaImportState& imports() { return state->mediaImport(); }

    // Creates the file or replaces its content, as WriteOnly truncates; loops rely on this when
    // they write the same name twice. The QFile closes on return, so the bytes are on disk before
    // the path is used.
    QString makeFile(const QString& name, const QByteArray& bytes) {
        const QString path = root.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    std::shared_ptr<Message> makeNote(MessageSourceType source) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-28 10:00"_s, 1'800'000'000.0, source,
                                              u"talk.m4a"_s);
        note->setText(u"words"_s);
        // The reference names a file that none of the tests creates, so the note has an audio
        // reference but no audio. This is the state both repairs start from. The retention time
        // comes from the harness clock, which tests can set.
        setAudioFileURL(*note, QUrl::fromLocalFile(root.filePath(u"gone.m4a"_s)), false, harness.clock);
        return note;
    }

    // An imported video note whose extracted audio is gone, with its video
    // remembered at `videoPath` and the identity the fake probe reports.
    std::shared_ptr<Message> makeVideoNote(const QString& videoPath) {
        auto note = makeNote(MessageSourceType::imported);
        // Gives the note an access object over the plain-path bookmarks that judges a video
        // present by its path alone. Tests read totalHolds() from it to see that a restore gave
        // back what it held.
        note->setOriginalVideoAccess(std::make_unique<OriginalVideoAccess>(
            PlainPathBookmarks::shared(), [](const QString& path) { return QFileInfo::exists(path); }));
        // The URL is stored percent-encoded. Comparisons with a note's video URL must use the same
        // FullyEncoded form, or a name with a space in it would differ.
        note->setOriginalVideoURLString(QUrl::fromLocalFile(videoPath).toString(QUrl::FullyEncoded));
        note->setOriginalVideoBookmarkData(
            PlainPathBookmarks::shared().create(QUrl::fromLocalFile(videoPath), nullptr));
        // The size 4096 matches the videos that the tests write with makeFile. A test that writes
        // a video of another size would have to change the identity as well.
        note->setOriginalVideoSourceIdentity(OriginalVideoSourceIdentity{QFileInfo(videoPath).fileName(), 4096, 2.0,
                                                                         1, 1, 160, 90});
        // Deliberately different from the 30 s that the track probe reports: 2.0 after a repair
        // means the duration was left alone, 30.0 means it was replaced by the inspected one.
        note->setCachedAudioDuration(2.0);
        note->setVideoThumbnailFilename(u"video_thumbnail_x.jpg"_s);
        return note;
    }

    void list(QList<std::shared_ptr<Message>> notes) { setLibrary(*state, std::move(notes)); }

    // Runs a relink to its end and returns its exception, or null on success. The path goes
    // through encodeName to a file URL built from bytes, the same way as a restore's located path.
    // A name that is no valid text cannot be passed here, since the parameter is a QString.
    std::exception_ptr relink(const std::shared_ptr<Message>& note, const QString& chosenPath) {
        try {
            runTask(imports().relinkTranscriptAudio(note, fileURLFromFileSystemPath(QFile::encodeName(chosenPath))));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    // Runs a restore to its end and returns its exception, or null on success. Without a located
    // path the repair gets an empty optional and has to find the video by what the note remembers;
    // with one, that file is offered as the note's video.
    std::exception_ptr restore(const std::shared_ptr<Message>& note, std::optional<QString> locatedPath = {}) {
        std::optional<QUrl> located;
        if (locatedPath)
            located = fileURLFromFileSystemPath(QFile::encodeName(*locatedPath));
        try {
            runTask(imports().restoreMissingVideoAudio(note, located));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    // Fails the repair's held save, the note first moved on to other audio
    // when asked: the repair ends with the refusal `code`, and the note
    // holds that other audio, or `before` again.
    void failHeldSave(Message& note, Pending& pending, bool movedOn, const std::optional<QString>& before, int code) {
        const QUrl newer = QUrl::fromLocalFile(root.filePath(u"newer.m4a"_s));
        if (movedOn)
            setAudioFileURL(note, newer, false, harness.clock);
        // Set before the held save is answered, so a save asked for from here on answers at once
        // and does not wait in its turn. Only the save that is already held gets the failure.
        harness.messageIndex.backgroundSaveResult = true;
        // ASSERT macros return from this helper only, which is why it returns void; the calling
        // test goes on with its own checks afterwards.
        ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(false));
        ASSERT_TRUE(spinUntil([&] { return pending.done; }));
        EXPECT_EQ(recoveryCode(pending.error), code);
        // If the note was given newer audio while the save waited, undoing the repair must not
        // overwrite that newer choice. Otherwise the reference has to be exactly the one from
        // before the repair.
        if (movedOn)
            EXPECT_EQ(audioFileURL(note), std::optional<QUrl>(newer));
        else
            EXPECT_EQ(note.audioFileURLString(), before);
    }

    // Hidden and System entries are included, so a leftover partial copy under a dot name, or a
    // special file, also makes a "no files left" check fail.
    QStringList filesIn(const QString& folder) const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // Adds the blocking and the background saves, so "no save" and "one save" hold whichever way
    // the repair saved. Tests that care about the way look at blockingSaves as well.
    size_t saves() const {
        return harness.messageIndex.blockingSaves.size() + size_t(harness.messageIndex.backgroundSaves.size());
    }
    // The extracted file's name is derived from the note's id, so a test knows the path before the
    // restore runs, and two note objects with the same id share one file.
    QString extractedPath(const Message& note) const {
        return QDir(importedFolder).filePath(VideoUtils::extractedAudioFileName(note.id()));
    }

    // Members are initialised in the order of their declaration. The folder stands first because
    // the paths below are built from it, and it is removed last, after the objects that work in
    // it.
    QTemporaryDir root;
    QString importedFolder = root.filePath(u"Audio/Imported"_s);
    QString recordedFolder = root.filePath(u"Audio/Recorded"_s);
    // File operations that record opened paths and can hold an open. The stager and the recovery
    // layers share this one object, so a hold or a recorded path covers both.
    std::shared_ptr<FaultInjectingFileOps> ops = std::make_shared<FaultInjectingFileOps>();
    // Separate from the harness clock: setting the time for a note's receipts does not move the
    // time the stager sees.
    std::shared_ptr<FakeClock> stagingClock = std::make_shared<FakeClock>();
    std::shared_ptr<ImportStager> stager = std::make_shared<ImportStager>(ops, stagingClock);
    std::shared_ptr<FakeCloudFileStatus> cloud = std::make_shared<FakeCloudFileStatus>();
    FakeDialogService dialogs;
    FakeVideoMedia media;
    // Writes through the plain Linux operations, so what a test scripts on ops does not reach the
    // extraction's writer.
    FfmpegAudioFileWriters writers{LinuxFileOps::shared()};
    ScriptedTrackProbe trackProbe;
    CountingBookmarks bookmarks;
    // Measured durations by file name; a name not listed cannot be measured.
    QHash<QString, std::optional<double>> durations;
    // The answer for files missing from the table. It is empty by default, so a test that sets a
    // cached duration has to supply a measured one, or the relink is refused.
    std::optional<double> unlistedDuration;
    int probes = 0;
    // What the probe read at the path it was given.
    QByteArray probedBytes;
    bool holdStagingOpen = false;
    StateHarness harness;
    // Declared last, so it is destroyed first, while the harness it was made from and the fakes it
    // points to are still alive. It also has to exist before the constructor body runs, which
    // attaches the layers to it.
    std::unique_ptr<VirevidState> state = harness.makeState();
};

} // namespace mediarecoverytest

using namespace mediarecoverytest;

// --- Rules -------------------------------------------------------------------------

TEST(MediaRecoveryRules, theTranscriptEndIsTheLatestSegmentEnd) {
    // The latest end stands in the middle line: 00:02:10.000 is 2 × 60 + 10 = 130 s, while the
    // last line ends at 9 s. Taking the last line in place of the maximum would give 9.0. Text
    // without timed lines gives no value rather than 0, which would otherwise count as a length to
    // check against.
    EXPECT_EQ(mediarecovery::timestampedTranscriptEnd(u"[00:00:00.000 --> 00:00:04.500] one\n"
                                                      u"[00:02:05.000 --> 00:02:10.000] two\n"
                                                      u"[00:00:05.000 --> 00:00:09.000] three"_s),
              130.0);
    EXPECT_EQ(mediarecovery::timestampedTranscriptEnd(u"no timed lines here"_s), std::nullopt);
    EXPECT_EQ(mediarecovery::timestampedTranscriptEnd(QString()), std::nullopt);
}

// A line ended by a line break other than the line feed, right before the
// next line's times, is a line of its own whose end counts.
TEST(MediaRecoveryRules, theTranscriptEndCountsLinesEndedByEveryLineBreak) {
    // If a mark were not taken as a line break, the second line's times would stand inside the
    // first line and the answer would be 4.5. The mark also follows the last line, so a trailing
    // break must do no harm.
    for (const QString& mark : {u"\n"_s, u"\r\n"_s, u"\r"_s, u"\v"_s, u"\f"_s, u"\u0085"_s, u"\u2028"_s, u"\u2029"_s}) {
        SCOPED_TRACE(mark.toStdString());
        EXPECT_EQ(mediarecovery::timestampedTranscriptEnd(u"[00:00:00.000 --> 00:00:04.500] one"_s + mark +
                                                          u"[00:02:05.000 --> 00:02:10.000] two"_s + mark),
                  130.0);
    }
}

// Pins the text shown to the user along with the domain and the number. Code 11 is the same one
// that a second restore of a busy note has to report.
TEST(MediaRecoveryRules, theErrorsCarryTheirDomainCodeAndText) {
    const TranscriptMediaRecoveryError busy = mediarecovery::videoRecoveryBusyError();
    EXPECT_EQ(busy.errorDomain(), u"TranscriptMediaRecovery"_s);
    EXPECT_EQ(busy.domainCode(), 11);
    EXPECT_EQ(busy.userText(), u"Murmurscribe is already restoring audio for this video."_s);
    EXPECT_EQ(mediarecovery::relinkDurationMismatchError().userText(),
              u"The selected audio duration does not match this transcript."_s);
}

// --- Relink ------------------------------------------------------------------------

// Each refusal comes before the chosen file is accessed, measured or opened.
TEST_F(MediaRecovery, aRelinkIsRefusedWithCodeOneBeforeAnyAccess) {
    const QString audio = makeFile(u"take.wav"_s, QByteArray(4096, 'a'));
    const QString video = makeFile(u"take.mp4"_s, QByteArray(4096, 'v'));
    struct Case {
        const char* name;
        // The note is built by a function and not stored in the table, so it is made inside the
        // loop, on the running fixture. The lambdas without captures reach the fixture through
        // their parameter.
        std::function<std::shared_ptr<Message>(MediaRecovery&)> note;
        QString chosen;
        bool listed = true;
    };
    // Each row breaks one condition and leaves the others intact. The last row, for example, has a
    // listed imported note that could be relinked, and only the chosen file's type is wrong.
    const Case cases[] = {
        {"meeting note", [](MediaRecovery& t) { return t.makeNote(MessageSourceType::meeting); }, audio},
        {"video note",
         [&](MediaRecovery& t) {
             auto note = t.makeNote(MessageSourceType::imported);
             note->setOriginalVideoURLString(QUrl::fromLocalFile(video).toString());
             return note;
         },
         audio},
        {"note in the Recycle Bin",
         [](MediaRecovery& t) {
             auto note = t.makeNote(MessageSourceType::recorded);
             note->setIsDeleted(true);
             return note;
         },
         audio},
        {"note not listed", [](MediaRecovery& t) { return t.makeNote(MessageSourceType::recorded); }, audio, false},
        {"video file chosen", [](MediaRecovery& t) { return t.makeNote(MessageSourceType::imported); }, video},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Message> note = c.note(*this);
        // The "not listed" case passes an empty library, so the note object exists but the state
        // does not know it.
        list(c.listed ? QList<std::shared_ptr<Message>>{note} : QList<std::shared_ptr<Message>>{});
        const std::optional<QString> before = note->audioFileURLString();
        EXPECT_EQ(recoveryCode(relink(note, c.chosen)), 1);
        EXPECT_EQ(note->audioFileURLString(), before);
    }
    // Checked once after the loop: the counters add up over the cases, so zero here covers each of
    // them. An empty list of opened paths shows that even the regular-file check was not reached.
    EXPECT_EQ(bookmarks.starts, 0);
    EXPECT_EQ(probes, 0);
    EXPECT_TRUE(ops->openedPaths().empty());
    EXPECT_TRUE(filesIn(importedFolder).isEmpty());
    EXPECT_EQ(saves(), 0u);
}

// The acceptance window is symmetric (durationsAgree); the recorded
// assessment is one-sided, so an accepted file may still be short.
TEST_F(MediaRecovery, theChosenDurationMustFitTheTranscript) {
    // One row per decision. The reference is the cached duration or, without one, the end of the
    // timed transcript; measured is what the probe reports for the chosen file.
    struct Case {
        const char* name;
        std::optional<double> cached;
        std::optional<QString> timestamped;
        std::optional<double> measured;
        int code; // 0: accepted
        std::optional<AudioImportDurationAssessment> assessment;
    };
    using A = AudioImportDurationAssessment;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At 130 s a difference of 5 s passes and 5.5 s does not; at 3600 s, 25 s passes and 31 s does
    // not, so the tolerance grows with the length. Within it, a file 4 s short of 130 s is marked
    // suspicious, one 2 s short is complete, and a longer one is complete too. With a reference,
    // an unmeasurable file is refused; without a usable one, any length passes, and the assessment
    // is "unavailable" or, with nothing measured, empty.
    const Case cases[] = {
        {"130 s, 124 s is too short", 130.0, {}, 124.0, 2, {}},
        {"130 s, 126 s fits but falls short", 130.0, {}, 126.0, 0, A::suspiciousShortfall},
        {"130 s, 128 s is complete", 130.0, {}, 128.0, 0, A::complete},
        {"130 s, 135 s fits", 130.0, {}, 135.0, 0, A::complete},
        {"130 s, 135.5 s is too long", 130.0, {}, 135.5, 2, {}},
        {"3600 s, 3575 s fits but falls short", 3600.0, {}, 3575.0, 0, A::suspiciousShortfall},
        {"3600 s, 3598 s is complete", 3600.0, {}, 3598.0, 0, A::complete},
        {"3600 s, 3569 s is too short", 3600.0, {}, 3569.0, 2, {}},
        {"transcript ends at 130 s, 124 s is too short", {}, u"[00:02:05.000 --> 00:02:10.000] end"_s, 124.0, 2, {}},
        {"transcript ends at 130 s, 129 s fits", {}, u"[00:02:05.000 --> 00:02:10.000] end"_s, 129.0, 0,
         A::complete},
        {"a reference, nothing measured", 130.0, {}, {}, 2, {}},
        {"no reference accepts any length", {}, {}, 5.0, 0, A::unavailable},
        {"no reference, nothing measured", {}, {}, {}, 0, {}},
        {"an unusable reference checks nothing", nan, {}, 5.0, 0, A::unavailable},
        {"untimed transcript checks nothing", {}, u"plain words"_s, 9000.0, 0, A::unavailable},
    };
    int chosenFiles = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = makeNote(MessageSourceType::imported);
        note->setCachedAudioDuration(c.cached);
        note->setTimestampedText(c.timestamped);
        list({note});
        // Each case gets its own file name because the table of durations is keyed by name. An
        // entry is inserted even when the measured value is empty, which makes the file
        // unmeasurable.
        const QString name = u"chosen-%1.wav"_s.arg(++chosenFiles);
        const QString chosen = makeFile(name, QByteArray(2048, 'c'));
        durations.insert(name, c.measured);

        const std::exception_ptr error = relink(note, chosen);
        // Success is a null exception, which must not be rethrown, so it is mapped to 0 before
        // recoveryCode is asked.
        EXPECT_EQ(error ? recoveryCode(error) : 0, c.code);
        if (c.code != 0) {
            // A refused file must leave no trace on the note: these notes start without a
            // transaction and still have none.
            EXPECT_EQ(note->audioImportTransaction(), std::nullopt);
            continue;
        }
        // Both optionals are asserted before the receipt is read, since dereferencing an empty one
        // is undefined.
        ASSERT_TRUE(note->audioImportTransaction());
        ASSERT_TRUE(note->audioImportTransaction()->ownedMedia);
        const OwnedAudioImportReceipt& owned = *note->audioImportTransaction()->ownedMedia;
        EXPECT_EQ(owned.durationAssessment, c.assessment);
        // Source and decoded duration both hold the one measured value, because the relink copies
        // the file and does not convert it. If nothing was measured, both stay empty.
        EXPECT_EQ(owned.sourceDurationSeconds, c.measured);
        EXPECT_EQ(owned.decodedDurationSeconds, c.measured);
        EXPECT_EQ(owned.sourceFileExtension, u"wav"_s);
    }
    // Covers the accepted and the refused cases together: a refusal after the access was opened
    // must close it too.
    EXPECT_EQ(bookmarks.starts, bookmarks.stops);
}

// Staging leaves no file of a refused relink.
TEST_F(MediaRecovery, aRefusedDurationStagesNothing) {
    // 60 s against a cached 130 s is far outside the tolerance. A recorded note is used, so the
    // folder to look at is the recorded one.
    auto note = makeNote(MessageSourceType::recorded);
    note->setCachedAudioDuration(130.0);
    list({note});
    durations.insert(u"short.wav"_s, 60.0);
    EXPECT_EQ(recoveryCode(relink(note, makeFile(u"short.wav"_s, QByteArray(100, 's')))), 2);
    EXPECT_TRUE(filesIn(recordedFolder).isEmpty());
    EXPECT_EQ(saves(), 0u);
}

// The speaker labels belong to the media: a byte-identical copy keeps
// them, any other file clears them and the diarization receipt.
TEST_F(MediaRecovery, onlyTheSameMediaKeepsTheSpeakerLabels) {
    const QByteArray original(5000, 'o');
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "same bytes" : "other bytes");
        auto note = makeNote(MessageSourceType::imported);
        AudioImportTransactionReceipt receipt = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 10.0);
        receipt.stage = AudioImportStage::completed;
        // Stored in upper case: digests compare after lower-casing.
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(original, QCryptographicHash::Sha256).toHex().toUpper());
        // The stored size is 5000, and the other file is 5000 bytes long as well. Size alone
        // therefore cannot tell them apart; only the digest decides whether the labels stay.
        receipt.ownedMedia = OwnedAudioImportReceipt{u"audio-import-old.wav"_s, 5000, digest, 10.0, u"wav"_s,
                                                     {}, {}, {}, {}};
        note->setAudioImportTransaction(receipt);
        note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ana"_s}});
        // These lists are set but empty. That differs from not set, so has_value() below shows
        // whether the relink cleared the field, not whether it held entries.
        note->setSpeakerTurns(QList<SpeakerTurn>{});
        note->setSpeakerSegments(QList<SpeakerAttributedSegment>{});
        note->setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{});
        note->setDiarizationRunReceipt(DiarizationRunReceipt{});
        list({note});

        const QString chosen = makeFile(same ? u"same.wav"_s : u"other.wav"_s, same ? original : QByteArray(5000, 'x'));
        // The note has no cached duration and no timed text, so there is nothing to compare a
        // length with. The relink goes through for both files, and only the digest makes the
        // difference.
        ASSERT_EQ(relink(note, chosen), nullptr);
        EXPECT_EQ(note->speakerNames().has_value(), same);
        EXPECT_EQ(note->speakerTurns().has_value(), same);
        EXPECT_EQ(note->speakerSegments().has_value(), same);
        EXPECT_EQ(note->speakerLabelOverrides().has_value(), same);
        EXPECT_EQ(note->diarizationRunReceipt().has_value(), same);
    }
}

// An imported note's transaction records the copy as a new completed
// generation of the same transaction; without one a first one is made.
TEST_F(MediaRecovery, theRelinkRecordsTheCopyInTheImportTransaction) {
    // A fixed time, so the stage start, the heartbeat and the start of the retention can be
    // compared exactly.
    harness.clock.setNowSeconds(1'900'000'000.0);
    auto note = makeNote(MessageSourceType::imported);
    AudioImportTransactionReceipt receipt = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 10.0);
    receipt.generation = 3;
    // Starting values above 1 show that the relink counts on: generation 3 becomes 4 and revision
    // 7 becomes 8, where a newly made transaction would have 1 and 1.
    receipt.revision = 7;
    receipt.stage = AudioImportStage::failed;
    // The old failure must go along with the stage. A completed transaction that still carried a
    // reason or an error text would contradict itself.
    receipt.failureReason = AudioImportFailureReason::stagedMediaMissing;
    receipt.errorDescription = u"gone"_s;
    note->setAudioImportTransaction(receipt);
    // Has no transaction at all, for the second half of the test, and is listed from the start so
    // that its relink is not refused.
    auto fresh = makeNote(MessageSourceType::imported);
    list({note, fresh});

    const QByteArray bytes(3000, 'n');
    ASSERT_EQ(relink(note, makeFile(u"new.wav"_s, bytes)), nullptr);
    const AudioImportTransactionReceipt& advanced = *note->audioImportTransaction();
    EXPECT_EQ(advanced.transactionID, receipt.transactionID);
    EXPECT_EQ(advanced.generation, 4u);
    EXPECT_EQ(advanced.revision, 8u);
    EXPECT_EQ(advanced.stage, AudioImportStage::completed);
    EXPECT_EQ(advanced.stageStartedAt, 1'900'000'000.0);
    EXPECT_EQ(advanced.lastHeartbeatAt, 1'900'000'000.0);
    EXPECT_EQ(advanced.failureReason, std::nullopt);
    EXPECT_EQ(advanced.errorDescription, std::nullopt);
    ASSERT_TRUE(advanced.ownedMedia);
    EXPECT_EQ(advanced.ownedMedia->byteCount, 3000u);
    // The digest is recorded in lower-case hex, as toHex() yields it.
    EXPECT_EQ(advanced.ownedMedia->sha256,
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));

    // The note points at the staged copy, byte for byte the chosen file.
    const std::optional<QUrl> audio = audioFileURL(*note);
    ASSERT_TRUE(audio);
    EXPECT_EQ(QFileInfo(audio->path()).absolutePath(), QFileInfo(importedFolder).absoluteFilePath());
    EXPECT_EQ(QFileInfo(audio->path()).fileName(), advanced.ownedMedia->filename);
    QFile staged(audio->path());
    ASSERT_TRUE(staged.open(QIODevice::ReadOnly));
    EXPECT_EQ(staged.readAll(), bytes);
    // The retention period starts again at the relink: the copy is new, so an older start would
    // make it due for removal too early.
    EXPECT_EQ(note->audioRetentionStartedAt(), 1'900'000'000.0);
    EXPECT_EQ(note->audioRemovalReason(), std::nullopt);
    EXPECT_EQ(saves(), 1u);

    // For the note without a transaction the relink has to make one with a real id, already
    // completed and holding the copy, with both counters at 1.
    ASSERT_EQ(relink(fresh, makeFile(u"fresh.wav"_s, QByteArray(100, 'f'))), nullptr);
    ASSERT_TRUE(fresh->audioImportTransaction());
    EXPECT_FALSE(fresh->audioImportTransaction()->transactionID.isNull());
    EXPECT_EQ(fresh->audioImportTransaction()->generation, 1u);
    EXPECT_EQ(fresh->audioImportTransaction()->revision, 1u);
    EXPECT_EQ(fresh->audioImportTransaction()->stage, AudioImportStage::completed);
    EXPECT_TRUE(fresh->audioImportTransaction()->ownedMedia);
}

// A recorded note takes the copy into its own folder, and its import transaction stays as it was.
// The note is given one beforehand, so the equality at the end would fail if the relink advanced
// it.
TEST_F(MediaRecovery, aRecordedNoteIsRelinkedIntoTheRecordedFolder) {
    auto note = makeNote(MessageSourceType::recorded);
    const AudioImportTransactionReceipt receipt = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 5.0);
    note->setAudioImportTransaction(receipt);
    list({note});
    ASSERT_EQ(relink(note, makeFile(u"memo.m4a"_s, QByteArray(700, 'm'))), nullptr);
    const std::optional<QUrl> audio = audioFileURL(*note);
    ASSERT_TRUE(audio);
    EXPECT_EQ(QFileInfo(audio->path()).absolutePath(), QFileInfo(recordedFolder).absoluteFilePath());
    EXPECT_EQ(filesIn(recordedFolder).size(), 1);
    EXPECT_TRUE(filesIn(importedFolder).isEmpty());
    EXPECT_EQ(note->audioImportTransaction(), receipt);
}

// A save that fails puts every field back as it was and leaves no copy.
TEST_F(MediaRecovery, aFailedRelinkSaveRestoresTheNote) {
    auto note = makeNote(MessageSourceType::imported);
    // Each field gets a value that a default object would not have, such as 42.0 for the retention
    // start. Putting the fields back to defaults would therefore not pass for restoring them.
    note->setAudioRemovalReason(TranscriptAudioRemovalReason::removedByUser);
    note->setAudioRetentionStartedAt(42.0);
    AudioImportTransactionReceipt receipt = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 10.0);
    receipt.generation = 2;
    note->setAudioImportTransaction(receipt);
    note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ana"_s}});
    note->setSpeakerTurns(QList<SpeakerTurn>{});
    note->setDiarizationRunReceipt(DiarizationRunReceipt{});
    list({note});
    const std::optional<QString> audioBefore = note->audioFileURLString();
    // The save answers at once with a failure. By then the relink has changed the note, so the
    // checks below test the way back and not an early refusal.
    harness.messageIndex.backgroundSaveResult = false;

    const std::exception_ptr error = relink(note, makeFile(u"other.wav"_s, QByteArray(900, 'o')));
    EXPECT_EQ(recoveryCode(error), 3);
    EXPECT_EQ(saves(), 1u);
    EXPECT_EQ(note->audioFileURLString(), audioBefore);
    EXPECT_EQ(note->audioRemovalReason(), TranscriptAudioRemovalReason::removedByUser);
    EXPECT_EQ(note->audioRetentionStartedAt(), 42.0);
    EXPECT_EQ(note->audioImportTransaction(), receipt);
    EXPECT_EQ(note->speakerNames(), (QMap<QString, QString>{{u"S1"_s, u"Ana"_s}}));
    // The turns were set but empty, and the receipt was a default one. What counts is that they
    // are present again.
    EXPECT_TRUE(note->speakerTurns());
    EXPECT_TRUE(note->diarizationRunReceipt());
    EXPECT_TRUE(filesIn(importedFolder).isEmpty());
    EXPECT_EQ(bookmarks.starts, bookmarks.stops);
}

// A FIFO would hang the duration probe and /dev/zero never ends: both are
// refused by the staging's own error before anything reads them.
TEST_F(MediaRecovery, aRelinkRefusesAFileThatIsNoRegularFile) {
    const QString fifo = root.filePath(u"pipe.wav"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The directory is the third kind of entry that can be named but not copied as a file. It and
    // the device, like the pipe, have to be told apart by file type, not by name.
    for (const QString& chosen : {fifo, u"/dev/zero"_s, importedFolder}) {
        SCOPED_TRACE(chosen.toStdString());
        auto note = makeNote(MessageSourceType::imported);
        list({note});
        const std::exception_ptr error = relink(note, chosen);
        // Caught by its own type: this refusal comes from the staging, so recoveryCode would
        // report it only as -1 and could not show which error it was.
        try {
            std::rethrow_exception(error);
        } catch (const AudioImportError& refusal) {
            EXPECT_EQ(refusal.errorDomain(), u"Murmurscribe.AudioImport"_s);
            EXPECT_EQ(refusal.domainCode(), 6);
            EXPECT_EQ(refusal.userText(), u"The selected file is not a regular file"_s);
        } catch (...) {
            ADD_FAILURE() << "another error";
        }
        EXPECT_EQ(note->audioImportTransaction(), std::nullopt);
    }
    // No probe call was made over the three cases, which shows that the type check comes before
    // the measuring.
    EXPECT_EQ(probes, 0);
    EXPECT_TRUE(filesIn(importedFolder).isEmpty());
    EXPECT_EQ(bookmarks.starts, bookmarks.stops);
}

// A name that is no valid UTF-8 is staged and measured by its bytes.
TEST_F(MediaRecovery, aNameThatIsNoUtf8IsRelinkedByItsBytes) {
    const QByteArray bytes(1500, 'u');
    ByteNamedFiles files(root.path());
    // The bytes 0xFF and 0xFE do not occur in valid UTF-8. A conversion to text and back would
    // change the name, and the repair would look for a file that does not exist.
    const QByteArray path = files.write("take-\xff\xfe.wav", bytes);
    auto note = makeNote(MessageSourceType::imported);
    note->setCachedAudioDuration(60.0);
    list({note});
    // Whatever name the probe is given, it must reach these bytes.
    unlistedDuration = 60.0;
    // Called directly and not through the relink helper, which takes a QString. An exception ends
    // the test as a failure here.
    runTask(imports().relinkTranscriptAudio(note, fileURLFromFileSystemPath(path)));
    // Compares content and not names: the probe may be given some other path, as long as it leads
    // to the same file.
    EXPECT_EQ(probedBytes, bytes);
    ASSERT_TRUE(note->audioImportTransaction());
    ASSERT_TRUE(note->audioImportTransaction()->ownedMedia);
    EXPECT_EQ(note->audioImportTransaction()->ownedMedia->byteCount, 1500u);
    EXPECT_EQ(note->audioImportTransaction()->ownedMedia->sourceFileExtension, u"wav"_s);
}

// A note moved to the Recycle Bin while its copy was made stays as it was,
// and the copy goes.
TEST_F(MediaRecovery, aNoteRecycledDuringTheCopyIsLeftAlone) {
    auto note = makeNote(MessageSourceType::imported);
    list({note});
    const QString chosen = makeFile(u"slow.wav"_s, QByteArray(2000, 's'));
    // Held once the regular-file check has opened it: the staging's open.
    holdStagingOpen = true;
    const auto pending = std::make_shared<Pending>();
    // The task object is kept for the whole test, while the outcome is read from the shared
    // Pending.
    const QCoro::Task<> running =
        track(imports().relinkTranscriptAudio(note, fileURLFromFileSystemPath(QFile::encodeName(chosen))), pending);
    // From here the relink is stopped between the measuring and the copying. The note is changed
    // only now, since an earlier deletion would be refused with code 1 at the start.
    ASSERT_TRUE(spinUntil([&] { return ops->isOpenHeld(); }));
    note->setIsDeleted(true);
    ops->releaseHeldOpen();
    ASSERT_TRUE(spinUntil([&] { return pending->done; }));
    // Recycling the note is no failure of the repair, so it ends without an error, and the absence
    // of a save shows that the result was dropped.
    EXPECT_EQ(pending->error, nullptr);
    EXPECT_EQ(note->audioImportTransaction(), std::nullopt);
    EXPECT_TRUE(filesIn(importedFolder).isEmpty());
    EXPECT_EQ(saves(), 0u);
}

// The relink's save is awaited: the note holds the copy once the save is
// asked for, and a failed answer puts the old reference back only while the
// note still holds that copy; the copy goes either way.
TEST_F(MediaRecovery, aRelinkWhoseSaveFailsLateTakesBackOnlyItsOwnReference) {
    for (const bool movedOn : {false, true}) {
        SCOPED_TRACE(movedOn ? "the note moved on meanwhile" : "the note unchanged meanwhile");
        auto note = makeNote(MessageSourceType::imported);
        list({note});
        const std::optional<QString> audioBefore = note->audioFileURLString();
        // An empty result means "do not answer yet": the save stays open until failHeldSave
        // completes it.
        harness.messageIndex.backgroundSaveResult.reset();
        const auto pending = std::make_shared<Pending>();
        const QCoro::Task<> running = track(
            imports().relinkTranscriptAudio(note, fileURLFromFileSystemPath(QFile::encodeName(
                                                      makeFile(u"other.wav"_s, QByteArray(900, 'o'))))),
            pending);
        // Also stops waiting when the relink has ended, so an early refusal shows up at once in
        // the next line and not as a timeout.
        ASSERT_TRUE(spinUntil([&] { return pending->done || harness.messageIndex.waitingBackgroundSaves() == 1; }));
        ASSERT_FALSE(pending->done);
        EXPECT_TRUE(harness.messageIndex.blockingSaves.empty());
        // While the save is open the copy exists and the note already names it. Both have to be
        // undone when the answer is a failure.
        ASSERT_EQ(filesIn(importedFolder).size(), 1);
        EXPECT_EQ(audioFileURL(*note)->fileName(), filesIn(importedFolder).constFirst());
        failHeldSave(*note, *pending, movedOn, audioBefore, 3);
        EXPECT_TRUE(filesIn(importedFolder).isEmpty());
    }
}

// --- Restore -----------------------------------------------------------------------

TEST_F(MediaRecovery, aRestoreIsRefusedForNotesItCannotRepair) {
    const QString video = makeFile(u"clip.mp4"_s, QByteArray(4096, 'v'));
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Message>(MediaRecovery&)> note;
        int code;
    };
    // Code 10 stands for a note that this repair does not apply to, code 12 for one it applies to
    // but whose video cannot be found. The last note's reference names a path where no file was
    // made.
    const Case cases[] = {
        {"recorded note", [](MediaRecovery& t) { return t.makeNote(MessageSourceType::recorded); }, 10},
        {"imported audio note", [](MediaRecovery& t) { return t.makeNote(MessageSourceType::imported); }, 10},
        {"video note in the Recycle Bin",
         [&](MediaRecovery& t) {
             auto note = t.makeVideoNote(video);
             note->setIsDeleted(true);
             return note;
         },
         10},
        {"its video is gone",
         [](MediaRecovery& t) { return t.makeVideoNote(t.root.filePath(u"moved.mp4"_s)); }, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = c.note(*this);
        list({note});
        EXPECT_EQ(recoveryCode(restore(note)), c.code);
        // A refused restore must not leave the id in the active set, or the next attempt would be
        // refused as busy.
        EXPECT_FALSE(imports().activeVideoAudioRecoveryIDs.contains(note->id()));
    }
    EXPECT_EQ(media.probes(), 0);
    EXPECT_EQ(saves(), 0u);
}

// With the referenced audio file in place there is nothing to repair, and the call ends without an
// error. The duration stays 2.0 although the track probe would report 30 s, so the file was not
// inspected again either.
TEST_F(MediaRecovery, aRestoreWithItsAudioPresentDoesNothing) {
    const QString video = makeFile(u"clip.mp4"_s, QByteArray(4096, 'v'));
    auto note = makeVideoNote(video);
    setAudioFileURL(*note, QUrl::fromLocalFile(makeFile(u"present.m4a"_s, minimalM4a())), false, harness.clock);
    const std::optional<QString> before = note->audioFileURLString();
    list({note});
    EXPECT_EQ(restore(note), nullptr);
    EXPECT_EQ(note->audioFileURLString(), before);
    EXPECT_EQ(note->cachedAudioDuration(), 2.0);
    EXPECT_EQ(media.probes(), 0);
    EXPECT_EQ(saves(), 0u);
}

// The note's own video gives the audio back: the extracted file in the
// imported-audio folder, its inspected duration, one save, and every access
// to the video released.
TEST_F(MediaRecovery, aRestoreFromTheRememberedVideo) {
    harness.clock.setNowSeconds(1'900'000'000.0);
    const QString video = makeFile(u"clip.mp4"_s, QByteArray(4096, 'v'));
    auto note = makeVideoNote(video);
    const std::optional<QString> videoURL = note->originalVideoURLString();
    list({note});
    ASSERT_EQ(restore(note), nullptr);
    const std::optional<QUrl> audio = audioFileURL(*note);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->path(), QFileInfo(extractedPath(*note)).absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(extractedPath(*note)));
    // The value comes from inspecting the extracted file; the earlier 2.0 is replaced, not kept as
    // a cache.
    EXPECT_EQ(note->cachedAudioDuration(), 30.0);
    EXPECT_EQ(note->audioRetentionStartedAt(), 1'900'000'000.0);
    // What belongs to the video and the transcript is untouched. Only the audio reference, its
    // duration and the retention start change.
    EXPECT_EQ(note->originalVideoURLString(), videoURL);
    EXPECT_EQ(note->videoThumbnailFilename(), u"video_thumbnail_x.jpg"_s);
    EXPECT_EQ(note->text(), u"words"_s);
    EXPECT_EQ(saves(), 1u);
    // No hold on the video is left and the id is gone from both running sets, so a later restore
    // could start.
    EXPECT_EQ(note->originalVideoAccess()->totalHolds(), 0);
    EXPECT_FALSE(imports().activeVideoAudioRecoveryIDs.contains(note->id()));
    EXPECT_FALSE(imports().videoExtractionOperations.contains(note->id()));
}

// While a restore or an import's extraction of the note runs, another
// restore is refused; the first one then finishes.
TEST_F(MediaRecovery, aSecondRestoreWhileOneRunsIsBusy) {
    const QString video = makeFile(u"clip.mp4"_s, QByteArray(4096, 'v'));
    auto note = makeVideoNote(video);
    list({note});
    // Stops the first restore in the middle of its extraction. Waiting for one export below makes
    // sure that it has got that far before the second one is tried.
    media.hold(FakeVideoMedia::Call::exportAudio);
    const auto first = std::make_shared<Pending>();
    const QCoro::Task<> running = track(imports().restoreMissingVideoAudio(note, std::nullopt), first);
    ASSERT_TRUE(spinUntil([&] { return media.exports() == 1; }));
    EXPECT_TRUE(imports().activeVideoAudioRecoveryIDs.contains(note->id()));
    EXPECT_EQ(recoveryCode(restore(note)), 11);
    media.release();
    ASSERT_TRUE(spinUntil([&] { return first->done; }));
    EXPECT_EQ(first->error, nullptr);
    EXPECT_EQ(note->cachedAudioDuration(), 30.0);

    auto importing = makeVideoNote(video);
    list({note, importing});
    // Only the presence of the id matters here, so a null operation is enough to stand for an
    // import that is extracting.
    imports().videoExtractionOperations.insert(importing->id(), nullptr);
    EXPECT_EQ(recoveryCode(restore(importing)), 11);
    // The refused restore must not clear the import's entry, which it did not make, and must not
    // enter the id as its own.
    EXPECT_TRUE(imports().videoExtractionOperations.contains(importing->id()));
    EXPECT_FALSE(imports().activeVideoAudioRecoveryIDs.contains(importing->id()));
}

// Cancelling the note's video work reaches the restore's extraction.
TEST_F(MediaRecovery, aCancelledRestoreEndsAsCancelled) {
    const QString video = makeFile(u"clip.mp4"_s, QByteArray(4096, 'v'));
    auto note = makeVideoNote(video);
    list({note});
    media.hold(FakeVideoMedia::Call::exportAudio);
    const auto pending = std::make_shared<Pending>();
    const QCoro::Task<> running = track(imports().restoreMissingVideoAudio(note, std::nullopt), pending);
    ASSERT_TRUE(spinUntil([&] { return media.exports() == 1; }));
    // Called once the export is running, so the cancellation has to travel through the registered
    // operation into the extraction.
    imports().cancelRunningVideoImport(note->id());
    ASSERT_TRUE(spinUntil([&] { return pending->done; }));
    bool cancelled = false;
    // The cancellation arrives as the video layer's own error, not as a recovery error, so its
    // kind is checked and not a code.
    visitError(pending->error, [&](const std::exception& held) {
        const auto* video = dynamic_cast<const VideoUtils::VideoError*>(&held);
        cancelled = video && video->kind() == VideoUtils::VideoError::Kind::cancelled;
    });
    EXPECT_TRUE(cancelled);
    // The note may still carry its old reference, so the check is that no file stands behind it.
    EXPECT_FALSE(audioFileURL(*note) && QFileInfo::exists(audioFileURL(*note)->path()));
    EXPECT_TRUE(filesIn(importedFolder).isEmpty());
    EXPECT_FALSE(imports().activeVideoAudioRecoveryIDs.contains(note->id()));
    EXPECT_EQ(saves(), 0u);
}

// A located video that is not the note's is refused by the identity check,
// before anything is extracted.
TEST_F(MediaRecovery, aLocatedVideoOfAnotherLengthIsNotTheNotesVideo) {
    const QString other = makeFile(u"other.mp4"_s, QByteArray(4096, 'v'));
    auto note = makeVideoNote(root.filePath(u"clip.mp4"_s));
    list({note});
    // Only the length is changed, 100 s against the remembered 2 s; the picture size and the file
    // size fit. The differing file name is not what refuses it, since a renamed video is accepted
    // in a later test.
    media.setFacts(VideoStreamFacts{1, 1, 100.0, 160, 90, {1.0, 0.0, 0.0, 1.0}});
    const std::optional<QString> url = note->originalVideoURLString();
    EXPECT_EQ(recoveryCode(restore(note, other)), 15);
    EXPECT_EQ(media.exports(), 0);
    EXPECT_EQ(note->originalVideoURLString(), url);
    EXPECT_TRUE(filesIn(importedFolder).isEmpty());
    EXPECT_EQ(bookmarks.starts, bookmarks.stops);
}

// A note moved to the Recycle Bin while its audio was extracted stays as
// it was, and the extracted file goes.
TEST_F(MediaRecovery, aNoteRecycledDuringTheExtractionIsLeftAlone) {
    const QString video = makeFile(u"clip.mp4"_s, QByteArray(4096, 'v'));
    auto note = makeVideoNote(video);
    const std::optional<QString> audio = note->audioFileURLString();
    list({note});
    media.hold(FakeVideoMedia::Call::exportAudio);
    const auto pending = std::make_shared<Pending>();
    const QCoro::Task<> running = track(imports().restoreMissingVideoAudio(note, std::nullopt), pending);
    ASSERT_TRUE(spinUntil([&] { return media.exports() == 1; }));
    // The note is recycled while the export is held, then the export goes on and succeeds. The
    // restore thus has to look at the note again after the extraction, before it stores anything.
    note->setIsDeleted(true);
    media.release();
    ASSERT_TRUE(spinUntil([&] { return pending->done; }));
    EXPECT_EQ(pending->error, nullptr);
    EXPECT_EQ(note->audioFileURLString(), audio);
    EXPECT_EQ(note->cachedAudioDuration(), 2.0);
    EXPECT_TRUE(filesIn(importedFolder).isEmpty());
    EXPECT_EQ(saves(), 0u);
}

// The extraction itself succeeds and writes a file, but the inspection finds no usable audio in
// it. The file has to go, and the note must not point at it or take a duration from it.
TEST_F(MediaRecovery, anUnusableExtractionIsDeleted) {
    const QString video = makeFile(u"clip.mp4"_s, QByteArray(4096, 'v'));
    auto note = makeVideoNote(video);
    list({note});
    trackProbe.usable = false;
    EXPECT_EQ(recoveryCode(restore(note)), 13);
    EXPECT_TRUE(filesIn(importedFolder).isEmpty());
    EXPECT_EQ(note->cachedAudioDuration(), 2.0);
    EXPECT_EQ(saves(), 0u);
}

// A video located elsewhere moves the note's video reference with the
// audio; both note objects of the id (the detail view's and the list's) end alike.
TEST_F(MediaRecovery, aLocatedVideoMovesTheReferenceOfBothNoteObjects) {
    // The space in the name makes the encoded URL differ from the plain path, so the comparison
    // below also checks the encoding.
    const QString moved = makeFile(u"moved clip.mp4"_s, QByteArray(4096, 'v'));
    auto listed = makeVideoNote(root.filePath(u"clip.mp4"_s));
    // A second object with the listed note's id, itself not in the library. The restore is called
    // on this one, and the listed one has to follow it, or the two would show different audio.
    auto shown = std::make_shared<Message>(listed->id(), listed->timestamp(), listed->createdAt(),
                                           MessageSourceType::imported, listed->originalFilename());
    shown->setOriginalVideoURLString(listed->originalVideoURLString());
    shown->setOriginalVideoSourceIdentity(listed->originalVideoSourceIdentity());
    shown->setCachedAudioDuration(2.0);
    list({listed});

    ASSERT_EQ(restore(shown, moved), nullptr);
    const QString movedURL = fileURLFromFileSystemPath(QFile::encodeName(moved)).toString(QUrl::FullyEncoded);
    for (const std::shared_ptr<Message>& note : {shown, listed}) {
        ASSERT_TRUE(audioFileURL(*note));
        EXPECT_EQ(audioFileURL(*note)->path(), QFileInfo(extractedPath(*note)).absoluteFilePath());
        EXPECT_EQ(note->cachedAudioDuration(), 30.0);
        EXPECT_EQ(note->originalVideoURLString(), movedURL);
        EXPECT_EQ(note->originalVideoBookmarkData(),
                  PlainPathBookmarks::shared().create(QUrl::fromLocalFile(moved), nullptr));
        ASSERT_TRUE(note->originalVideoSourceIdentity());
        // The identity is rewritten for the located file, so its name is now the new one. A later
        // identity check then compares with the file that the note actually refers to.
        EXPECT_EQ(note->originalVideoSourceIdentity()->filename, u"moved clip.mp4"_s);
        EXPECT_EQ(note->originalVideoSourceIdentity()->fileSize, 4096);
    }
    EXPECT_EQ(bookmarks.starts, 1);
    EXPECT_EQ(bookmarks.stops, 1);
    // Two objects are updated, but they are one note, so there is one save.
    EXPECT_EQ(saves(), 1u);
}

// A failed save, or a bookmark that cannot be made, leaves the references
// exactly as they were and no extracted file.
TEST_F(MediaRecovery, aLocatedRestoreThatFailsPutsTheReferencesBack) {
    for (const bool bookmarkFails : {false, true}) {
        SCOPED_TRACE(bookmarkFails ? "bookmark refused" : "save failed");
        const QString moved = makeFile(u"elsewhere.mp4"_s, QByteArray(4096, 'v'));
        auto note = makeVideoNote(root.filePath(u"clip.mp4"_s));
        list({note});
        const std::optional<QString> url = note->originalVideoURLString();
        const std::optional<QByteArray> bookmark = note->originalVideoBookmarkData();
        const std::optional<OriginalVideoSourceIdentity> identity = note->originalVideoSourceIdentity();
        const std::optional<QString> audio = note->audioFileURLString();
        bookmarks.refuseCreate = bookmarkFails;
        // With the bookmark refused, a save would succeed, so the failure can only come from the
        // bookmark. In the other pass the bookmark is made and the save fails.
        harness.messageIndex.backgroundSaveResult = bookmarkFails;

        const std::exception_ptr error = restore(note, moved);
        ASSERT_NE(error, nullptr);
        // Only the failed save is tied to a code. For the refused bookmark it is enough that some
        // error arrives and that the references are back.
        if (!bookmarkFails) {
            EXPECT_EQ(recoveryCode(error), 14);
        }
        EXPECT_EQ(note->originalVideoURLString(), url);
        EXPECT_EQ(note->originalVideoBookmarkData(), bookmark);
        EXPECT_EQ(note->originalVideoSourceIdentity(), identity);
        EXPECT_EQ(note->audioFileURLString(), audio);
        EXPECT_EQ(note->cachedAudioDuration(), 2.0);
        EXPECT_TRUE(filesIn(importedFolder).isEmpty());
        EXPECT_EQ(note->originalVideoAccess()->totalHolds(), 0);
    }
    EXPECT_EQ(bookmarks.starts, bookmarks.stops);
}

// The restore's save is awaited: a failed answer takes back only a note
// that still holds the restored audio, and the extracted file goes.
TEST_F(MediaRecovery, aRestoreWhoseSaveFailsLateTakesBackOnlyItsOwnAudio) {
    for (const bool movedOn : {false, true}) {
        SCOPED_TRACE(movedOn ? "the note moved on meanwhile" : "the note unchanged meanwhile");
        auto note = makeVideoNote(makeFile(u"clip.mp4"_s, QByteArray(4096, 'v')));
        list({note});
        const std::optional<QString> audioBefore = note->audioFileURLString();
        harness.messageIndex.backgroundSaveResult.reset();
        const auto pending = std::make_shared<Pending>();
        const QCoro::Task<> running = track(imports().restoreMissingVideoAudio(note, std::nullopt), pending);
        ASSERT_TRUE(spinUntil([&] { return pending->done || harness.messageIndex.waitingBackgroundSaves() == 1; }));
        ASSERT_FALSE(pending->done);
        EXPECT_TRUE(harness.messageIndex.blockingSaves.empty());
        EXPECT_EQ(audioFileURL(*note)->path(), QFileInfo(extractedPath(*note)).absoluteFilePath());
        // The restore still counts as running while its save is open, so another restore of the
        // note is refused until the answer is in.
        EXPECT_TRUE(imports().activeVideoAudioRecoveryIDs.contains(note->id()));
        failHeldSave(*note, *pending, movedOn, audioBefore, 14);
        EXPECT_FALSE(QFileInfo::exists(extractedPath(*note)));
        EXPECT_FALSE(imports().activeVideoAudioRecoveryIDs.contains(note->id()));
    }
}

// A located video that is no regular file is refused before the probe opens it.
TEST_F(MediaRecovery, aLocatedVideoThatIsNoRegularFileIsRefused) {
    const QString fifo = root.filePath(u"pipe.mp4"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto note = makeVideoNote(root.filePath(u"clip.mp4"_s));
    list({note});
    // Opening a pipe for reading without a writer blocks, so the type has to be checked before the
    // media probe. A probe count of zero below confirms that order.
    const std::exception_ptr error = restore(note, fifo);
    bool refused = false;
    visitError(error, [&](const std::exception& held) {
        const auto* staging = dynamic_cast<const AudioImportError*>(&held);
        refused = staging && staging->kind() == AudioImportError::Kind::sourceNotRegularFile;
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(media.probes(), 0);
    EXPECT_FALSE(imports().activeVideoAudioRecoveryIDs.contains(note->id()));
    EXPECT_EQ(bookmarks.starts, bookmarks.stops);
}

// --- Over FFmpeg ---------------------------------------------------------------------

namespace mediarecoverytest {

// The program's own layers: FFmpeg's probe, extraction and track inspection.
class MediaRecoveryOverFfmpeg : public ::testing::Test {
public:
    // Attaches only the dialogs, the stager and the cloud status. The track inspection and the
    // recovery layers are not replaced here, unlike in the fixture above.
    MediaRecoveryOverFfmpeg() {
        harness.messageIndex.backgroundSaveResult = true;
        QDir().mkpath(importedFolder);
        harness.library.audioDirectories.insert(MessageSourceType::imported, importedFolder);
        state->mediaImport().attachImportLayers(dialogs, stager, cloud);
    }
    ~MediaRecoveryOverFfmpeg() override { stager->waitUntilIdle(); }

    QTemporaryDir root;
    QString importedFolder = root.filePath(u"Audio/Imported"_s);
    std::shared_ptr<FaultInjectingFileOps> ops = std::make_shared<FaultInjectingFileOps>();
    std::shared_ptr<FakeClock> stagingClock = std::make_shared<FakeClock>();
    std::shared_ptr<ImportStager> stager = std::make_shared<ImportStager>(ops, stagingClock);
    std::shared_ptr<FakeCloudFileStatus> cloud = std::make_shared<FakeCloudFileStatus>();
    FakeDialogService dialogs;
    StateHarness harness;
    // Last again, so the state goes before the harness and the objects attached to it.
    std::unique_ptr<VirevidState> state = harness.makeState();
};

} // namespace mediarecoverytest

TEST_F(MediaRecoveryOverFfmpeg, aRelinkMeasuresTheChosenFile) {
    const QString chosen = root.filePath(u"talk.m4a"_s);
    // Copied under an audio extension on purpose: a chosen .mp4 counts as a video and is refused
    // with code 1 before it is measured.
    ASSERT_TRUE(QFile::copy(VideoFixtures::shared().path(u"audio-only.mp4"_s), chosen));
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::imported, u"a.m4a"_s);
    note->setCachedAudioDuration(2.0);
    setLibrary(*state, {note});

    runTask(state->mediaImport().relinkTranscriptAudio(note, fileURLFromFileSystemPath(QFile::encodeName(chosen))));
    ASSERT_TRUE(note->audioImportTransaction());
    const OwnedAudioImportReceipt& owned = *note->audioImportTransaction()->ownedMedia;
    ASSERT_TRUE(owned.sourceDurationSeconds);
    // Real media seldom has an exact length, as encoded audio comes in whole frames, so 0.1 s of
    // difference is allowed.
    EXPECT_NEAR(*owned.sourceDurationSeconds, 2.0, 0.1);
    EXPECT_EQ(owned.durationAssessment, AudioImportDurationAssessment::complete);
    EXPECT_EQ(owned.sourceFileExtension, u"m4a"_s);
    ASSERT_TRUE(audioFileURL(*note));
    EXPECT_TRUE(QFileInfo(audioFileURL(*note)->path()).isFile());
}

TEST_F(MediaRecoveryOverFfmpeg, aRestoreExtractsTheVideosAudio) {
    const QString video = root.filePath(u"quarter.mp4"_s);
    ASSERT_TRUE(QFile::copy(VideoFixtures::shared().path(u"quarter.mp4"_s), video));
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::imported,
                                          u"quarter.mp4"_s);
    note->setOriginalVideoAccess(std::make_unique<OriginalVideoAccess>(
        PlainPathBookmarks::shared(), [](const QString& path) { return QFileInfo::exists(path); }));
    // The note has a URL but neither a bookmark nor an identity, so this restore has to find the
    // video by its path alone.
    note->setOriginalVideoURLString(QUrl::fromLocalFile(video).toString(QUrl::FullyEncoded));
    note->setCachedAudioDuration(2.0);
    setLibrary(*state, {note});

    runTask(state->mediaImport().restoreMissingVideoAudio(note, std::nullopt));
    ASSERT_TRUE(audioFileURL(*note));
    EXPECT_EQ(QFileInfo(audioFileURL(*note)->path()).fileName(), VideoUtils::extractedAudioFileName(note->id()));
    EXPECT_TRUE(QFileInfo(audioFileURL(*note)->path()).isFile());
    ASSERT_TRUE(note->cachedAudioDuration());
    EXPECT_NEAR(*note->cachedAudioDuration(), 2.0, 0.1);
    EXPECT_EQ(note->originalVideoAccess()->totalHolds(), 0);
}
