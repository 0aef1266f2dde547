/*
 * Runs LLMModelManager over real files in a temporary folder and checks what it reports, stores,
 * logs and announces. The manager judges model files and the stored selection while it is being
 * built, so the start-up tests lay out files, links and settings first and call createManager()
 * afterwards. Settings and files belong to the fixture and outlast a manager, so a second
 * createManager() in one test acts as a restart over what the first one left behind.
 */
#include "llm/models/LLMModelManager.h"

#include "LLMModelFixture.h"
#include "core/PosixError.h"
#include "llm/models/LLMModelSettings.h"
#include "models/ModelSettings.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using State = LLMInstallationState;

// The size the catalogue entry expects. Tests write this many bytes for a good file and one more
// or less for a bad one; the expected log lines spell out 999, 1000 and 1001, so they change with
// it.
constexpr qint64 kSize = 1000;

// The ground is a base class, so its store, settings, capacity and clock are destroyed only after
// the manager member that was built on them.
class LLMModelManagerTest : public ::testing::Test, protected LLMModelManagerGround {
protected:
    LLMModel gemma() const { return modelOfSize(kSize); }
    QString gemmaFile() const { return llmFolder() + u"/gemma4-e4b.gguf"_s; }

    // An empty list means a catalogue of gemma() alone. Neither `announced` nor `log` is cleared
    // here, so both run on across managers within a test.
    LLMModelManager& createManager(std::vector<LLMModel> models = {}) {
        if (models.empty())
            models.push_back(gemma());
        // Assigning the new manager directly would build it while the old one was still alive;
        // resetting first keeps two from working on the same folders.
        manager.reset();
        manager = std::make_unique<LLMModelManager>(services(catalogueOf(std::move(models))));
        // Connected once the constructor has returned, so `announced` holds what later calls emit.
        QObject::connect(manager.get(), &LLMModelManager::llmSelectionChanged, manager.get(),
                         [this](const std::optional<LLMModel>& model) { announced.push_back(model); });
        return *manager;
    }

    // Reads the raw value by its key, which keeps a missing value (nullopt) apart from a stored
    // empty string.
    std::optional<QString> storedSelection() const {
        return settings.stringValue(LLMModelSettings::selectedLLMModelID.name);
    }

    LogCapture log;
    std::unique_ptr<LLMModelManager> manager;
    // In order of arrival; a nullopt entry is a cleared selection.
    std::vector<std::optional<LLMModel>> announced;
};

} // namespace

TEST_F(LLMModelManagerTest, removesAWrongSizeFileOfTheModelsFolderAtStart) {
    writeBytesAt(gemmaFile(), QByteArray(kSize - 1, 'g'));
    createManager();
    EXPECT_EQ(manager->modelState(gemma()), State::notDownloaded());
    EXPECT_FALSE(llmEntryExists(gemmaFile()));
    EXPECT_TRUE(log.contains(u"[LLMModelManager] Removed wrong-size file for gemma4-e4b: 999 bytes (expected 1000)"_s));
}

TEST_F(LLMModelManagerTest, keepsAWrongSizeFileReachedThroughALinkAndTakesALinkOfTheRightSize) {
    const QString outside = root.path() + u"/elsewhere/model.gguf"_s;
    writeBytesAt(outside, QByteArray(kSize - 1, 'g'));
    linkAt(outside, gemmaFile());
    createManager();
    EXPECT_EQ(manager->modelState(gemma()), State::notDownloaded());
    // llmEntryExists uses lstat, so this checks the link itself; the next line checks that its
    // target kept its 999 bytes.
    EXPECT_TRUE(llmEntryExists(gemmaFile()));
    EXPECT_EQ(QFileInfo(outside).size(), kSize - 1);
    EXPECT_TRUE(log.contains(u"[LLMModelManager] Kept linked wrong-size file for gemma4-e4b: 999 bytes (expected 1000); "
                             u"not treated as installed"_s));

    // Rewriting the target makes the unchanged link lead to 1000 bytes, and a new manager accepts
    // it under the link's own path.
    writeBytesAt(outside, QByteArray(kSize, 'g'));
    createManager();
    EXPECT_EQ(manager->modelState(gemma()), State::installed());
    EXPECT_EQ(manager->fileURL(gemma()), gemmaFile());
}

// Here the file is an ordinary one and the link is the folder above it, so looking only at the
// last part of the path would not be enough to spare it.
TEST_F(LLMModelManagerTest, keepsAWrongSizeFileInALinkedModelsFolder) {
    const QString realFolder = root.path() + u"/big-disk/LLM"_s;
    writeBytesAt(realFolder + u"/gemma4-e4b.gguf"_s, QByteArray(kSize + 1, 'g'));
    QDir().mkpath(speechModels());
    // llmFolder() must not exist yet, because QFile::link does not replace an existing entry.
    linkAt(realFolder, llmFolder());
    createManager();
    EXPECT_EQ(manager->modelState(gemma()), State::notDownloaded());
    EXPECT_TRUE(llmEntryExists(realFolder + u"/gemma4-e4b.gguf"_s));
    EXPECT_EQ(log.countStartingWith(u"[LLMModelManager] Kept linked wrong-size file for gemma4-e4b: 1001 bytes"_s), 1);
}

TEST_F(LLMModelManagerTest, leavesAFolderNamedLikeTheModelFileAlone) {
    QDir().mkpath(gemmaFile());
    createManager();
    EXPECT_EQ(manager->modelState(gemma()), State::notDownloaded());
    EXPECT_TRUE(QFileInfo(gemmaFile()).isDir());
    EXPECT_EQ(log.countStartingWith(u"[LLMModelManager]"_s), 0);
}

TEST_F(LLMModelManagerTest, usesTheEarlierEditionsCopyUntilItIsRemovedAndNeverTouchesIt) {
    const QString legacy = legacyLLMFolder() + u"/gemma4-e4b.gguf"_s;
    writeBytesAt(legacy, QByteArray(kSize, 'g'));
    createManager();
    EXPECT_EQ(manager->modelState(gemma()), State::installed());
    EXPECT_EQ(manager->fileURL(gemma()), legacy);

    manager->removeModelFile(gemma());
    // The second removal must not add the id again: the ignored list below holds exactly one
    // entry.
    manager->removeModelFile(gemma());
    EXPECT_TRUE(QFileInfo::exists(legacy));
    EXPECT_EQ(ModelSettings::ignoredLegacyContainerModels.read(settings), QStringList {u"llm:gemma4-e4b"_s});
    EXPECT_EQ(manager->fileURL(gemma()), gemmaFile());
    // The ignored list lives in the settings, so a new manager still passes over the copy although
    // its file is there.
    createManager();
    EXPECT_EQ(manager->modelState(gemma()), State::notDownloaded());
}

// No link is involved, yet the copy is kept and logged with the same wording as a linked file.
TEST_F(LLMModelManagerTest, keepsAWrongSizeCopyOfTheEarlierEdition) {
    const QString legacy = legacyLLMFolder() + u"/gemma4-e4b.gguf"_s;
    writeBytesAt(legacy, QByteArray(kSize - 1, 'g'));
    createManager();
    EXPECT_EQ(manager->modelState(gemma()), State::notDownloaded());
    EXPECT_TRUE(QFileInfo::exists(legacy));
    EXPECT_EQ(log.countStartingWith(u"[LLMModelManager] Kept linked wrong-size file for gemma4-e4b"_s), 1);
}

TEST_F(LLMModelManagerTest, restoresMigratesOrClearsTheStoredSelectionWithoutAnnouncing) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool installed;
        std::optional<QString> selected;
        // Can differ from `selected`: a catalogue model that is not installed is not selected, but
        // its id stays stored.
        std::optional<QString> storedAfter;
        // Empty means the manager must log nothing at all.
        QString line;
    };
    const Case cases[] = {
        {"installed", u"gemma4-e4b"_s, true, u"gemma4-e4b"_s, u"gemma4-e4b"_s, {}},
        {"not installed", u"gemma4-e4b"_s, false, std::nullopt, u"gemma4-e4b"_s, {}},
        {"left the catalogue", u"llama3-8b"_s, true, u"gemma4-e4b"_s, u"gemma4-e4b"_s,
         u"[LLMModelManager] Migrated selection from removed llama3-8b \u2192 gemma4-e4b"_s},
        {"left the catalogue, nothing installed", u"llama3-8b"_s, false, std::nullopt, std::nullopt,
         u"[LLMModelManager] Cleared stale selection: llama3-8b (model removed from catalog)"_s},
        {"empty", u""_s, true, std::nullopt, u""_s, {}},
        {"nothing stored", std::nullopt, true, std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so settings, log, announcements and the model file are all
        // put back before each.
        settings = FakeSettingsStore();
        log.clear();
        announced.clear();
        QFile::remove(gemmaFile());
        if (c.installed)
            writeBytesAt(gemmaFile(), QByteArray(kSize, 'g'));
        // With nullopt the key is never written, unlike the "empty" case, which stores "".
        if (c.stored)
            LLMModelSettings::selectedLLMModelID.write(settings, *c.stored);
        createManager();
        EXPECT_EQ(manager->selectedModelID(), c.selected);
        EXPECT_EQ(storedSelection(), c.storedAfter);
        EXPECT_TRUE(announced.empty());
        const QStringList lines = log.lines().filter(u"[LLMModelManager]"_s);
        EXPECT_EQ(lines, c.line.isEmpty() ? QStringList() : QStringList {c.line});
    }
}

TEST_F(LLMModelManagerTest, selectsOnlyAnInstalledModelAndAnnouncesEverySelection) {
    const LLMModel other = modelOfSize(kSize, u"other"_s);
    writeBytesAt(gemmaFile(), QByteArray(kSize, 'g'));
    createManager({gemma(), other});

    manager->selectModel(other);
    EXPECT_EQ(manager->selectedModelID(), std::nullopt);
    EXPECT_TRUE(announced.empty());

    manager->selectModel(gemma());
    // Selecting the same model again is announced again, hence two entries.
    manager->selectModel(gemma());
    EXPECT_EQ(manager->selectedModelID(), u"gemma4-e4b"_s);
    EXPECT_EQ(storedSelection(), u"gemma4-e4b"_s);
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[0], gemma());

    manager->clearSelection();
    EXPECT_EQ(manager->selectedModelID(), std::nullopt);
    EXPECT_EQ(storedSelection(), std::nullopt);
    ASSERT_EQ(announced.size(), 3u);
    EXPECT_EQ(announced[2], std::nullopt);

    // Nothing is selected any more, so this clearing adds no fourth announcement.
    manager->clearSelection();
    EXPECT_EQ(announced.size(), 3u);
}

TEST_F(LLMModelManagerTest, readsTheFreeSpaceOfTheModelsFolderAndKeepsItWhenAQueryFails) {
    // 3 << 30 bytes must read as 3.0, so a GB here is 2^30 bytes.
    capacity.available = qint64(3) << 30;
    createManager();
    EXPECT_EQ(manager->availableDiskSpaceGB(), 3.0);
    EXPECT_EQ(capacity.asked().last(), llmFolder());

    capacity.failWith = EIO;
    manager->refreshAvailableDiskSpace();
    EXPECT_EQ(manager->availableDiskSpaceGB(), 3.0);
    // The other way to get no figure: the query succeeds but returns nullopt. failWith has to be
    // reset first, since the fake throws before it looks at `available`.
    capacity.failWith.reset();
    capacity.available.reset();
    manager->refreshAvailableDiskSpace();
    EXPECT_EQ(manager->availableDiskSpaceGB(), 3.0);
}

TEST_F(LLMModelManagerTest, deletesTheInstalledFileAndTheSelection) {
    writeBytesAt(gemmaFile(), QByteArray(kSize, 'g'));
    LLMModelSettings::selectedLLMModelID.write(settings, u"gemma4-e4b"_s);
    createManager();
    // The manager names the transfer folder, so the partial download can only be planted once it
    // exists; deletion must take it along with the model file.
    const QString transfer = manager->transferArtifact(gemma()).transactionFolder();
    writeBytesAt(transfer + u"/payload.part"_s, "partial");

    manager->deleteModel(gemma());
    EXPECT_FALSE(llmEntryExists(gemmaFile()));
    EXPECT_FALSE(llmEntryExists(transfer));
    EXPECT_EQ(manager->modelState(gemma()), State::notDownloaded());
    EXPECT_EQ(manager->downloadProgress(gemma()), 0.0);
    EXPECT_EQ(manager->selectedModelID(), std::nullopt);
    EXPECT_EQ(storedSelection(), std::nullopt);
    // Only the clearing is recorded, not the selection restored at start.
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], std::nullopt);
}

TEST_F(LLMModelManagerTest, aDeletionWhoseRemovalFailsChangesNothing) {
    writeBytesAt(gemmaFile(), QByteArray(kSize, 'g'));
    LLMModelSettings::selectedLLMModelID.write(settings, u"gemma4-e4b"_s);
    createManager();
    // Armed after the manager is built, so that the deletion meets the failure and not some unlink
    // at start.
    files.failNext(FileOps::Op::unlink, EBUSY);

    // The error reaches the caller, and file, state and selection stay as they were, so nothing
    // may be announced before the removal has succeeded.
    EXPECT_THROW(manager->deleteModel(gemma()), PosixError);
    EXPECT_TRUE(llmEntryExists(gemmaFile()));
    EXPECT_EQ(manager->modelState(gemma()), State::installed());
    EXPECT_EQ(manager->selectedModelID(), u"gemma4-e4b"_s);
    EXPECT_TRUE(announced.empty());
}

TEST(LLMModelManagerSpeedText, readsInKilobytesAndMegabytes) {
    struct Case {
        double bytesPerSecond;
        std::optional<QString> text;
    };
    // Below 1024 there is no text. 1048575 is one byte short of a megabyte and rounds up to 1024
    // KB/s; 5767168 / 1048576 gives 5.5 MB/s.
    const Case cases[] = {
        {0, std::nullopt},           {1023, std::nullopt},          {1024, u"1 KB/s"_s},
        {1048575, u"1024 KB/s"_s},   {1048576, u"1.0 MB/s"_s},      {5767168, u"5.5 MB/s"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytesPerSecond);
        EXPECT_EQ(LLMModelManager::downloadSpeedText(c.bytesPerSecond), c.text);
    }
}
