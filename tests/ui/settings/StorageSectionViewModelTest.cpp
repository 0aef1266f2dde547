// The storage section over the real state and scripted library actions.
#include "ui/settings/StorageSectionViewModel.h"

#include "SettingsPageFixture.h"
#include "platform/settings/SettingsStore.h"
#include "state/VirevidStateSettings.h"
#include "state/recording/RecordingState.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
namespace Settings = VirevidStateSettings;

namespace {

struct StorageSection : SettingsPageFixture {
    StorageSection() { storage.home = u"/home/alice"_s; }
    // The section as the page builds it, after the test has scripted the library.
    StorageSectionViewModel& build() {
        viewModel = std::make_unique<StorageSectionViewModel>(services());
        viewModel->appeared();
        return *viewModel;
    }
    std::unique_ptr<StorageSectionViewModel> viewModel;
};

} // namespace

// The path of the library folder, or the stored path while it cannot be
// resolved; the tilde only for the home folder and what lies inside it.
TEST(StorageSectionViewModel, showsTheLibraryPathWithTheHomeFolderAsTilde) {
    struct Case {
        const char* name;
        std::optional<QString> folder;
        QString stored;
        QString shown;
    };
    const Case cases[] = {
        {"inside home", u"/home/alice/Documents/Murmurscribe"_s, QString(), u"~/Documents/Murmurscribe"_s},
        {"sibling of home", u"/home/alice2/Murmurscribe"_s, QString(), u"/home/alice2/Murmurscribe"_s},
        {"another volume", u"/media/alice/disk/Murmurscribe"_s, QString(), u"/media/alice/disk/Murmurscribe"_s},
        {"unresolved, stored path shown", std::nullopt, u"/home/alice/Gone/Murmurscribe"_s, u"~/Gone/Murmurscribe"_s},
        {"nothing configured", std::nullopt, QString(), u"Not set"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageSection s;
        s.storage.baseDirectory = c.folder;
        s.storage.storedPath = c.stored;
        EXPECT_EQ(s.build().pathText(), c.shown);
    }
}

// Each notice follows its own flag, and several show together; the location
// notice tells a refused access apart from a folder to reconnect.
TEST(StorageSectionViewModel, showsEachNoticeForItsOwnCondition) {
    struct Case {
        const char* name;
        std::function<void(FakeStorageSettingsActions&)> arrange;
        bool location;
        bool accessDenied;
        bool legacy;
        bool container;
    };
    const Case cases[] = {
        {"library in place", [](FakeStorageSettingsActions&) {}, false, false, false, false},
        {"no library folder", [](FakeStorageSettingsActions& a) { a.baseDirectory.reset(); }, true, false, false, false},
        {"reload owed", [](FakeStorageSettingsActions& a) { a.requiresReload = true; }, true, false, false, false},
        {"access denied",
         [](FakeStorageSettingsActions& a) {
             a.baseDirectory.reset();
             a.blockedByPermission = true;
         },
         true, true, false, false},
        {"legacy notes unreadable", [](FakeStorageSettingsActions& a) { a.legacyUnreadable = true; }, false, false,
         true, false},
        {"inside a container", [](FakeStorageSettingsActions& a) { a.insideContainer = true; }, false, false, false,
         true},
        {"all three",
         [](FakeStorageSettingsActions& a) {
             a.requiresReload = true;
             a.legacyUnreadable = true;
             a.insideContainer = true;
         },
         true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageSection s;
        s.storage.baseDirectory = u"/home/alice/Documents/Murmurscribe"_s;
        c.arrange(s.storage);
        StorageSectionViewModel& section = s.build();
        EXPECT_EQ(section.showsLocationNotice(), c.location);
        EXPECT_EQ(section.showsLocationNotice() && section.isAccessDenied(), c.accessDenied);
        EXPECT_EQ(section.showsLegacyNotesNotice(), c.legacy);
        EXPECT_EQ(section.showsContainerWarning(), c.container);
    }
}

// The section reads the store again whenever it publishes: a notice whose
// condition ended goes, and the path follows the folder found again.
TEST(StorageSectionViewModel, followsTheStoreWhenItPublishes) {
    StorageSection s;
    s.storage.storedPath = u"/media/alice/disk/Murmurscribe"_s;
    s.storage.requiresReload = true;
    StorageSectionViewModel& section = s.build();
    ASSERT_TRUE(section.showsLocationNotice());
    QSignalSpy changed(&section, &StorageSectionViewModel::locationChanged);

    s.storage.publish();
    EXPECT_EQ(changed.count(), 0);

    s.storage.baseDirectory = u"/media/alice/disk/Murmurscribe"_s;
    s.storage.requiresReload = false;
    s.storage.publish();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(section.showsLocationNotice());
    EXPECT_EQ(section.pathText(), u"/media/alice/disk/Murmurscribe"_s);
}

// A refused or cancelled choice changes nothing; an accepted one takes over
// the earlier edition's notes and then loads the list from the new folder,
// even when the page that asked was rebuilt meanwhile, and only once no note
// is being written: a recording may start while the picker is open.
TEST(StorageSectionViewModel, anAcceptedFolderIsMigratedThenReloaded) {
    const QStringList takenOver{u"chooseBaseDirectory"_s, u"migrateFromLegacyContainerIfNeeded"_s,
                                u"reloadMessagesFromStorage"_s};
    struct Case {
        const char* name;
        bool accepted;
        bool sectionGone;
        bool recordingMeanwhile;
        QStringList calls;
    };
    const Case cases[] = {
        {"refused", false, false, false, {u"chooseBaseDirectory"_s}},
        {"accepted", true, false, false, takenOver},
        {"accepted after the section went", true, true, false, takenOver},
        {"accepted while a recording started", true, true, true, takenOver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageSection s;
        s.build().changeLibraryFolder();
        if (c.sectionGone)
            s.viewModel.reset();
        s.state->setRecording(c.recordingMeanwhile);
        s.storage.answerChoice(c.accepted);
        if (c.recordingMeanwhile) {
            EXPECT_EQ(s.storage.calls, QStringList{u"chooseBaseDirectory"_s});
            s.state->setTranscribing(true);
            s.state->setRecording(false);
            EXPECT_EQ(s.storage.calls, QStringList{u"chooseBaseDirectory"_s});
            s.state->setTranscribing(false);
            s.state->setRecording(true);
            s.state->setRecording(false);
        }
        EXPECT_EQ(s.storage.calls, c.calls);
    }
}

// While a note is being recorded or transcribed, or a meeting runs, a new
// folder would reload the list under it: both Change buttons are off, say
// why, and the command does nothing.
TEST(StorageSectionViewModel, theFolderCannotChangeWhileNotesAreBeingWritten) {
    struct Case {
        const char* name;
        std::function<void(StorageSection&, bool)> set;
    };
    const Case cases[] = {
        {"recording", [](StorageSection& s, bool on) { s.state->setRecording(on); }},
        {"stopping a recording",
         [](StorageSection& s, bool on) {
             s.state->recording().recordingStopInProgress = on;
             if (!on)
                 Q_EMIT s.state->recordingStopFinished();
         }},
        {"transcribing", [](StorageSection& s, bool on) { s.state->setTranscribing(on); }},
        {"meeting",
         [](StorageSection& s, bool on) {
             s.storage.meetingActive = on;
             s.storage.publish();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageSection s;
        StorageSectionViewModel& section = s.build();
        ASSERT_TRUE(section.canChangeFolder());
        EXPECT_TRUE(section.changeFolderTooltip().isEmpty());
        QSignalSpy changed(&section, &StorageSectionViewModel::canChangeFolderChanged);

        c.set(s, true);
        LogCapture log;
        section.changeLibraryFolder();
        EXPECT_FALSE(section.canChangeFolder());
        EXPECT_EQ(section.changeFolderTooltip(), StorageSectionTexts::kChangeBusy.text());
        EXPECT_TRUE(s.storage.calls.isEmpty());
        EXPECT_EQ(log.countStartingWith(u"[StorageSettings] folder change refused"_s), 1);

        c.set(s, false);
        EXPECT_TRUE(section.canChangeFolder());
        EXPECT_EQ(changed.count(), 2);
        section.changeLibraryFolder();
        EXPECT_EQ(s.storage.calls, QStringList{u"chooseBaseDirectory"_s});
    }
}

// Without a library folder the button does nothing; a folder the user
// removed is made again before the file manager is asked to show it.
TEST(StorageSectionViewModel, opensTheLibraryFolderCreatingItWhenMissing) {
    StorageSection s;
    s.build().openLibraryInFinder();
    EXPECT_TRUE(s.harness.workspace.openedFolders.isEmpty());

    const QString folder = s.folder.file(u"Library/Murmurscribe"_s);
    s.storage.baseDirectory = folder;
    s.storage.publish();
    s.viewModel->openLibraryInFinder();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(s.harness.workspace.openedFolders, QStringList{folder});
}

// The draft takes the stored limit on appearance, 50 on a fresh
// installation rather than the initial 100.
TEST(StorageSectionViewModel, theDraftStartsAtTheStoredLimit) {
    StorageSection fresh;
    EXPECT_EQ(fresh.build().maximumFileSizeDraft(), u"50"_s);

    StorageSection stored;
    stored.state->setMaxAudioFileSizeMB(75);
    StorageSectionViewModel& section = stored.build();
    EXPECT_EQ(section.maximumFileSizeDraft(), u"75"_s);
    // 75 is none of the choices, so the picker selects none.
    for (const QVariant& option : section.sizeLimitOptions())
        EXPECT_NE(option.toMap().value(u"value"_s).toString(), section.maximumFileSizeDraft());
}

// Only an optional sign and digits that make a number above 0 are stored;
// any other draft goes back to the stored limit and nothing else happens.
TEST(StorageSectionViewModel, applyStoresOnlyAPositiveWholeNumber) {
    struct Case {
        QString draft;
        std::optional<qint64> stored;
    };
    const Case cases[] = {
        {u""_s, std::nullopt},      {u"+5"_s, 5},           {u"-3"_s, std::nullopt},
        {u"0"_s, std::nullopt},     {u"+"_s, std::nullopt}, {u" 5"_s, std::nullopt},
        {u"5.5"_s, std::nullopt},   {u"1000"_s, 1000},      {u"75"_s, 75},
        {u"99999999999999999999"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draft.toStdString());
        StorageSection s;
        s.state->setMaxAudioFileSizeMB(20);
        s.harness.settings.setValue(Settings::maxAudioFileSizeMB.name, qint64(20));
        StorageSectionViewModel& section = s.build();
        section.chooseMaximumFileSize(c.draft);
        section.applyMaximumFileSize();
        const qint64 expected = c.stored.value_or(20);
        EXPECT_EQ(s.state->maxAudioFileSizeMB(), expected);
        EXPECT_EQ(Settings::maxAudioFileSizeMB.read(s.harness.settings), expected);
        EXPECT_EQ(section.applySuccess(), c.stored.has_value());
        EXPECT_EQ(section.maximumFileSizeDraft(), c.stored ? c.draft : u"20"_s);
    }
}

// The "1_gb" choice stores 1000; the clean-up runs only while the limit is
// on, with the limit applied, and the mark reads what it freed.
TEST(StorageSectionViewModel, applyRunsTheCleanupOnlyWhileTheLimitIsOn) {
    struct Case {
        const char* name;
        bool limitOn;
        qint64 freedBytes;
        QStringList calls;
        QString freedText;
    };
    const Case cases[] = {
        {"limit off", false, 12'582'912, {}, QString()},
        {"freed 12 MiB", true, 12'582'912, {u"deleteOversizedAudioFiles 1000"_s}, u"12.0 MB"_s},
        {"freed nothing", true, 0, {u"deleteOversizedAudioFiles 1000"_s}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageSection s;
        s.storage.oversizedBytes = c.freedBytes;
        StorageSectionViewModel& section = s.build();
        section.setDeleteOversizedFilesEnabled(c.limitOn);
        const QVariantMap gigabyte = section.sizeLimitOptions().last().toMap();
        EXPECT_EQ(gigabyte.value(u"text"_s).toString(), u"1 GB"_s);
        section.chooseMaximumFileSize(gigabyte.value(u"value"_s).toString());
        section.applyMaximumFileSize();
        EXPECT_EQ(s.state->maxAudioFileSizeMB(), 1000);
        EXPECT_EQ(s.storage.calls, c.calls);
        EXPECT_TRUE(section.applySuccess());
        EXPECT_EQ(section.freedStorageText(), c.freedText);
    }
}

// Every accepted Apply switches the mark off 3 s after itself, so the first
// of two Applies 1 s apart ends it.
TEST(StorageSectionViewModel, theSuccessMarkEndsThreeSecondsAfterTheFirstApply) {
    StorageSection s;
    StorageSectionViewModel& section = s.build();
    section.applyMaximumFileSize();
    s.harness.clock.advance(1.0);
    section.applyMaximumFileSize();
    s.harness.clock.advance(1.9);
    EXPECT_TRUE(section.applySuccess());
    s.harness.clock.advance(0.2);
    EXPECT_FALSE(section.applySuccess());

    // At 3.5 s the second Apply's switch-off is still to come, at 4 s.
    s.harness.clock.advance(0.4);
    section.applyMaximumFileSize();
    s.harness.clock.advance(0.6);
    EXPECT_FALSE(section.applySuccess());
    // Shown again at 4.1 s, it goes with the 3.5 s Apply's switch-off.
    section.applyMaximumFileSize();
    s.harness.clock.advance(2.3);
    EXPECT_TRUE(section.applySuccess());
    s.harness.clock.advance(0.2);
    EXPECT_FALSE(section.applySuccess());

    section.chooseMaximumFileSize(u"-3"_s);
    section.applyMaximumFileSize();
    EXPECT_FALSE(section.applySuccess());
}

// The clean-up shows progress while it runs and takes no second start; then
// the result, "Nothing to clean" for nothing freed.
TEST(StorageSectionViewModel, theCleanupReportsItsResult) {
    struct Case {
        qint64 freed;
        QString status;
    };
    const Case cases[] = {{0, u"Nothing to clean"_s}, {1'500'000, u"1.5 MB"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freed);
        StorageSection s;
        s.storage.holdCleanup = true;
        s.storage.cleanupBytes = c.freed;
        StorageSectionViewModel& section = s.build();

        section.cleanTemporaryFiles();
        EXPECT_TRUE(section.isCleaningTemporaryFiles());
        section.cleanTemporaryFiles();
        EXPECT_EQ(s.storage.calls, QStringList{u"cleanTemporaryFiles"_s});

        s.storage.finishCleanup();
        QCoreApplication::processEvents();
        EXPECT_FALSE(section.isCleaningTemporaryFiles());
        EXPECT_EQ(section.temporaryCleanupStatus(), c.status);
    }
}

// A clean-up that fails says so rather than "Nothing to clean", and an Apply
// whose clean-up fails keeps the limit but shows no success mark.
TEST(StorageSectionViewModel, failedCleanupsAreNotShownAsDone) {
    StorageSection s;
    s.storage.cleanupFails = true;
    s.storage.oversizedFails = true;
    StorageSectionViewModel& section = s.build();
    section.cleanTemporaryFiles();
    QCoreApplication::processEvents();
    EXPECT_FALSE(section.isCleaningTemporaryFiles());
    EXPECT_EQ(section.temporaryCleanupStatus(), u"Could not clean up"_s);

    section.setDeleteOversizedFilesEnabled(true);
    section.chooseMaximumFileSize(u"200"_s);
    section.applyMaximumFileSize();
    EXPECT_EQ(s.state->maxAudioFileSizeMB(), 200);
    EXPECT_FALSE(section.applySuccess());
}

// The retention picker offers every period but "never"; an unknown stored
// text reads as One Year and a stored "Never" selects nothing.
TEST(StorageSectionViewModel, theRetentionPickerReadsTheStoredPeriod) {
    struct Case {
        std::optional<QString> stored;
        QString selected;
    };
    const Case cases[] = {{std::nullopt, u"One Year"_s},
                          {u"Three Months"_s, u"Three Months"_s},
                          {u"three months"_s, u"One Year"_s},
                          {u"Never"_s, QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"<unset>"_s).toStdString());
        StorageSection s;
        if (c.stored)
            s.harness.settings.setValue(Settings::autoDeletePeriod.name, *c.stored);
        EXPECT_EQ(s.build().autoDeletePeriod(), c.selected);
    }

    StorageSection s;
    StorageSectionViewModel& section = s.build();
    QStringList offered;
    for (const QVariant& option : section.periodOptions())
        offered << option.toMap().value(u"value"_s).toString();
    EXPECT_EQ(offered, (QStringList{u"One Week"_s, u"One Month"_s, u"Three Months"_s, u"Six Months"_s, u"One Year"_s}));
    section.chooseAutoDeletePeriod(u"One Week"_s);
    EXPECT_EQ(section.autoDeletePeriod(), u"One Week"_s);
    EXPECT_EQ(Settings::autoDeletePeriod.read(s.harness.settings), u"One Week"_s);
    EXPECT_EQ(s.state->autoDeletePeriod(), VirevidState::AutoDeletePeriod::oneWeek);
    section.chooseAutoDeletePeriod(u"Never"_s);
    EXPECT_EQ(s.state->autoDeletePeriod(), VirevidState::AutoDeletePeriod::oneWeek);
}

// Both switches write their key and the state's mirror, and start no work.
TEST(StorageSectionViewModel, theSwitchesWriteTheirKeyAndTheState) {
    StorageSection s;
    StorageSectionViewModel& section = s.build();
    QSignalSpy autoDelete(&section, &StorageSectionViewModel::autoDeleteEnabledChanged);
    QSignalSpy oversized(&section, &StorageSectionViewModel::deleteOversizedFilesEnabledChanged);

    section.setAutoDeleteEnabled(true);
    section.setDeleteOversizedFilesEnabled(true);
    section.setDeleteOversizedFilesEnabled(true);

    EXPECT_TRUE(s.state->isAutoDeleteEnabled());
    EXPECT_TRUE(Settings::autoDeleteEnabled.read(s.harness.settings));
    EXPECT_TRUE(s.state->isDeleteOversizedFilesEnabled());
    EXPECT_TRUE(Settings::deleteOversizedFilesEnabled.read(s.harness.settings));
    EXPECT_EQ(autoDelete.count(), 1);
    EXPECT_EQ(oversized.count(), 1);
    EXPECT_TRUE(s.storage.calls.isEmpty());
}
