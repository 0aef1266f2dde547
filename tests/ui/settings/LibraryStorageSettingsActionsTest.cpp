// The storage section over the library's real store and operations, on a
// library in a fixture home folder.
#include "ui/settings/LibraryStorageSettingsActions.h"

#include "SettingsPageFixture.h"
#include "state/library/StateLibraryLifecycle.h"
#include "state/library/recycle/RecycleTestSupport.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "ui/settings/StorageSectionViewModel.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kMebibyte = 1'048'576;

class LibraryStorageSettingsActionsTest : public LibraryStateTest {
protected:
    LibraryStorageSettingsActionsTest() { lifecycle.attach(context()); }
    ~LibraryStorageSettingsActionsTest() override { section.reset(); }

    // The page's services with this library's state, settings and actions.
    SettingsPageServices services() {
        return pageFixture.SettingsServiceFakes::services(pageFixture.harness, *state, pageFixture.dialogs,
                                                          {{fixture.settings, fixture.clock, actions}});
    }
    StorageSectionViewModel& build() {
        section = std::make_unique<StorageSectionViewModel>(services());
        section->appeared();
        return *section;
    }
    std::shared_ptr<Message> noteWithAudio(const QString& name, qint64 size, const QString& text) {
        QDir().mkpath(audioFolder(MessageSourceType::recorded));
        const QString path = audioFolder(MessageSourceType::recorded) + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        std::shared_ptr<Message> note = makeNote(MessageSourceType::recorded, text);
        note->setAudioFileURLString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        return note;
    }

    SettingsPageFixture pageFixture;
    StateLibraryLifecycle lifecycle{*storage};
    LibraryStorageSettingsActions actions{*storage, lifecycle, *state};
    std::unique_ptr<StorageSectionViewModel> section;
};

} // namespace

// Apply with the limit on removes the audio above the limit from disk and
// from its note, and nothing else: every note keeps its text, on disk too.
TEST_F(LibraryStorageSettingsActionsTest, applyDetachesOnlyTheOversizedAudioAndKeepsTheText) {
    const auto large = noteWithAudio(u"large.wav"_s, 3 * kMebibyte, u"large words"_s);
    const auto small = noteWithAudio(u"small.wav"_s, kMebibyte, u"small words"_s);
    publish({large, small});
    const QString largePath = QUrl(*large->audioFileURLString()).toLocalFile();
    const QString smallPath = QUrl(*small->audioFileURLString()).toLocalFile();

    StorageSectionViewModel& view = build();
    view.setDeleteOversizedFilesEnabled(true);
    view.chooseMaximumFileSize(u"2"_s);
    view.applyMaximumFileSize();

    EXPECT_FALSE(QFileInfo::exists(largePath));
    EXPECT_TRUE(QFileInfo::exists(smallPath));
    EXPECT_FALSE(large->audioFileURLString().has_value());
    EXPECT_TRUE(small->audioFileURLString().has_value());
    EXPECT_EQ(view.freedStorageText(), u"3.0 MB"_s);
    storage->waitForPendingSaves();
    const QHash<QUuid, QJsonObject> rows = rowsOnDisk();
    EXPECT_EQ(rows.value(large->id()).value(u"text"_s).toString(), u"large words"_s);
    EXPECT_EQ(rows.value(small->id()).value(u"text"_s).toString(), u"small words"_s);
    EXPECT_FALSE(rows.value(large->id()).contains(u"audioFileURLString"_s));
    EXPECT_EQ(fixture.settings.intValue(u"maxAudioFileSizeMB"_s, 0), 2);
}

// Switched off, Apply stores the limit and removes nothing.
TEST_F(LibraryStorageSettingsActionsTest, applyWithTheLimitOffRemovesNothing) {
    const auto large = noteWithAudio(u"large.wav"_s, 3 * kMebibyte, u"large words"_s);
    publish({large});

    StorageSectionViewModel& view = build();
    view.chooseMaximumFileSize(u"1"_s);
    view.applyMaximumFileSize();

    EXPECT_TRUE(large->audioFileURLString().has_value());
    EXPECT_TRUE(QFileInfo::exists(QUrl(*large->audioFileURLString()).toLocalFile()));
    EXPECT_EQ(state->maxAudioFileSizeMB(), 1);
    EXPECT_TRUE(view.applySuccess());
}

// The store's folder and flags reach the section as the store has them, and
// a change of the stored folder is announced.
TEST_F(LibraryStorageSettingsActionsTest, readsTheStoreAndAnnouncesItsChanges) {
    EXPECT_EQ(actions.baseDirectoryURL(), std::optional<QString>(library()));
    EXPECT_EQ(actions.homePath(), fixture.home);
    EXPECT_FALSE(actions.isInsideAppContainer());
    EXPECT_FALSE(actions.isMeetingActive());
    EXPECT_EQ(build().pathText(), u"~/Documents/Murmurscribe"_s);

    QSignalSpy changed(&actions, &StorageSettingsActions::changed);
    storage->setLegacyNotesUnreadable(true);
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(section->showsLegacyNotesNotice());
}

// The clean-up reaches the library's own sweep: an import's leftover from
// days ago goes, and the section shows what it freed.
TEST_F(LibraryStorageSettingsActionsTest, theTemporaryCleanupRemovesOldImportLeftovers) {
    publish({});
    state->library().hasLoadedMessageIndex = true;
    const QString imported = audioFolder(MessageSourceType::imported);
    QDir().mkpath(imported);
    const QString leftover = imported + u"/.audio-import-1234.partial"_s;
    QFile file(leftover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(1'500'000));
    file.close();
    fixture.clock.setNowSeconds(static_cast<double>(QDateTime::currentSecsSinceEpoch()) + 3 * 86400.0);

    StorageSectionViewModel& view = build();
    view.cleanTemporaryFiles();
    ASSERT_TRUE(spinUntil([&] { return !view.isCleaningTemporaryFiles(); }));

    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_EQ(view.temporaryCleanupStatus(), u"1.5 MB"_s);
}

// Without a loaded index nothing is cleaned; without the operations of a
// state neither clean-up frees anything.
TEST_F(LibraryStorageSettingsActionsTest, theCleanupsFreeNothingWhenTheLibraryCannotBeCleaned) {
    EXPECT_EQ(runTask(actions.cleanTemporaryFiles()), 0);

    StateLibraryLifecycle detached(*storage);
    LibraryStorageSettingsActions withoutState(*storage, detached, *state);
    EXPECT_EQ(runTask(withoutState.cleanTemporaryFiles()), 0);
    state->setDeleteOversizedFilesEnabled(true);
    EXPECT_EQ(withoutState.deleteOversizedAudioFiles(1), 0);
}
