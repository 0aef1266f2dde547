/*
 * Checks how audio files that no note refers to become notes, using real files in the library
 * folders. Recovery has two halves: a scan on the global thread pool, and a commit that runs as
 * posted work on the GUI thread, so a test has to wait for the pool and then run the posted work
 * before it sees a result. A gated probe can hold the scan inside its first file while the test
 * cancels, deletes a file or starts a recording. The in-flight flag and the generation number in
 * the library state show whether a scan was started or cancelled.
 */
#include "state/library/unindexed/UnindexedRecordingRecovery.h"

#include "support/TestFiles.h"
#include "UnindexedRecoveryFixture.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/NoteMediaReferences.h"
#include "audio/AudioFixtures.h"
#include "library/media/MediaFileProbe.h"
#include "library/storage/PendingMediaDeletionRecord.h"
#include "support/PrintTo.h"
#include "support/WavWriter.h"
#include "state/recording/RecordingState.h"
#include "state/library/LibraryState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QFileInfo>
#include <QtEndian>

#include <atomic>
#include <semaphore>

using namespace Qt::Literals::StringLiterals;

namespace {

// A new UUID on each call keeps the files of one test from overwriting each other and gives the
// brace-free form that the scan accepts.
QString unindexedRecordingName(const QString& extension = u"wav"_s) {
    return u"output_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.' + extension;
}

// The recordings' probe, optionally holding the scan inside its first probe until
// the test lets it go on.
class GatedProbe final : public AudioFileProbe {
public:
    // Runs on the scan's thread. The counter is raised before the gate is tested, so only the
    // first probe after calls was zero can block; later files pass even while gated is set. The
    // gate comes before the real probe, so whatever the test does to the file meanwhile is what
    // the real probe sees.
    std::optional<AudioFileLength> length(const QString& path) const override {
        ++calls;
        if (gated && calls == 1) {
            entered.release();
            proceed.acquire();
        }
        return MediaFileProbe::shared().length(path);
    }

    // Not atomic, so tests change it only while no scan is running: before a start or after
    // finishScan().
    bool gated = false;
    // Atomic because the scan's thread counts while the test reads; mutable, like the semaphores,
    // because length() is const.
    mutable std::atomic<int> calls = 0;
    // Both semaphores start at 0, so an acquire blocks until the other side has released.
    mutable std::binary_semaphore entered{0};
    mutable std::binary_semaphore proceed{0};
};

class UnindexedRecordingRecoveryTest : public UnindexedRecoveryFixture {
protected:
    // A test that ends early through a failed assertion may leave the scan blocked in the probe.
    // The release lets it go on, and the wait keeps it from touching the probe after this class's
    // members are destroyed; the wait in the base destructor would come too late for that.
    ~UnindexedRecordingRecoveryTest() override {
        probe.proceed.release();
        QThreadPool::globalInstance()->waitForDone();
    }

    // A recording a killed recorder left: sizes in the header still 0.
    QString writeRecording(MessageSourceType source, const QString& name = unindexedRecordingName(), qint64 frames = 8'000) {
        const QString path = folder(source) + u'/' + name;
        WavWriter{.brokenSizes = true}.write(path, frames);
        return path;
    }
    // Runs the scan to its end and delivers its result to the GUI thread.
    void finishScan() {
        // The wait must come first, because the result is posted by the scan and would otherwise
        // not be in the queue yet. A timeout leaves only this helper, not the calling test.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30'000)) << "the scan did not end";
        runPostedWork();
    }
    void recoverNow() {
        recovery.recoverUnindexedRecordings();
        finishScan();
    }
    // A WAV file stores its size minus 8 as a little-endian 32-bit number at offset 4: a file of
    // 16,044 bytes counts as repaired if that field holds 16,036. The broken recordings hold 0
    // there. Files of 44 bytes or fewer, which have no room for samples after a plain header,
    // count as not repaired.
    static bool headerRepaired(const QString& path) {
        const QByteArray bytes = readFileBytes(path);
        return bytes.size() > 44 && qFromLittleEndian<quint32>(bytes.constData() + 4) == quint32(bytes.size() - 8);
    }
    // Gives one entry per note in list order, with an empty string for a note without audio, so
    // the indices match those of the message list.
    QList<QString> audioPaths() const {
        QList<QString> paths;
        for (const std::shared_ptr<Message>& note : state->messages())
            paths.append(audioFileURL(*note) ? mediaPathOf(*audioFileURL(*note)) : QString());
        return paths;
    }

    // Must stay declared before recovery, which is constructed with it; it is then also destroyed
    // after it.
    GatedProbe probe;
    UnindexedRecordingRecovery recovery{context(), probe};
};

} // namespace

TEST_F(UnindexedRecordingRecoveryTest, aRecordingWithoutANoteBecomesANoteWithARepairedHeader) {
    // The load has to come before saveMessages() below, since the library refuses to save until
    // one has completed.
    load();
    const std::shared_ptr<Message> existing = makeNote();
    state->setMessages({existing});
    ASSERT_TRUE(state->library().saveMessages());
    // The frame counts decide the durations expected further down: 16,000 frames give 1.0 s and
    // 8,000 give 0.5 s. The second file's upper-case extension shows that the case of the
    // extension does not matter.
    const QString quick = writeRecording(MessageSourceType::fnQuick, unindexedRecordingName(), 16'000);
    const QString recorded = writeRecording(MessageSourceType::recorded, unindexedRecordingName(u"WAV"_s), 8'000);
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The first six names miss the pattern: no prefix and no UUID, something that is not a UUID,
    // another extension, a capital in the prefix, braces, and a leading dot. The last has a valid
    // name but lies in the folder for imports, which is not searched.
    const QStringList ignored = {
        writeRecording(MessageSourceType::recorded, u"recording.wav"_s),
        writeRecording(MessageSourceType::recorded, u"output_not-a-uuid.wav"_s),
        writeRecording(MessageSourceType::recorded, u"output_"_s + uuid + u".mp3"_s),
        writeRecording(MessageSourceType::recorded, u"Output_"_s + uuid + u".wav"_s),
        writeRecording(MessageSourceType::recorded, u"output_{"_s + uuid + u"}.wav"_s),
        writeRecording(MessageSourceType::recorded, u".output_"_s + uuid + u".wav"_s),
        writeRecording(MessageSourceType::imported, unindexedRecordingName()),
    };
    // A WAV file without a single frame. Its name and folder qualify, so it is the lack of audio
    // that keeps it from becoming a note.
    const QByteArray truncated = WavWriter{}.bytes(0);
    const QString unreadable = folder(MessageSourceType::recorded) + u'/' + unindexedRecordingName();
    QFile unreadableFile(unreadable);
    ASSERT_TRUE(unreadableFile.open(QIODevice::WriteOnly));
    unreadableFile.write(truncated);
    unreadableFile.close();

    recoverNow();

    ASSERT_EQ(state->messages().size(), 3);
    EXPECT_EQ(state->messages().at(0), existing);
    EXPECT_EQ(audioPaths().mid(1), (QList<QString>{quick, recorded})) << "Quick before Recorded, list order kept";
    const struct {
        MessageSourceType source;
        double duration;
    } expected[] = {{MessageSourceType::fnQuick, 1.0}, {MessageSourceType::recorded, 0.5}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Message& note = *state->messages().at(i + 1);
        EXPECT_EQ(note.text(), u"Transcribing..."_s);
        EXPECT_EQ(note.sourceType(), expected[i].source);
        // Exact comparison works here because 1.0 and 0.5 have exact binary values.
        EXPECT_EQ(note.cachedAudioDuration(), expected[i].duration);
        EXPECT_EQ(note.transcriptionStatus(), MessageTranscriptionStatus::normal);
        EXPECT_FALSE(note.isDeleted());
        EXPECT_FALSE(QFileInfo(audioPaths().at(i + 1)).fileName().contains(note.id().toString(QUuid::WithoutBraces)))
            << "a new id, not the one in the file name";
    }
    EXPECT_TRUE(headerRepaired(quick));
    EXPECT_TRUE(headerRepaired(recorded));
    for (const QString& path : ignored) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(headerRepaired(path)) << "never probed";
    }
    EXPECT_EQ(readFileBytes(unreadable), truncated) << "left alone, never deleted";
    EXPECT_EQ(notesOnDisk().size(), 3);
    EXPECT_EQ(log.count(u"VirevidState: Recovered 2 unindexed recording(s)"_s), 1);
    EXPECT_FALSE(state->library().unindexedRecoveryInFlight);

    // The saved notes now refer to both files, so a second run finds nothing unindexed and must
    // leave the index and the audio byte for byte as they are.
    const QByteArray index = indexBytes();
    const QByteArray quickBytes = readFileBytes(quick);
    recoverNow();
    EXPECT_EQ(state->messages().size(), 3) << "a second run adopts nothing";
    EXPECT_EQ(indexBytes(), index);
    EXPECT_EQ(readFileBytes(quick), quickBytes);
    EXPECT_EQ(log.countStartingWith(u"VirevidState: Recovered"_s), 1);
}

// Six files are each claimed in another way: by a note, by a note in the recycle bin, by a
// quarantined row, by a pending deletion marker, by file name only, and by a path through a link.
// None may be adopted or changed, in the first run or in a second one.
TEST_F(UnindexedRecordingRecoveryTest, leavesAloneWhatANoteAQuarantinedRowOrAMarkerReferences) {
    const QString byNote = writeRecording(MessageSourceType::recorded);
    const QString inRecycleBin = writeRecording(MessageSourceType::fnQuick);
    const QString byQuarantine = writeRecording(MessageSourceType::recorded);
    const QString byMarker = writeRecording(MessageSourceType::recorded);
    const QString byName = writeRecording(MessageSourceType::recorded);
    // A library reached through a link: the note names the file through it.
    const QString alias = fixture.root.path() + u"/alias"_s;
    ASSERT_TRUE(QFile::link(library(), alias));
    const QString throughLink = writeRecording(MessageSourceType::recorded);

    const std::shared_ptr<Message> noted = makeNote();
    setAudioFileURL(*noted, QUrl::fromLocalFile(byNote), false, fixture.clock);
    const std::shared_ptr<Message> deleted = makeNote(MessageSourceType::fnQuick);
    setAudioFileURL(*deleted, QUrl::fromLocalFile(inRecycleBin), false, fixture.clock);
    deleted->setIsDeleted(true);
    // Folder and letter case both differ from the real file, so only a comparison of lower-cased
    // file names can connect this note with it.
    const std::shared_ptr<Message> elsewhere = makeNote();
    setAudioFileURL(*elsewhere, QUrl::fromLocalFile(u"/Volumes/Old/Murmurscribe/Audio/Recorded/"_s
                                                    + QFileInfo(byName).fileName().toUpper()),
                    false, fixture.clock);
    // The path string differs from the scanned one although both lead to the same file. The log
    // line expected below counts just one match by name, so this file must not be that one.
    const std::shared_ptr<Message> linked = makeNote();
    setAudioFileURL(*linked,
                    QUrl::fromLocalFile(alias + u"/Audio/Recorded/"_s + QFileInfo(throughLink).fileName()), false,
                    fixture.clock);
    // The rows are put together here because the last one is deliberately incomplete and cannot
    // come from a Message.
    QJsonArray rows;
    for (const auto& note : {noted, deleted, elsewhere, linked})
        rows.append(messageRowJson(*note));
    // Lacks the required "text": quarantined at the load.
    rows.append(QJsonObject{{u"id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                            {u"timestamp"_s, u"2026-12-16 10:00"_s},
                            {u"audioFileURLString"_s, QUrl::fromLocalFile(byQuarantine).toString()}});
    writeIndex(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    QDir().mkpath(library() + u"/.pending-media-deletions"_s);
    const QUuid markerID = QUuid::createUuid();
    const PendingMediaDeletionRecord marker{markerID, u"recorded"_s,
                                            {{byMarker, folder(MessageSourceType::recorded)}}, 1'767'261'600};
    // The marker file is named after the same id that its content carries, in upper case.
    QFile markerFile(library() + u"/.pending-media-deletions/"_s + markerID.toString(QUuid::WithoutBraces).toUpper()
                     + u".json"_s);
    ASSERT_TRUE(markerFile.open(QIODevice::WriteOnly));
    markerFile.write(marker.toJson());
    markerFile.close();
    load();
    // Five rows were written; the one without a text is set aside, so four notes load.
    ASSERT_EQ(state->messages().size(), 4);
    ASSERT_TRUE(storage->quarantinedMediaReferences().paths.contains(byQuarantine));
    // Has the same settings and frame count as writeRecording() uses by default, so it is the
    // expected content of all six files.
    const QByteArray untouched = WavWriter{.brokenSizes = true}.bytes(8'000);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        log.clear();
        recoverNow();
        EXPECT_EQ(state->messages().size(), 4);
        for (const QString& path : {byNote, inRecycleBin, byQuarantine, byMarker, byName, throughLink}) {
            SCOPED_TRACE(path.toStdString());
            EXPECT_EQ(readFileBytes(path), untouched) << "a referenced file is never repaired";
        }
        // Comparing the whole filtered list also requires that each run logs this line exactly
        // once. The single match by filename is byName, whose note points to another folder.
        EXPECT_EQ(log.lines().filter(u"Unindexed recording scan kept"_s),
                  QStringList{u"VirevidState: Unindexed recording scan kept 1 recording(s) by filename (4 by path): "
                              u"stored note paths spell this library differently"_s});
    }
}

TEST_F(UnindexedRecordingRecoveryTest, anM4aRecordingWithoutANoteBecomesANoteOfItsLength) {
    load();
    const QString path = folder(MessageSourceType::recorded) + u'/' + unindexedRecordingName(u"m4a"_s);
    ASSERT_TRUE(QFile::copy(AudioFixtures::shared().path(u"sine-44k-stereo.m4a"_s), path));

    recoverNow();

    ASSERT_EQ(state->messages().size(), 1);
    EXPECT_EQ(audioPaths(), QList<QString>{path});
    // The length may differ from 2.0 by up to 0.05 s, unlike the WAV durations, which are compared
    // exactly. A missing duration becomes 0 and fails the check.
    EXPECT_NEAR(state->messages().front()->cachedAudioDuration().value_or(0), 2.0, 0.05);
}

TEST_F(UnindexedRecordingRecoveryTest, skipsAFileModifiedWithinTheLastTenSeconds) {
    load();
    const QString path = writeRecording(MessageSourceType::recorded);
    const QByteArray bytes = readFileBytes(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The time is set by hand because the fixture's clock runs a minute ahead, so a file just
    // written would already count as settled. Two seconds before that clock lies inside the
    // ten-second window.
    ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(qint64(fixture.clock.nowSeconds()) - 2),
                                 QFileDevice::FileModificationTime));
    file.close();

    recoverNow();
    EXPECT_TRUE(state->messages().isEmpty());
    EXPECT_EQ(readFileBytes(path), bytes) << "a recorder may still be writing it";
    EXPECT_EQ(probe.calls, 0);

    // The file's age goes from 2 to 12 seconds, past the window, without touching the file itself.
    fixture.clock.advance(10.0);
    recoverNow();
    ASSERT_EQ(state->messages().size(), 1);
    EXPECT_EQ(audioPaths(), QList<QString>{path});
}

TEST_F(UnindexedRecordingRecoveryTest, aScanCancelledMidwayAdoptsNothingAndTheNextOneDoes) {
    load();
    writeRecording(MessageSourceType::recorded);
    writeRecording(MessageSourceType::recorded);
    probe.gated = true;

    recovery.recoverUnindexedRecordings();
    // Returns once the scan is inside its first probe, so the calls that follow surely meet a
    // running scan.
    probe.entered.acquire();
    const quint64 generation = state->library().unindexedRecoveryGeneration;
    recovery.recoverUnindexedRecordings();
    EXPECT_EQ(state->library().unindexedRecoveryGeneration, generation) << "one scan at a time";
    // Cancelling does not wait for the scan: the flag is down and the generation one higher while
    // the thread is still held in the probe.
    recovery.cancelUnindexedRecovery();
    EXPECT_FALSE(state->library().unindexedRecoveryInFlight);
    EXPECT_EQ(state->library().unindexedRecoveryGeneration, generation + 1);
    probe.proceed.release();
    finishScan();

    EXPECT_TRUE(state->messages().isEmpty());
    // Two files were waiting, so a count of 1 means that the second was never reached.
    EXPECT_EQ(probe.calls, 1) << "the scan stopped before the next file";
    EXPECT_TRUE(notesOnDisk().isEmpty());

    probe.gated = false;
    recoverNow();
    EXPECT_EQ(state->messages().size(), 2);
}

TEST_F(UnindexedRecordingRecoveryTest, aRecordingInProgressKeepsTheScanFromStartingOrCommitting) {
    load();
    writeRecording(MessageSourceType::fnQuick);
    struct Flag {
        const char* name;
        std::function<void(VirevidState&, bool)> set;
    };
    const Flag flags[] = {
        {"isRecording", [](VirevidState& s, bool on) { s.setRecording(on); }},
        {"recordingStopInProgress", [](VirevidState& s, bool on) { s.recording().recordingStopInProgress = on; }},
        {"shortcutRecordingInProgress", [](VirevidState& s, bool on) { s.voiceTyping().shortcutRecordingInProgress = on; }},
        {"fnKeyRecordingStarted", [](VirevidState& s, bool on) { s.voiceTyping().fnKeyRecordingStarted = on; }},
    };
    // Each round tests one flag at two moments. Set before the start, it keeps the scan from
    // starting, so the generation stays and nothing is probed. Set while the scan is held, it lets
    // the scan finish but has the commit dropped.
    for (const Flag& flag : flags) {
        SCOPED_TRACE(flag.name);
        flag.set(*state, true);
        const quint64 generation = state->library().unindexedRecoveryGeneration;
        recovery.recoverUnindexedRecordings();
        EXPECT_FALSE(state->library().unindexedRecoveryInFlight);
        EXPECT_EQ(state->library().unindexedRecoveryGeneration, generation);
        finishScan();
        EXPECT_EQ(probe.calls, 0);

        // Started before the recording, committed while it runs.
        flag.set(*state, false);
        // The gate holds only the first counted call, so without this reset a later round would
        // wait forever for entered.
        probe.calls = 0;
        probe.gated = true;
        log.clear();
        recovery.recoverUnindexedRecordings();
        probe.entered.acquire();
        flag.set(*state, true);
        probe.proceed.release();
        finishScan();
        EXPECT_TRUE(state->messages().isEmpty());
        // The flag must come down even if the commit is skipped, or the next start would be taken
        // for a second scan and ignored.
        EXPECT_FALSE(state->library().unindexedRecoveryInFlight);
        EXPECT_TRUE(log.contains(u"VirevidState: Skipping unindexed recovery commit (recording in progress)"_s));
        flag.set(*state, false);
        probe.gated = false;
        probe.calls = 0;
    }
    // A skipped commit loses nothing: with all flags down, the same file is adopted after all.
    recoverNow();
    EXPECT_EQ(state->messages().size(), 1);
}

TEST_F(UnindexedRecordingRecoveryTest, aFileRemovedBeforeTheCommitBecomesNoNote) {
    load();
    const QString path = writeRecording(MessageSourceType::recorded);
    probe.gated = true;
    recovery.recoverUnindexedRecordings();
    probe.entered.acquire();
    // The scan is held before the real probe, so the file is already gone when its length is read.
    ASSERT_TRUE(QFile::remove(path));
    probe.proceed.release();
    finishScan();

    EXPECT_TRUE(state->messages().isEmpty());
    EXPECT_FALSE(state->library().unindexedRecoveryInFlight);
}

TEST_F(UnindexedRecordingRecoveryTest, aFailedSaveTakesTheRecoveredNotesOutAgain) {
    // Without a completed load of the library folder every save is refused.
    const std::shared_ptr<Message> existing = makeNote();
    state->setMessages({existing});
    const QString path = writeRecording(MessageSourceType::recorded);

    recoverNow();

    // The recovered note is out again and the existing one is still the same object.
    EXPECT_EQ(state->messages(), QList<std::shared_ptr<Message>>{existing});
    EXPECT_TRUE(log.contains(
        u"VirevidState: Deferred unindexed recording recovery because messages.json could not be saved"_s));
    EXPECT_FALSE(log.contains(u"VirevidState: Recovered 1 unindexed recording(s)"_s));
    EXPECT_TRUE(QFileInfo::exists(path));

    // No index was ever written, so this load drops the existing note from the list; that is why
    // the recovered recording is the only entry expected below.
    load();
    recoverNow();
    EXPECT_EQ(audioPaths(), QList<QString>{path}) << "found again by the next scan";
}

// Three paths give two keys, because the first two differ only in folder and letter case. The
// function needs no library, hence a plain test without the fixture.
TEST(UnindexedRecordingRecovery, filenameKeysAreTheLowerCasedLastComponents) {
    EXPECT_EQ(lowercasedFilenameSet({u"/a/B/Output_X.WAV"_s, u"/c/output_x.wav"_s, u"rel/Name.m4a"_s}),
              (QSet<QString>{u"output_x.wav"_s, u"name.m4a"_s}));
}
