/*
 * Checks the storage category rows against audio files really written to a temporary library, with
 * the Recycle Bin, dialogs, folder opener and background queue faked. A test adds notes, which
 * puts a file on disk and the note into the shared state, then acts on a row and answers its
 * dialog by button index. Sizes arrive only after the queued background work has been run and its
 * results delivered, so size checks follow finishBackgroundWork(). The rows of one test share the
 * fixture's state, dialogs and size model, which is why what one row does can be read from
 * another.
 */
#include "ui/settings/StorageCategoryRowViewModel.h"

#include "SettingsPageFixture.h"
#include "library/record/Message.h"
#include "state/MessageFilterOption.h"
#include "state/VirevidState.h"
#include "support/LogCapture.h"
#include "ui/settings/StorageCategoriesViewModel.h"
#include "ui/settings/StorageCategoryTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

using Category = ManagedAudioStorageCategory;

// The settings fixture over a library on disk: the audio folders of the
// source types, notes with real audio files, and a Recycle Bin that marks
// the notes it is given as the library's does after a good save.
struct StorageCategoryRowsFixture : SettingsPageFixture {
    // The path members below have their initializers run before this body, so the folders can be
    // made from them here.
    StorageCategoryRowsFixture() {
        for (const QString& folder : {recorded, imported, meetings})
            QDir().mkpath(folder);
        // Quick dictations get no entry in these maps, and their folder lies beside the listed
        // ones, so their files belong to no category's size.
        harness.library.mediaRoots = {{MessageSourceType::recorded, {recorded}},
                                      {MessageSourceType::imported, {imported}}};
        harness.library.meetingRoots = {meetings};
        harness.library.audioDirectories = {{MessageSourceType::imported, imported}};
        // Marks the notes first and refreshes the caches afterwards, so the caches are rebuilt
        // from the new flags. The audio files are left alone, which the size tests rely on. An
        // empty list reports failure.
        harness.library.recycle = [this](const QList<std::shared_ptr<Message>>& notes) {
            recycled += notes.size();
            for (const auto& note : notes)
                note->setIsDeleted(true);
            state->refreshMessageIndexCaches();
            return !notes.isEmpty();
        };
    }

    // Makes the parent folders first, so a nested path such as a session's chunks folder needs no
    // setup. Zero bytes gives an empty file. A failed open throws, because a missing file would
    // otherwise show up later as a puzzling wrong size. The file is closed on return, so its full
    // size is on disk by then.
    QString write(const QString& path, qint64 bytes) const {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write a fixture file");
        file.write(QByteArray(bytes, 'x'));
        return path;
    }

    // Tests fill this by position: source, video, deleted, bytes. {recorded, false, true} is
    // therefore a recording already in the Recycle Bin, and {imported, true} a live import that
    // came from a video.
    struct NoteShape {
        MessageSourceType source;
        bool video = false;
        bool deleted = false;
        qint64 bytes = 10;
    };
    // Writes the audio file, builds the note around it and puts it into the state. Each meeting
    // gets a session folder of its own, so a test can add more files to that session. The file
    // number rises with every note, which keeps names unique within a shared folder.
    std::shared_ptr<Message> add(const NoteShape& shape) {
        QString folder = imported;
        if (shape.source == MessageSourceType::recorded)
            folder = recorded;
        else if (shape.source == MessageSourceType::meeting)
            folder = meetings + u"/session-"_s + QString::number(++sessions);
        else if (shape.source == MessageSourceType::fnQuick)
            folder = root + u"/Quick"_s;
        const QString audio = write(folder + u"/note-"_s + QString::number(++written) + u".m4a"_s, shape.bytes);
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, 1'767'261'600.0, shape.source,
                                              std::nullopt);
        note->setAudioFileURLString(audio);
        // Only this URL tells a video import from an audio import; both have the same source type
        // and the same folder. No video file is written for it.
        if (shape.video)
            note->setOriginalVideoURLString(u"/videos/clip-"_s + QString::number(written) + u".mp4"_s);
        note->setIsDeleted(shape.deleted);
        QList<std::shared_ptr<Message>> notes = state->messages();
        notes.append(note);
        state->setMessages(notes);
        // Comes after setMessages() so that the caches cover the note just added.
        state->refreshMessageIndexCaches();
        return note;
    }

    // Runs the queued background work and hands its results back.
    void finishBackgroundWork() {
        // The work runs here, on the calling thread; results posted back to the event loop reach
        // their receivers only with the processEvents() that follows.
        harness.background.runAll();
        QCoreApplication::processEvents();
    }

    // Each call builds a fresh row over the same state, size model and dialogs. Tests declare the
    // fixture before the row, so the row is destroyed first.
    std::unique_ptr<StorageCategoryRowViewModel> row(Category category) {
        return std::make_unique<StorageCategoryRowViewModel>(category, *state, storageSizes, dialogs);
    }

    // Links in the temporary path are resolved, so paths compare equal to resolved ones. The base
    // fixture's folder must exist by now, since canonicalFilePath() returns an empty string for a
    // missing path. The three folders below build on root and must stay after it.
    const QString root = QFileInfo(folder.path()).canonicalFilePath() + u"/library"_s;
    const QString recorded = root + u"/Recorded"_s;
    const QString imported = root + u"/Imported"_s;
    const QString meetings = root + u"/Meetings"_s;
    int written = 0;
    int sessions = 0;
    // Sums the notes over all calls, so a test with several deletions compares against an earlier
    // value.
    qsizetype recycled = 0;
};

// One of each kind: a quick dictation, recordings, a meeting, an audio and
// two video imports, and one recording and one audio import already in the
// Recycle Bin.
void addStorageCategoryMix(StorageCategoryRowsFixture& f) {
    f.add({MessageSourceType::fnQuick});
    f.add({MessageSourceType::recorded});
    f.add({MessageSourceType::recorded});
    f.add({MessageSourceType::recorded, false, true});
    f.add({MessageSourceType::meeting});
    f.add({MessageSourceType::imported});
    f.add({MessageSourceType::imported, false, true});
    f.add({MessageSourceType::imported, true});
    f.add({MessageSourceType::imported, true});
}

} // namespace

// Which notes a category owns: its source type's live notes, imports split by
// their source video; quick dictations and deleted notes never. Delete All
// moves exactly those and leaves every other note as it was.
TEST(StorageCategoryRowViewModel, deletesExactlyTheCategorysLiveNotes) {
    struct Case {
        Category category;
        qint64 live;
        MessageSourceType source;
        bool video;
    };
    // The live counts follow from the mix: three recordings less the deleted one give 2, and two
    // audio imports less the deleted one give 1.
    const Case cases[] = {{Category::recorded, 2, MessageSourceType::recorded, false},
                          {Category::meeting, 1, MessageSourceType::meeting, false},
                          {Category::importedAudio, 1, MessageSourceType::imported, false},
                          {Category::videoExtractedAudio, 2, MessageSourceType::imported, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(managedAudioStorageCategoryRawText(c.category).toStdString());
        StorageCategoryRowsFixture f;
        addStorageCategoryMix(f);
        // Taken before anything is deleted, so that notes already in the Recycle Bin are expected
        // to stay there and not be taken for newly moved ones.
        QHash<QUuid, bool> deletedBefore;
        for (const auto& note : f.state->messages())
            deletedBefore.insert(note->id(), note->isDeleted());
        const auto row = f.row(c.category);
        EXPECT_EQ(f.state->messageCount(c.category), c.live);
        row->menuOpening();
        EXPECT_TRUE(row->canDeleteAll());

        row->confirmDeleteAll();
        ASSERT_EQ(f.dialogs.count(), 1);
        EXPECT_EQ(f.dialogs.last().escapeButtonIndex, 1) << "Escape cancels";
        EXPECT_EQ(f.dialogs.last().destructiveButtonIndex, 0) << "Delete is never the default";
        f.dialogs.press(0);
        EXPECT_EQ(f.recycled, c.live);
        for (const auto& note : f.state->messages()) {
            // The video flag matters for imports alone. For importedAudio, a note with no video
            // URL gives false == false and is owned, while a clip's note gives true == false and
            // is not.
            const bool owned = note->sourceType() == c.source &&
                               (c.source != MessageSourceType::imported ||
                                !note->originalVideoURLString().value_or(QString()).isEmpty() == c.video);
            // For importedAudio two notes end up deleted though only one was recycled: the other
            // was deleted before.
            EXPECT_EQ(note->isDeleted(), owned || deletedBefore.value(note->id()))
                << "source " << static_cast<int>(note->sourceType());
            EXPECT_TRUE(QFileInfo::exists(note->audioFileURLString().value_or(QString()))) << "a file was removed";
        }
        // The row keeps its earlier answer until the menu opens again, so this call is needed
        // before the new one can be read.
        row->menuOpening();
        EXPECT_FALSE(row->canDeleteAll()) << "a second Delete All is still offered";
    }
}

// Delete All is offered only for a category with live notes while nothing
// records or transcribes, decided when the menu opens.
TEST(StorageCategoryRowViewModel, offersDeleteAllOnlyWithLiveNotesWhileIdle) {
    struct Case {
        const char* name;
        bool liveNote;
        bool recording;
        bool transcribing;
        bool offered;
    };
    const Case cases[] = {{"live note, idle", true, false, false, true},
                          {"only a deleted note", false, false, false, false},
                          {"recording", true, true, false, false},
                          {"transcribing", true, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageCategoryRowsFixture f;
        f.add({MessageSourceType::meeting, false, !c.liveNote});
        // A live note outside every category; it must not make the meeting row offer Delete All
        // when its only meeting is deleted.
        f.add({MessageSourceType::fnQuick});
        const auto row = f.row(Category::meeting);
        // A row starts out not offering Delete All, so the signal fires once when the first
        // opening offers it and not at all otherwise.
        QSignalSpy changed(row.get(), &StorageCategoryRowViewModel::canDeleteAllChanged);
        f.state->setRecording(c.recording);
        f.state->setTranscribing(c.transcribing);
        row->menuOpening();
        EXPECT_EQ(row->canDeleteAll(), c.offered);
        EXPECT_EQ(changed.count(), c.offered ? 1 : 0);

        // Between two openings the answer stands; the next opening reads anew.
        f.state->setRecording(!c.recording);
        EXPECT_EQ(row->canDeleteAll(), c.offered);
        row->menuOpening();
        // The recording flag has just been flipped, so the row is idle now only if it was
        // recording before. The "recording" case goes from refused to offered, "live note, idle"
        // the other way, and the other two stay refused.
        EXPECT_EQ(row->canDeleteAll(), c.liveNote && c.recording && !c.transcribing);
    }
}

// The confirmation asks with its texts; Cancel changes nothing; Delete
// moves the notes and puts the home list back to all notes when it showed
// the emptied category; an imported filter stays while imports of the other
// kind remain. Delete while a recording started meanwhile is refused.
TEST(StorageCategoryRowViewModel, deletesThroughTheConfirmationAndResetsTheFilter) {
    StorageCategoryRowsFixture f;
    addStorageCategoryMix(f);
    const auto recordings = f.row(Category::recorded);
    f.state->setSelectedFilter(MessageFilterOption::recorded);

    // The question appears without menuOpening() having been called, so the confirmation does not
    // depend on the menu's stored answer.
    recordings->confirmDeleteAll();
    ASSERT_EQ(f.dialogs.count(), 1);
    EXPECT_EQ(f.dialogs.last().title, u"Delete All Messages?"_s);
    EXPECT_EQ(f.dialogs.last().message, u"Deleted messages will be kept here for 30 days"_s);
    EXPECT_EQ(f.dialogs.last().buttons, (QStringList{u"Delete"_s, u"Cancel"_s}));
    f.dialogs.press(1);
    EXPECT_EQ(f.recycled, 0);
    EXPECT_EQ(f.state->messageCount(Category::recorded), 2);

    recordings->confirmDeleteAll();
    f.dialogs.press(0);
    EXPECT_EQ(f.state->messageCount(Category::recorded), 0);
    EXPECT_EQ(f.state->selectedFilter(), MessageFilterOption::all);

    f.state->setSelectedFilter(MessageFilterOption::imported);
    const auto audioImports = f.row(Category::importedAudio);
    // One live audio import goes and two live video imports remain, so the imported filter still
    // has something to show. It falls back to all only once the videos are gone too.
    audioImports->confirmDeleteAll();
    f.dialogs.press(0);
    EXPECT_EQ(f.state->messageCount(Category::importedAudio), 0);
    EXPECT_EQ(f.state->selectedFilter(), MessageFilterOption::imported) << "video imports remain";
    const auto videoImports = f.row(Category::videoExtractedAudio);
    videoImports->confirmDeleteAll();
    f.dialogs.press(0);
    EXPECT_EQ(f.state->selectedFilter(), MessageFilterOption::all);

    const qsizetype before = f.recycled;
    const auto meetings = f.row(Category::meeting);
    meetings->confirmDeleteAll();
    // The recording starts between the question and the answer, so the refusal has to come from a
    // check made when Delete is pressed. The log is captured from just before that press.
    f.state->setRecording(true);
    LogCapture log;
    f.dialogs.press(0);
    EXPECT_EQ(f.recycled, before);
    EXPECT_EQ(f.state->messageCount(Category::meeting), 1);
    EXPECT_TRUE(log.lines().contains(u"Cannot delete messages while recording or transcribing"_s));
}

// The folder button opens the category's audio folder, making it again when
// the user removed it; both imported categories open the imported folder;
// without a folder nothing opens.
TEST(StorageCategoryRowViewModel, opensTheCategorysFolderMakingItWhenMissing) {
    StorageCategoryRowsFixture f;
    // Neither this folder nor its parent exists, so opening it has to create the whole path.
    const QString missing = f.root + u"/Gone/Recorded"_s;
    f.harness.library.storageDirectories = {{MessageSourceType::recorded, missing},
                                            {MessageSourceType::imported, f.imported}};
    struct Case {
        Category category;
        std::optional<QString> opened;
    };
    const Case cases[] = {{Category::recorded, missing},
                          {Category::meeting, std::nullopt},
                          {Category::importedAudio, f.imported},
                          {Category::videoExtractedAudio, f.imported}};
    for (const Case& c : cases) {
        SCOPED_TRACE(managedAudioStorageCategoryRawText(c.category).toStdString());
        // The opener's list belongs to the fixture and outlives each pass; without clearing it,
        // the folder from the pass before would be compared again.
        f.harness.workspace.openedFolders.clear();
        f.row(c.category)->openCategoryFolder();
        // A meeting has no entry in storageDirectories, so the expected list is empty there.
        EXPECT_EQ(f.harness.workspace.openedFolders, c.opened ? QStringList{*c.opened} : QStringList{});
        if (c.opened) {
            EXPECT_TRUE(QFileInfo(*c.opened).isDir());
        }
    }
}

// Rows count themselves on screen with the shared size model once each,
// leave it on the way out or when destroyed, and show its sizes as they
// are published; moving notes to the Recycle Bin leaves their size shown.
TEST(StorageCategoryRowViewModel, countsRowsOnScreenAndFollowsThePublishedSizes) {
    StorageCategoryRowsFixture f;
    f.add({MessageSourceType::recorded, false, false, 1500});
    auto section = std::make_unique<StorageCategoriesViewModel>(f.services());
    StorageCategoryRowViewModel* const rows[] = {section->recordings(), section->meetings(), section->importedAudio(),
                                                 section->videoExtractedAudio()};
    // Built with the default locale and the same format the rows are expected to use, so the test
    // holds whatever language the machine runs in.
    const QString zero = QLocale().formattedDataSize(0, 1, QLocale::DataSizeSIFormat);
    for (StorageCategoryRowViewModel* row : rows)
        EXPECT_EQ(row->sizeText(), zero);
    EXPECT_EQ(section->recordings()->title(), u"Recordings"_s);
    EXPECT_EQ(section->videoExtractedAudio()->title(), u"Video Extracted Audio"_s);

    QSignalSpy recordedText(section->recordings(), &StorageCategoryRowViewModel::sizeTextChanged);
    QSignalSpy meetingText(section->meetings(), &StorageCategoryRowViewModel::sizeTextChanged);
    // The repeated call must change nothing: eight calls for four rows count as 4.
    for (StorageCategoryRowViewModel* row : rows) {
        row->setOnScreen(true);
        row->setOnScreen(true);
    }
    EXPECT_EQ(f.storageSizes.visibleRows(), 4);
    f.finishBackgroundWork();
    // A second round picks up any work that was queued while the first round's results were being
    // delivered.
    f.finishBackgroundWork();
    const QString shown = QLocale().formattedDataSize(1500, 1, QLocale::DataSizeSIFormat);
    EXPECT_EQ(section->recordings()->sizeText(), shown);
    // One announcement in spite of two rounds of work. The meeting size stays zero throughout, so
    // its row has nothing to announce.
    EXPECT_EQ(recordedText.count(), 1);
    EXPECT_EQ(meetingText.count(), 0) << "an unchanged size was announced";

    section->recordings()->confirmDeleteAll();
    f.dialogs.press(0);
    // Asks for a new measurement explicitly, so that the unchanged size below is a fresh reading
    // of the disk and not the old value left standing.
    f.storageSizes.refresh(*f.state);
    f.finishBackgroundWork();
    EXPECT_EQ(section->recordings()->sizeText(), shown) << "notes in the Recycle Bin stopped counting";

    section->meetings()->setOnScreen(false);
    section->meetings()->setOnScreen(false);
    EXPECT_EQ(f.storageSizes.visibleRows(), 3);
    // Three rows are still on screen here and must sign off as they are destroyed. The pointers in
    // rows dangle from this line on.
    section.reset();
    EXPECT_EQ(f.storageSizes.visibleRows(), 0) << "destroyed rows still count as on screen";
}

// What the rows show of a real library tree is what find counts in its
// folders: every file except hidden ones, meeting sessions whole.
TEST(StorageCategoryRowViewModel, sizesMatchWhatFindCountsOnDisk) {
    const QString find = QStandardPaths::findExecutable(u"find"_s);
    // On a CI machine a missing find fails the test, so the comparison cannot drop out there
    // unnoticed; elsewhere the test is skipped.
    if (find.isEmpty()) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "find is missing";
        GTEST_SKIP() << "find is not installed";
    }
    StorageCategoryRowsFixture f;
    f.add({MessageSourceType::recorded, false, false, 4096});
    // Already in the Recycle Bin, yet its 333 bytes count, because the size is that of the files
    // in the folder and not of the live notes.
    f.add({MessageSourceType::recorded, false, true, 333});
    f.add({MessageSourceType::fnQuick, false, false, 0});
    const auto meeting = f.add({MessageSourceType::meeting, false, false, 20'000});
    const QString session = QFileInfo(meeting->audioFileURLString().value_or(QString())).path();
    f.write(session + u"/system.wav"_s, 7777);
    // These two must not count: the first file is hidden itself, the second has a plain name but
    // lies in a hidden folder. The session adds up to 20000 + 7777 + 1234 = 29011 bytes.
    f.write(session + u"/.partial"_s, 999);
    f.write(session + u"/.cache/chunk.wav"_s, 555);
    f.write(session + u"/chunks/one.wav"_s, 1234);
    f.add({MessageSourceType::imported, false, false, 123});
    f.add({MessageSourceType::imported, true, false, 5000});

    // Returns a total, so it uses EXPECT checks: gtest's ASSERT macros return without a value and
    // do not compile in a function that returns one.
    const auto findBytes = [&find](const QString& folder) {
        QProcess process;
        // The -path pattern is matched against the whole path, so it drops a file with a dot at
        // the start of its own name or of any folder above it. That holds for the library's path
        // as well. What is left is printed as one size in bytes per line.
        process.start(find, {folder, u"-type"_s, u"f"_s, u"-not"_s, u"-path"_s, u"*/.*"_s, u"-printf"_s, u"%s\n"_s});
        EXPECT_TRUE(process.waitForFinished(60'000));
        EXPECT_EQ(process.exitCode(), 0);
        qint64 total = 0;
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            // The output ends in a newline, so splitting it leaves an empty last piece.
            if (!line.isEmpty())
                total += line.toLongLong();
        }
        return total;
    };

    StorageCategoriesViewModel section(f.services());
    // One row on screen is enough to have every category measured; the meeting and import sizes
    // are read below though their rows were never shown.
    section.recordings()->setOnScreen(true);
    f.finishBackgroundWork();
    const qint64 recordedBytes = findBytes(f.recorded);
    const qint64 meetingBytes = findBytes(f.meetings);
    EXPECT_EQ(recordedBytes, 4096 + 333);
    EXPECT_EQ(f.storageSizes.size(Category::recorded), recordedBytes);
    EXPECT_EQ(f.storageSizes.size(Category::meeting), meetingBytes);
    // Both kinds of import share a folder and find cannot tell them apart, so only their sum can
    // be compared: 123 + 5000 = 5123.
    EXPECT_EQ(f.storageSizes.size(Category::importedAudio) + f.storageSizes.size(Category::videoExtractedAudio),
              findBytes(f.imported));
    EXPECT_EQ(section.meetings()->sizeText(), QLocale().formattedDataSize(meetingBytes, 1, QLocale::DataSizeSIFormat));
}
