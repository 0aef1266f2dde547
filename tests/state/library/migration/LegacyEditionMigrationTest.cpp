/*
 * Checks the two steps that carry a user's data over from the earlier edition's container: copying
 * preferences into the current settings, and pointing notes at library copies of their audio. The
 * preferences step runs once and records that in a settings key. The audio step copies files,
 * changes the notes' references and saves the index, and it takes the references back if that save
 * fails. The fixture works on a real store and real files, so the tests compare the notes in
 * memory with what is on disk.
 */
#include "state/library/migration/LegacyEditionMigration.h"

#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "core/InFlightEditFlusher.h"
#include "fakes/library/ReloadAndWait.h"
#include "library/record/Message.h"
#include "state/library/LibraryContext.h"
#include "state/library/LibraryNeighbours.h"
#include "state/library/StateLibraryLifecycle.h"
#include "library/storage/migration/MigrationFixture.h"
#include "library/storage/migration/PlistFixture.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <QDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The app-wide state over a real library store in a fixture home with the
// earlier edition's container; the neighbouring subsystems are nulls.
class LegacyEditionMigrationTest : public ::testing::Test {
protected:
    // The flusher is shared by the whole process, so its entry is removed here and again in the
    // destructor to keep one test from reaching into the next. The members are already built when
    // this body runs.
    LegacyEditionMigrationTest() {
        InFlightEditFlusher::shared().remove(u"pendingSave"_s);
        QDir().mkpath(files.library());
        // The lifecycle is constructed before the state, which takes it as a service, so the state
        // can be handed to it only now.
        lifecycle.attach(*state, files.clock);
    }
    // The order matters: the flusher entry goes first, then the state, and only then does the
    // store wait for its saves. With the state gone, it cannot ask for another save after the
    // wait, and the store is still alive to finish those under way.
    ~LegacyEditionMigrationTest() override {
        InFlightEditFlusher::shared().remove(u"pendingSave"_s);
        state.reset();
        storage->waitForPendingSaves();
    }

    VirevidStateServices services() { return harness.servicesWith(files.settings, files.clock, lifecycle, *storage); }
    // Dereferences the state and the store, so both must exist before it is called.
    LibraryContext context() { return LibraryContext{*state, *storage, meetings, work, files.clock, files.clock}; }

    QString preferencesFile() const {
        return files.legacyContainer() + u"/Data/Library/Preferences/com.corvalune.Quietledger.plist"_s;
    }
    QString inContainer(const QString& name) const {
        return files.containerLibrary() + u"/Audio/Recorded/"_s + name;
    }
    // Differs from inContainer() only in the root folder; the part below Library is the same,
    // which lets a test name a file and its copy by one name.
    QString inLibrary(const QString& name) const { return files.library() + u"/Audio/Recorded/"_s + name; }

    // Notes whose audio lies in the container, loaded from the library index.
    QList<std::shared_ptr<Message>> loadNotesInContainer(int count) {
        QList<std::shared_ptr<Message>> notes;
        for (int i = 0; i < count; ++i)
            notes.append(files.noteWithAudio(1000 + i, inContainer(u"n%1.wav"_s.arg(i))));
        MigrationFixture::writeIndex(files.library(), notes);
        // Not an ASSERT, because GoogleTest's fatal assertions cannot be used in a function that
        // returns a value. Callers check the size of the list before they index it.
        EXPECT_TRUE(reloadAndWait(lifecycle));
        // Returns the notes the state loaded, not the ones written above, since the migration
        // changes the state's objects and the tests watch those.
        return state->messages();
    }

    // Declaration order is construction order and matters here: the store comes from the files,
    // the lifecycle needs the store, the state needs all of these through services(), and the
    // migration needs the state through context().
    MigrationFixture files;
    StateHarness harness;
    NullMeetingLibraryServices meetings;
    NullNoteWorkControl work;
    std::unique_ptr<TranscriptStorage> storage = files.makeStorage();
    StateLibraryLifecycle lifecycle{*storage};
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(services(), true);
    LegacyEditionMigration migration{context()};
};

// Keys already set keep their values; the copy runs once.
TEST_F(LegacyEditionMigrationTest, copiesOnlyUnsetPreferencesOnce) {
    // The one key present on both sides, with "de" here and "en" in the old preferences, shows
    // which side wins.
    files.settings.setValue(u"preferredLanguage"_s, u"de"_s);
    PlistFixture prefs;
    prefs.set("preferredLanguage", plist_new_string("en"));
    prefs.set("autoDeleteEnabled", plist_new_bool(1));
    prefs.set("maxAudioFileSizeMB", plist_new_uint(250));
    prefs.writeBinary(preferencesFile());
    // Kept to show that the migration only reads the old file and leaves its bytes alone.
    const QByteArray fileBefore = MigrationFixture::readFile(preferencesFile());
    LogCapture log;

    migration.migrateLegacyEditionDefaults();

    EXPECT_EQ(files.settings.value(u"preferredLanguage"_s), QVariant(u"de"_s));
    EXPECT_EQ(files.settings.value(u"autoDeleteEnabled"_s), QVariant(true));
    EXPECT_EQ(files.settings.value(u"maxAudioFileSizeMB"_s).toLongLong(), 250);
    EXPECT_EQ(files.settings.value(u"didMigrateFromSandboxDefaults"_s), QVariant(true));
    // The count covers what was copied: three keys were offered and one was already set, which
    // leaves 2. The completion key is not counted.
    EXPECT_TRUE(log.contains(u"TranscriptStorage: ✅ UserDefaults 迁移完成: 2 个设置项"_s));
    EXPECT_EQ(MigrationFixture::readFile(preferencesFile()), fileBefore);

    // Removing a copied key gives a second run something it could copy again; the completion key
    // must stop it before it copies or logs.
    files.settings.remove(u"autoDeleteEnabled"_s);
    log.clear();
    migration.migrateLegacyEditionDefaults();
    EXPECT_FALSE(files.settings.contains(u"autoDeleteEnabled"_s));
    EXPECT_TRUE(log.lines().isEmpty());
}

// Without a readable dictionary there is nothing to copy, and nothing to try again.
TEST_F(LegacyEditionMigrationTest, marksTheCopyDoneWithoutAPreferencesDictionary) {
    // The empty entry stands for a file that does not exist, the other for a file that cannot be
    // parsed.
    for (const QByteArray& content : {QByteArray(), QByteArray("not a property list")}) {
        SCOPED_TRACE(content.toStdString());
        // Without this the second case would meet the completion key left by the first and pass
        // without trying the file.
        files.settings.remove(u"didMigrateFromSandboxDefaults"_s);
        if (content.isEmpty())
            QFile::remove(preferencesFile());
        else
            MigrationFixture::writeFile(preferencesFile(), content);
        // Taken after the completion key was removed, so the list must match once that key is
        // taken out of the new one.
        const QStringList keysBefore = files.settings.allKeys();
        LogCapture log;

        migration.migrateLegacyEditionDefaults();

        EXPECT_EQ(files.settings.value(u"didMigrateFromSandboxDefaults"_s), QVariant(true));
        QStringList added = files.settings.allKeys();
        added.removeAll(u"didMigrateFromSandboxDefaults"_s);
        EXPECT_EQ(added, keysBefore);
        EXPECT_TRUE(log.lines().isEmpty());
    }
}

TEST_F(LegacyEditionMigrationTest, pointsNotesAtLibraryCopiesAndSavesThem) {
    const QList<std::shared_ptr<Message>> notes = loadNotesInContainer(2);
    ASSERT_EQ(notes.size(), 2);

    runTask(migration.applyLegacyAudioRelink());

    for (int i = 0; i < 2; ++i) {
        const QString copy = inLibrary(u"n%1.wav"_s.arg(i));
        EXPECT_EQ(MigrationFixture::pathOf(*notes[i]), copy);
        // The container's file is read after the pass, so the copy is compared with a source that
        // should still be there.
        EXPECT_EQ(MigrationFixture::readFile(copy), MigrationFixture::readFile(inContainer(u"n%1.wav"_s.arg(i))));
    }
    // Reads the index back from disk; the checks above would also pass if the references had
    // changed in memory only.
    const auto onDisk = files.indexNotes(files.library());
    ASSERT_EQ(onDisk.size(), 2);
    for (const std::shared_ptr<Message>& saved : onDisk)
        EXPECT_TRUE(MigrationFixture::pathOf(*saved).startsWith(files.library() + u"/Audio/Recorded/"_s));

    // Nothing is left in the container to relink.
    EXPECT_FALSE(storage->makeLegacyAudioRelinkPlan(state->messages()));
}

// A note changed while its audio was copied keeps its new reference; the
// others are still relinked.
TEST_F(LegacyEditionMigrationTest, leavesANoteChangedDuringThePassAlone) {
    const QList<std::shared_ptr<Message>> notes = loadNotesInContainer(2);
    // A QCoro task starts when it is called, so this line already runs the pass up to its first
    // suspension. The task is kept so that the note can be changed before it resumes.
    QCoro::Task<> relink = migration.applyLegacyAudioRelink();
    // The pass has started; its result comes back only through the event loop.
    const QString replaced = QUrl::fromLocalFile(inLibrary(u"replaced.wav"_s)).toString();
    // Only the reference differs; no file of that name is created.
    notes[0]->setAudioFileURLString(replaced);

    runTask(std::move(relink));

    EXPECT_EQ(notes[0]->audioFileURLString(), std::optional<QString>(replaced));
    EXPECT_EQ(MigrationFixture::pathOf(*notes[1]), inLibrary(u"n1.wav"_s));
}

// When the index cannot be saved the notes keep their old references; the
// copies stay for the next pass.
TEST_F(LegacyEditionMigrationTest, restoresReferencesWhenTheSaveFails) {
    const QList<std::shared_ptr<Message>> notes = loadNotesInContainer(2);
    QList<std::optional<QString>> before;
    for (const std::shared_ptr<Message>& note : notes)
        before.append(note->audioFileURLString());
    // Compared byte for byte at the end, so even a partial write of the index would show.
    const QByteArray indexBefore = MigrationFixture::readFile(files.library() + u"/messages.json"_s);
    // The store no longer holds the folder the list was loaded from.
    storage->setLoadedIndexFolder(std::nullopt);
    LogCapture log;

    runTask(migration.applyLegacyAudioRelink());

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(notes[i]->audioFileURLString(), before[i]);
    EXPECT_TRUE(log.contains(u"[Storage] relinked audio not saved — references kept as they were"_s));
    EXPECT_EQ(MigrationFixture::readFile(files.library() + u"/messages.json"_s), indexBefore);
    EXPECT_TRUE(QFile::exists(inLibrary(u"n0.wav"_s)));
    // There is still a plan, unlike after a successful pass, because the notes point into the
    // container again and the next pass can pick them up.
    EXPECT_TRUE(storage->makeLegacyAudioRelinkPlan(state->messages()));
}

} // namespace
