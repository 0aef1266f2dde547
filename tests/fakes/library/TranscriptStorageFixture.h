#pragma once

#include "diagnostics/PersistenceBenchmark.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeBookmarks.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "library/record/Message.h"
#include "core/LinuxFileOps.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/location/LibraryPaths.h"
#include "support/TempDir.h"

#include <QDir>

#include <memory>

// A library store over a fixture home folder: H/Documents is the Documents
// folder, the earlier edition's container sits under H/Library/Containers,
// and every file call goes through a fault layer the test can script. The
// root lies outside the temporary folders, which the store refuses as a
// library, or else is the home itself; the fixture's own temporary folder is
// "tmp" in it.
struct TranscriptStorageFixture {
    TempDir root{TempDir::outsideTemporaryFolders()};
    // A test tree that lies in a temporary folder itself (a checkout in
    // /tmp) has no folder outside them: the root is then the home, inside
    // which the store accepts a library, as it does for a user whose home
    // lies in /tmp. Its own "tmp" still counts as temporary there.
    QString home = liesInATemporaryFolder(root.path()) ? root.path() : root.path() + QStringLiteral("/home");
    QString documents = home + QStringLiteral("/Documents");
    QString temporary = root.path() + QStringLiteral("/tmp");
    FakeSettingsStore settings;
    FakeDialogService dialogs;
    FakeBookmarks bookmarks;
    FakeClock clock;
    FaultInjectingFileOps fileOps;
    PersistenceBenchmark benchmark{clock, true};
    bool persistenceOptimizationsEnabled = true;
    bool hostedByTestRunner = false;
    qint64 indexJournalSmallestIndex = TranscriptStorageEnvironment::kIndexJournalSmallestIndex;
    std::function<void()> flushPendingSaves;

    TranscriptStorageFixture() {
        QDir().mkpath(documents);
        QDir().mkpath(temporary);
    }

    static bool liesInATemporaryFolder(const QString& path) {
        return TemporaryPrefixes(temporaryDirectoryPrefixes(QDir::tempPath(), LinuxFileOps::shared()))
            .holds(QDir(path).canonicalPath());
    }

    QString defaultLibrary() const { return documents + QStringLiteral("/Murmurscribe"); }
    QString legacyContainer() const { return home + QStringLiteral("/Library/Containers/com.corvalune.Quietledger"); }

    TranscriptStorageEnvironment environment() { return environmentOver(fileOps); }
    TranscriptStorageEnvironment environmentOver(FileOps& ops) {
        return TranscriptStorageEnvironment{
            .settings = settings,
            .fileOps = ops,
            .dialogs = dialogs,
            .bookmarks = bookmarks,
            .clock = clock,
            .benchmark = benchmark,
            .homePath = home,
            .documentsPath = documents,
            .legacyContainerPath = legacyContainer(),
            .temporaryPath = temporary,
            .persistenceOptimizationsEnabled = persistenceOptimizationsEnabled,
            .hostedByTestRunner = hostedByTestRunner,
            .indexJournalSmallestIndex = indexJournalSmallestIndex,
            .flushPendingSaves = flushPendingSaves,
        };
    }

    std::unique_ptr<TranscriptStorage> makeStorage() { return std::make_unique<TranscriptStorage>(environment()); }
    // A store over the real file calls, as a restart finds the library:
    // neither the scripted faults nor a hold of the live store's threads
    // reach it (its own worker would wait out a hold on its first call).
    std::unique_ptr<TranscriptStorage> makeStorageOverRealFiles() {
        return std::make_unique<TranscriptStorage>(environmentOver(LinuxFileOps::shared()));
    }

    // The note as a fresh store reads it from disk once `live` has written
    // what it holds, as the user finds it after a restart; none when the
    // index on disk lacks it.
    std::shared_ptr<Message> reloadedNote(TranscriptStorage& live, const QUuid& id) {
        live.waitForPendingSaves();
        const std::unique_ptr<TranscriptStorage> fresh = makeStorage();
        for (const std::shared_ptr<Message>& note : fresh->loadMessages()) {
            if (note->id() == id)
                return note;
        }
        return nullptr;
    }
};
