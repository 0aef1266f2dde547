#include "state/library/LibraryOperations.h"
#include "state/library/LibraryState.h"

#include "core/StoredJson.h"
#include "fakes/library/ReloadAndWait.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/NoteMediaReferences.h"
#include "state/library/StateLibraryLifecycle.h"
#include "state/library/imports/ImportLeftovers.h"
#include "state/library/imports/ImportLibraryFixture.h"
#include "state/library/recycle/LibraryRecycleBin.h"
#include "library/storage/PendingMediaDeletionRecord.h"
#include "support/RunTask.h"
#include "support/PrintTo.h"
#include "support/WavWriter.h"

#include <QDateTime>
#include <QDirIterator>
#include <QThreadPool>
#include <QtEndian>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kOperationsProcessingAudio = u"Processing audio..."_s;
const QString kTranscribing = u"Transcribing..."_s;
// Larger than any size limit the housekeeping offers: a load must never
// prune by size. Sparse, so the fixture costs no disk space.
constexpr qint64 kOversizedBytes = 2'684'354'560;
constexpr qint64 kHalfCopiedBytes = 1'610'612'736;

QString operationsRecordingName() {
    return u"output_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces) + u".wav"_s;
}

std::shared_ptr<Message> makeOperationsNote(MessageSourceType source, const QString& text) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, 1'767'261'600.0, source,
                                          std::nullopt);
    note->setText(text);
    note->setRawText(text);
    return note;
}

qint64 sizeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_size) : -1;
}

bool headerRepaired(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(8);
    return head.size() == 8 && qFromLittleEndian<quint32>(head.constData() + 4) == quint32(file.size() - 8);
}

// The file grows to `bytes` without writing them: the tail is a hole.
void extendSparsely(const QString& path, qint64 bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path.toStdString();
    EXPECT_EQ(::ftruncate(fd, off_t(bytes)), 0);
    ::close(fd);
}

void makeLink(const QString& target, const QString& link) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << link.toStdString();
}

// What one run leaves behind, to compare a second run against.
struct LibrarySnapshot {
    QString index;
    // Every entry under the library folder, links not followed.
    QStringList entries;
    // The note list as rows, in list order.
    QStringList notes;
};

// The start-up and reload of StateLibraryLifecycle over a real library store
// in a fixture home folder, with the operations it builds running every
// repair for real. The clock stands a minute after the real time, so files
// written by the test count as settled; ages are set against it.
class LibraryOperationsTest : public ImportLibraryTest {
protected:
    LibraryOperationsTest() {
        fixture.clock.setNowSeconds(double(QDateTime::currentSecsSinceEpoch()) + 60.0);
        fixture.settings.setValue(u"hasCompletedOnboarding"_s, true);
        for (const MessageSourceType source : {MessageSourceType::fnQuick, MessageSourceType::recorded})
            QDir().mkpath(audioFolder(source));
        lifecycle->attach(context());
    }
    ~LibraryOperationsTest() override {
        QThreadPool::globalInstance()->waitForDone();
        state.reset();
        storage->waitForPendingSaves();
        lifecycle.reset();
    }

    QString audioFolder(MessageSourceType source) const {
        return library() + u"/Audio/"_s + TranscriptStorage::audioSubfolder(source);
    }
    QString imported(const QString& name) const { return importedFolder() + u'/' + name; }
    QString markerFolder() const { return library() + u"/.pending-media-deletions"_s; }
    QString markerPath(const QUuid& id) const { return markerFolder() + u'/' + StoredJson::uuidFileNameText(id) + u".json"_s; }
    QStringList markers() const {
        return QDir(markerFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    void attachAudio(Message& note, const QString& path) {
        setAudioFileURL(note, QUrl::fromLocalFile(path), false, fixture.clock);
    }
    static std::optional<QString> audioPath(const Message& note) {
        const std::optional<QUrl> url = audioFileURL(note);
        return url ? std::optional<QString>(mediaPathOf(*url)) : std::nullopt;
    }
    std::shared_ptr<Message> noteWithAudio(const QString& path) const {
        for (const std::shared_ptr<Message>& note : state->messages()) {
            if (audioPath(*note) == path)
                return note;
        }
        return nullptr;
    }
    // A committed marker as the store writes it before the index drops the note.
    void commitMarker(const QUuid& id, MessageSourceType source, const QStringList& files) {
        QList<OwnedMediaFile> owned;
        for (const QString& file : files) {
            const std::optional<OwnedMediaFile> one = storage->ownedMediaFile(file, source);
            ASSERT_TRUE(one) << file.toStdString();
            owned.append(*one);
        }
        ASSERT_TRUE(storage->recordPendingMediaDeletion(id, source, owned));
        ASSERT_TRUE(exists(markerPath(id)));
    }
    void writeIndex(const QList<std::shared_ptr<Message>>& notes) {
        QJsonArray rows;
        for (const std::shared_ptr<Message>& note : notes)
            rows.append(messageRowJson(*note));
        writeFile(indexPath(), QJsonDocument(rows).toJson(QJsonDocument::Compact));
    }
    static std::shared_ptr<Message> audioImport(const QUuid& transaction, double startedAt) {
        std::shared_ptr<Message> note = makeOperationsNote(MessageSourceType::imported, kOperationsProcessingAudio);
        note->setAudioImportTransaction(AudioImportTransactionReceipt::begin(transaction, false, startedAt));
        return note;
    }

    // What the start-up leaves running: the unindexed scan and the
    // verification of staged copies, both ending on the GUI thread.
    bool backgroundWorkRuns() const {
        if (state->library().unindexedRecoveryInFlight || QThreadPool::globalInstance()->activeThreadCount() > 0)
            return true;
        if (lifecycle->operations() && lifecycle->operations()->importLeftovers().cleanupsInFlight() > 0)
            return true;
        for (const std::shared_ptr<Message>& note : state->messages()) {
            const std::optional<AudioImportTransactionReceipt>& receipt = note->audioImportTransaction();
            if (!note->isDeleted() && receipt && audioImportStageIsInFlight(receipt->stage))
                return true;
        }
        return false;
    }
    void settle() {
        ASSERT_TRUE(spinUntil([&] { return !backgroundWorkRuns(); })) << "the background repairs did not end";
    }
    void startUp() {
        lifecycle->loadMessages(true);
        settle();
    }
    void reload() {
        ASSERT_TRUE(reloadAndWait(*lifecycle));
        settle();
    }
    // A new process over the same library folder: a fresh store, lifecycle and state.
    void relaunch() {
        state.reset();
        storage->waitForPendingSaves();
        lifecycle.reset();
        storage = fixture.makeStorage();
        lifecycle = std::make_unique<StateLibraryLifecycle>(*storage);
        state = std::make_unique<VirevidState>(services(), true);
        lifecycle->attach(context());
    }

    LibrarySnapshot snapshot() const {
        LibrarySnapshot taken{QString::fromUtf8(indexBytes()), {}, {}};
        const QDir root(library());
        QDirIterator it(library(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat info {};
            EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
            QString entry = root.relativeFilePath(path);
            if (S_ISLNK(info.st_mode))
                entry += u" -> "_s + QFile::symLinkTarget(path);
            else if (S_ISREG(info.st_mode))
                entry += u" size=%1 mtime=%2.%3"_s.arg(info.st_size).arg(info.st_mtim.tv_sec).arg(info.st_mtim.tv_nsec);
            else
                entry += u'/';
            taken.entries.append(entry);
        }
        taken.entries.sort();
        for (const std::shared_ptr<Message>& note : state->messages())
            taken.notes.append(QString::fromUtf8(QJsonDocument(messageRowJson(*note)).toJson(QJsonDocument::Compact)));
        return taken;
    }
    static void expectSame(const LibrarySnapshot& now, const LibrarySnapshot& before) {
        EXPECT_EQ(now.index, before.index);
        EXPECT_EQ(now.entries, before.entries);
        EXPECT_EQ(now.notes, before.notes);
    }

    // One library with every kind of cut an interrupted run leaves, beside
    // notes and files that must come through untouched.
    struct Damage {
        std::shared_ptr<Message> kept;
        QString keptAudio;
        std::shared_ptr<Message> binned;
        QString binnedAudio;
        std::shared_ptr<Message> cutBeforeIndexSave;
        QStringList cutBeforeIndexSaveFiles;
        QUuid cutAfterIndexSave;
        QStringList cutAfterIndexSaveFiles;
        std::shared_ptr<Message> halfCopied;
        QString partial;
        QString staleResidue;
        std::shared_ptr<Message> staged;
        QString stagedCopy;
        std::shared_ptr<Message> transcribing;
        QString unindexed;
        std::shared_ptr<Message> placeholder;
    };

    void damageLibrary() {
        const QString recorded = audioFolder(MessageSourceType::recorded);
        const QString quick = audioFolder(MessageSourceType::fnQuick);
        const double now = fixture.clock.nowSeconds();
        Damage& d = damage;

        // A live note whose recording is larger than any size limit.
        d.kept = makeOperationsNote(MessageSourceType::recorded, u"kept words"_s);
        d.keptAudio = recorded + u'/' + operationsRecordingName();
        WavWriter().write(d.keptAudio, 160);
        ASSERT_NO_FATAL_FAILURE(extendSparsely(d.keptAudio, kOversizedBytes));
        attachAudio(*d.kept, d.keptAudio);

        // In the Recycle Bin without a marker: it can still be restored.
        d.binned = makeOperationsNote(MessageSourceType::recorded, u"binned words"_s);
        d.binned->setIsDeleted(true);
        d.binned->setDeletedAt(now - 3'600);
        d.binnedAudio = recorded + u'/' + operationsRecordingName();
        WavWriter().write(d.binnedAudio, 160);
        attachAudio(*d.binned, d.binnedAudio);

        // A permanent deletion cut after its marker, before the index was saved.
        d.cutBeforeIndexSave = makeOperationsNote(MessageSourceType::recorded, u"going words"_s);
        d.cutBeforeIndexSave->setIsDeleted(true);
        d.cutBeforeIndexSave->setDeletedAt(now - 7'200);
        const QString goingAudio = recorded + u'/' + operationsRecordingName();
        WavWriter().write(goingAudio, 160);
        const QString goingMarkdown = QString(goingAudio).replace(u".wav"_s, u".md"_s);
        writeFile(goingMarkdown, "# going words");
        attachAudio(*d.cutBeforeIndexSave, goingAudio);
        d.cutBeforeIndexSaveFiles = {goingAudio, goingMarkdown};
        ASSERT_NO_FATAL_FAILURE(
            commitMarker(d.cutBeforeIndexSave->id(), MessageSourceType::recorded, d.cutBeforeIndexSaveFiles));

        // ...and one cut after the index was saved, before its files went.
        d.cutAfterIndexSave = QUuid::createUuid();
        const QString goneAudio = quick + u'/' + operationsRecordingName();
        WavWriter().write(goneAudio, 160);
        const QString goneMarkdown = QString(goneAudio).replace(u".wav"_s, u".md"_s);
        writeFile(goneMarkdown, "# gone words");
        d.cutAfterIndexSaveFiles = {goneAudio, goneMarkdown};
        ASSERT_NO_FATAL_FAILURE(commitMarker(d.cutAfterIndexSave, MessageSourceType::fnQuick, d.cutAfterIndexSaveFiles));

        // An import that stopped while it copied: only its hidden partial copy.
        const QUuid halfCopiedTransaction = QUuid::createUuid();
        d.halfCopied = audioImport(halfCopiedTransaction, now - 600);
        d.partial = imported(u".audio-import-"_s + StoredJson::uuidFileNameText(halfCopiedTransaction) + u".partial"_s);
        writeFile(d.partial, "RIFF");
        ASSERT_NO_FATAL_FAILURE(extendSparsely(d.partial, kHalfCopiedBytes));
        setAge(d.partial, 600);
        // The partial copy of an import two days ago that no note remembers.
        d.staleResidue = imported(u".audio-import-"_s + StoredJson::uuidFileNameText(QUuid::createUuid()) + u".partial"_s);
        writeFile(d.staleResidue, "old bytes");
        setAge(d.staleResidue, 2 * 86'400);

        // An import that stopped after its staged copy was complete, before
        // the note recorded it.
        const QUuid stagedTransaction = QUuid::createUuid();
        d.staged = audioImport(stagedTransaction, now - 300);
        d.stagedCopy = imported(u"audio-import-"_s + StoredJson::uuidFileNameText(stagedTransaction) + u".wav"_s);
        WavWriter().write(d.stagedCopy, 16'000);
        setAge(d.stagedCopy, 300);

        // A re-transcription that was cut: the committed text is still there.
        d.transcribing = makeOperationsNote(MessageSourceType::recorded, u"the committed words"_s);
        d.transcribing->setText(kTranscribing);
        const QString transcribingAudio = recorded + u'/' + operationsRecordingName();
        WavWriter().write(transcribingAudio, 160);
        attachAudio(*d.transcribing, transcribingAudio);

        // A recording whose recorder was killed an hour ago, before its note was saved.
        d.unindexed = recorded + u'/' + operationsRecordingName();
        WavWriter{.brokenSizes = true}.write(d.unindexed, 8'000);
        setAge(d.unindexed, 3'600);

        // The placeholder an import left before it had any audio.
        d.placeholder = makeOperationsNote(MessageSourceType::imported, kOperationsProcessingAudio);

        writeIndex({d.kept, d.binned, d.cutBeforeIndexSave, d.halfCopied, d.staged, d.transcribing, d.placeholder});
    }

    std::unique_ptr<StateLibraryLifecycle> lifecycle = std::make_unique<StateLibraryLifecycle>(*storage);
    Damage damage;
};

} // namespace

TEST_F(LibraryOperationsTest, theStartUpFinishesEveryInterruptedStepAndKeepsWhatIsStillOwned) {
    ASSERT_NO_FATAL_FAILURE(damageLibrary());
    const Damage& d = damage;

    startUp();

    {
        SCOPED_TRACE("permanent deletions cut before and after the index save");
        EXPECT_EQ(listed(d.cutBeforeIndexSave->id()), nullptr);
        EXPECT_EQ(onDisk(d.cutBeforeIndexSave->id()), nullptr);
        for (const QString& path : d.cutBeforeIndexSaveFiles + d.cutAfterIndexSaveFiles)
            EXPECT_FALSE(exists(path)) << path.toStdString();
        EXPECT_TRUE(markers().isEmpty()) << markers().join(u' ').toStdString();
        EXPECT_TRUE(log.contains(u"Permanent deletion replay completed: removed=1, cleanupPending=0"_s));
    }
    {
        SCOPED_TRACE("half-copied import");
        const std::shared_ptr<Message> note = listed(d.halfCopied->id());
        ASSERT_TRUE(note);
        EXPECT_EQ(note->audioImportTransaction()->stage, AudioImportStage::failed);
        EXPECT_EQ(note->audioImportTransaction()->failureReason, AudioImportFailureReason::stagedMediaMissing);
        EXPECT_EQ(note->text(), u"Imported audio is missing"_s);
        EXPECT_EQ(onDisk(note->id())->audioImportTransaction(), note->audioImportTransaction());
        EXPECT_FALSE(exists(d.partial));
        // Moved aside whole, not deleted: the copy is fresh, so the residue clean-up keeps it.
        const QStringList kept = QDir(quarantineFolder()).entryList(QDir::Files | QDir::Hidden);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(kept.first().startsWith(StoredJson::uuidFileNameText(d.halfCopied->audioImportTransaction()->transactionID) + u'-'));
        EXPECT_EQ(sizeOf(quarantineFolder() + u'/' + kept.first()), kHalfCopiedBytes);
        EXPECT_FALSE(exists(d.staleResidue)) << "residue older than a day goes";
    }
    {
        SCOPED_TRACE("import with a complete staged copy");
        const std::shared_ptr<Message> note = listed(d.staged->id());
        ASSERT_TRUE(note) << "the note of a staged copy being verified is no orphaned placeholder";
        EXPECT_EQ(note->audioImportTransaction()->stage, AudioImportStage::recoverableInterrupted);
        EXPECT_EQ(note->audioImportTransaction()->failureReason, AudioImportFailureReason::processInterrupted);
        EXPECT_EQ(note->text(), u"Audio import did not finish"_s);
        EXPECT_EQ(audioPath(*note), d.stagedCopy);
        ASSERT_TRUE(onDisk(note->id()));
        EXPECT_EQ(audioPath(*onDisk(note->id())), d.stagedCopy);
    }
    {
        SCOPED_TRACE("cut re-transcription");
        ASSERT_TRUE(listed(d.transcribing->id()));
        EXPECT_EQ(listed(d.transcribing->id())->text(), u"the committed words"_s);
        EXPECT_EQ(onDisk(d.transcribing->id())->text(), u"the committed words"_s);
    }
    {
        SCOPED_TRACE("recording without a note");
        const std::shared_ptr<Message> note = noteWithAudio(d.unindexed);
        ASSERT_TRUE(note);
        EXPECT_EQ(note->sourceType(), MessageSourceType::recorded);
        EXPECT_EQ(note->text(), kTranscribing);
        EXPECT_EQ(note->cachedAudioDuration(), 0.5);
        EXPECT_TRUE(onDisk(note->id()));
        EXPECT_TRUE(headerRepaired(d.unindexed));
    }
    {
        SCOPED_TRACE("placeholder without media");
        EXPECT_EQ(listed(d.placeholder->id()), nullptr);
        EXPECT_EQ(onDisk(d.placeholder->id()), nullptr);
    }
    {
        SCOPED_TRACE("untouched");
        ASSERT_TRUE(listed(d.kept->id()));
        EXPECT_EQ(audioPath(*listed(d.kept->id())), d.keptAudio);
        EXPECT_EQ(sizeOf(d.keptAudio), kOversizedBytes);
        ASSERT_TRUE(listed(d.binned->id()));
        EXPECT_TRUE(listed(d.binned->id())->isDeleted());
        EXPECT_TRUE(onDisk(d.binned->id()));
        EXPECT_TRUE(exists(d.binnedAudio));
    }
    EXPECT_EQ(state->messages().size(), 6);
}

// A repaired library is a healthy one: neither a reload nor the next
// launch finds anything left to change. The recording found without a note
// comes back as a note on "Transcribing..." that nothing transcribes; the
// run after it gives it back as a failed note with its audio, once.
TEST_F(LibraryOperationsTest, aSecondRunOverTheRepairedLibraryChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(damageLibrary());
    const QByteArray damagedIndex = indexBytes();
    startUp();
    ASSERT_NE(indexBytes(), damagedIndex) << "the first run repaired the library";
    log.clear();
    reload();
    EXPECT_EQ(log.countStartingWith(u"[Recovery] transcription of "_s), 1);
    const LibrarySnapshot repaired = snapshot();
    const int writes = fixture.fileOps.count(FileOps::Op::rename);
    const int moves = fixture.fileOps.count(FileOps::Op::renameNoReplace);

    const struct {
        const char* name;
        std::function<void()> run;
        QString loadLine;
    } runs[] = {
        {"reload", [&] { reload(); }, u"VirevidState: Reloaded 6 messages"_s},
        {"next launch",
         [&] {
             relaunch();
             startUp();
         },
         u"VirevidState: Loaded 6 messages"_s},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        log.clear();

        run.run();

        expectSame(snapshot(), repaired);
        EXPECT_EQ(fixture.fileOps.count(FileOps::Op::rename), writes) << "no index or marker written";
        EXPECT_EQ(fixture.fileOps.count(FileOps::Op::renameNoReplace), moves) << "nothing moved aside";
        EXPECT_EQ(ownLines(), QStringList{run.loadLine}) << "no repair found anything to do";
    }
}

// Whatever a row or a marker names, the repairs reach nothing outside the
// library folder: not through "..", not through a link to a file or a
// folder, not through a link in place of the import quarantine.
TEST_F(LibraryOperationsTest, rowsMarkersAndLinksLeadingOutOfTheLibraryLeaveEverythingThereIntact) {
    const QString outside = fixture.root.path() + u"/outside"_s;
    QDir().mkpath(outside);
    const QString victim = outside + u"/victim.wav"_s;
    const QString stray = outside + u"/stray.wav"_s;
    const QString extraction = outside + u"/extraction.m4a"_s;
    const QString oldPartial = outside + u"/old.partial"_s;
    WavWriter{.brokenSizes = true}.write(victim, 8'000);
    WavWriter{.brokenSizes = true}.write(stray, 8'000);
    writeFile(extraction, "precious extraction");
    writeFile(oldPartial, "precious partial");
    for (const QString& path : {victim, stray, extraction, oldPartial})
        setAge(path, 2 * 86'400);
    QHash<QString, QByteArray> original;
    for (const QString& path : {victim, stray, extraction, oldPartial})
        original.insert(path, readFile(path));

    const QString recorded = audioFolder(MessageSourceType::recorded);
    const QString throughDots = recorded + u'/' + QDir(recorded).relativeFilePath(victim);
    ASSERT_TRUE(throughDots.contains(u"/../"_s));
    ASSERT_EQ(QFileInfo(throughDots).canonicalFilePath(), QFileInfo(victim).canonicalFilePath());
    const QString linkedFile = recorded + u'/' + operationsRecordingName();
    ASSERT_NO_FATAL_FAILURE(makeLink(victim, linkedFile));
    const QString linkedFolder = recorded + u"/linked"_s;
    ASSERT_NO_FATAL_FAILURE(makeLink(outside, linkedFolder));
    const QString throughLinkedFolder = linkedFolder + u"/victim.wav"_s;
    // Looks like a recording left without a note; it is a link to a file elsewhere.
    const QString strayLink = recorded + u'/' + operationsRecordingName();
    ASSERT_NO_FATAL_FAILURE(makeLink(stray, strayLink));
    setAge(strayLink, 3'600);
    ASSERT_NO_FATAL_FAILURE(makeLink(outside, quarantineFolder()));
    const QString extractionLink = imported(u"extracted_audio_"_s +
                                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".m4a"_s);
    ASSERT_NO_FATAL_FAILURE(makeLink(extraction, extractionLink));

    // Notes in the Recycle Bin, each with a committed marker naming its outside path.
    QList<std::shared_ptr<Message>> notes;
    const std::pair<QString, QString> planted[] = {
        {throughDots, recorded},
        {linkedFile, recorded},
        {throughLinkedFolder, recorded},
        {throughLinkedFolder, linkedFolder},
        {victim, outside},
    };
    for (const auto& [path, root] : planted) {
        const std::shared_ptr<Message> note = makeOperationsNote(MessageSourceType::recorded, u"binned"_s);
        note->setIsDeleted(true);
        note->setDeletedAt(fixture.clock.nowSeconds() - 60);
        note->setAudioFileURLString(path);
        notes.append(note);
        const PendingMediaDeletionRecord marker{note->id(), u"recorded"_s, {{path, root}}, 1'767'261'600};
        writeFile(markerPath(note->id()), marker.toJson());
    }
    // A live note reaching the same file through "..".
    const std::shared_ptr<Message> live = makeOperationsNote(MessageSourceType::recorded, u"live words"_s);
    live->setAudioFileURLString(throughDots);
    notes.append(live);
    writeIndex(notes);

    const std::pair<const char*, std::function<void()>> runs[] = {{"start-up", [&] { startUp(); }},
                                                                   {"reload", [&] { reload(); }}};
    for (const auto& [name, run] : runs) {
        SCOPED_TRACE(name);
        run();

        for (const QString& path : {victim, stray, extraction, oldPartial})
            EXPECT_EQ(readFile(path), original.value(path)) << path.toStdString();
        for (const QString& link : {linkedFile, linkedFolder, strayLink, quarantineFolder(), extractionLink})
            EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
        EXPECT_EQ(noteWithAudio(strayLink), nullptr) << "a link is never adopted as a recording";
        EXPECT_TRUE(listed(live->id()));
        EXPECT_EQ(markers().size(), 5) << "each stays for the next replay";
    }
}

// A note whose re-transcription was cut, and one deleted while a retry
// showed its placeholder, both with an edit of their engine text: each comes
// back showing the edit, with the engine's times carried over to it.
TEST_F(LibraryOperationsTest, cutReTranscriptionsComeBackWithTheirEditAndTimedLines) {
    const QString raw = u"Good morning everyone. The figures are in."_s;
    const QString rawLines =
        u"[00:00:00.000 --> 00:00:02.000] Good morning everyone.\n[00:00:02.000 --> 00:00:04.500] The figures are in.\n"_s;
    const QString edit = u"Good morning everyone. The numbers are in."_s;
    const QString editLines =
        u"[00:00:00.000 --> 00:00:02.000] Good morning everyone.\n[00:00:02.000 --> 00:00:04.500] The numbers are in.\n"_s;
    const auto cutNote = [&](const QString& placeholder) {
        std::shared_ptr<Message> note = makeOperationsNote(MessageSourceType::recorded, raw);
        note->setText(placeholder);
        note->setEditedText(edit);
        note->setRawTimestampedText(rawLines);
        const QString audio = audioFolder(MessageSourceType::recorded) + u'/' + operationsRecordingName();
        WavWriter().write(audio, 160);
        attachAudio(*note, audio);
        return note;
    };
    const std::shared_ptr<Message> cut = cutNote(kTranscribing);
    const std::shared_ptr<Message> binned = cutNote(kOperationsProcessingAudio);
    binned->setIsDeleted(true);
    binned->setDeletedAt(fixture.clock.nowSeconds() - 60);
    writeIndex({cut, binned});

    startUp();

    ASSERT_TRUE(listed(cut->id()));
    for (const std::shared_ptr<Message>& note : {listed(cut->id()), onDisk(cut->id())}) {
        EXPECT_EQ(note->text(), edit);
        EXPECT_EQ(note->timestampedText(), editLines);
        EXPECT_EQ(note->editedText(), edit);
        EXPECT_EQ(note->rawTimestampedText(), rawLines);
    }
    EXPECT_TRUE(log.contains(u"[Recovery] restored transcript of "_s + StoredJson::uuidText(cut->id()) +
                             u" from its committed text after an interrupted re-transcription"_s));
    EXPECT_EQ(listed(binned->id())->text(), kOperationsProcessingAudio) << "the Recycle Bin is left as it is";

    ASSERT_TRUE(runTask(lifecycle->operations()->recycleBin().restoreFromRecycleBin(binned->id())));

    for (const std::shared_ptr<Message>& note : {listed(binned->id()), onDisk(binned->id())}) {
        EXPECT_FALSE(note->isDeleted());
        EXPECT_EQ(note->text(), edit);
        EXPECT_EQ(note->timestampedText(), editLines);
    }
    EXPECT_TRUE(log.contains(u"[Restore] re-projected the committed transcript of "_s +
                             StoredJson::uuidText(binned->id()) + u" (deleted mid-retry)"_s));
}
