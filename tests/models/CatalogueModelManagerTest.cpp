/*
 * Checks ModelManager over a real folder tree in a temporary directory, with fakes for settings,
 * clock, meetings, system features, temporary folders and volume capacity. The manager reads the
 * disk, picks the current model and sweeps leftovers while it is constructed, so a test lays out
 * files and seeds settings before it calls create(). The fakes stay reachable afterwards: changing
 * one alters what the manager sees on its next call, and their records show which file operations,
 * settings writes and volume queries took place. The later tests cover selection, disk space
 * checks, the sweep and the removal of models.
 */
#include "models/manager/ModelManager.h"

#include "core/LinuxFileOps.h"
#include "models/onnx/OnnxModelFolderMarker.h"

#include "ModelStoreFixture.h"
#include "core/PosixError.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/models/FakeMeetingLifecycleQuery.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "models/ModelDiskCapacity.h"
#include "models/ModelSelectionNotifier.h"
#include "models/ModelServerCatalogue.h"
#include "models/ModelSettings.h"
#include "models/ModelStore.h"
#include "models/ModelInstallWork.h"
#include "models/checks/EngineModelChecks.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using namespace ModelStoreFixture;

namespace {

// 2^30 bytes. The manager's disk figures are in this unit too, although its method name says GB.
constexpr qint64 kGiB = 1073741824;

// Gives each test its own folder tree and fakes. The manager works on these fields, so it must be
// gone before the fixture is; the tests hold it in a local variable.
class ModelManagerCreation : public ::testing::Test {
protected:
    QString appSupport() const { return root.path() + u"/share"_s; }
    QString home() const { return root.path() + u"/home"_s; }
    // Spelled out here, while the ModelStore is given just appSupport() and home(). The two must
    // agree, or installs made by the tests would not be found.
    QString storePath() const { return appSupport() + u"/Murmurscribe/Models"_s; }
    QString privateTemporary() const { return root.path() + u"/private-tmp"_s; }

    // Creates the home folder but not the store's, so a test that installs nothing starts without
    // a store folder. Calling it again in one test is fine, as mkpath accepts a folder that
    // exists.
    std::unique_ptr<ModelManager> create() {
        QDir().mkpath(home());
        return std::make_unique<ModelManager>(ModelManager::Services {
            store, settings, temporaryFolders, engines, meetings, os, capacity, clock, clock, std::nullopt});
    }

    // Installs the five models whose states the manager reports, each in a form that must count as
    // complete.
    void storeEveryModel() {
        makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::q8_0);
        makeVirevidInstall(storePath(), VirevidModel::largeTurbo, VirevidModelFormat::q8_0);
        makeParakeetInstall();
        // The ONNX folders as their installs leave them: sparse files and the
        // marker that records them.
        makeOnnxFolder(storePath() + u"/SenseVoiceSmallONNX"_s, u"main"_s,
                       {{u"model.int8.onnx"_s, 239'000'000}, {u"tokens.txt"_s, 300'000}});
        makeOnnxFolder(storePath() + u"/Qwen3-ASR-1.7B-ONNX-0123abcd"_s, u"0123abcd456789ef0123abcd456789ef0123abcd"_s,
                       {{u"encoder.int8.onnx"_s, 700'000'000}, {u"decoder.int8.onnx"_s, 1'500'000'000},
                        {u"tokens.txt"_s, 2'776'833}});
    }

    // The marker has to record the same names and sizes as the files made here. The files are
    // sparse: they report their full size, up to 1.5 GB, while taking up almost no disk space.
    static void makeOnnxFolder(const QString& folder, const QString& revision,
                               const std::vector<std::pair<QString, qint64>>& made) {
        std::vector<OnnxModelFolderRecord> records;
        for (const auto& [name, size] : made) {
            makeSparseFile(folder + u'/' + name, size);
            // The digest is a filler of 64 characters that matches no content. It does no harm in
            // these tests, which expect the folder to count as installed without its model files
            // being opened.
            records.push_back({name, size, QString(64, u'a')});
        }
        // Written through the real file operations and not through the fixture's recording ones,
        // so that setting up a folder does not show up in expectNothingWritten().
        writeOnnxModelFolderMarker(LinuxFileOps::shared(), folder, revision, std::move(records));
    }

    // The Parakeet model's folder in the store, with the lock file its
    // installs leave beside it.
    void makeParakeetInstall() {
        makeSparseFile(storePath() + u"/parakeet-tdt-0.6b-v3/ggml-parakeet-tdt-0.6b-v3-q8_0.bin"_s, 100);
        makeSparseFile(storePath() + u"/.parakeet-install.lock"_s, 0);
    }

    // Folders and install markers only: listing a folder opens it, a model
    // file is never opened.
    void expectNoFileOpened() const {
        // lstat does not follow links, so opening a path that is itself a link fails the check
        // unless it bears the marker's name. The paths must still exist when this runs, since a
        // missing one ends the check with a failure.
        for (const std::string& path : files.openedPaths()) {
            struct stat info {};
            ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
            EXPECT_TRUE(S_ISDIR(info.st_mode) || QString::fromStdString(path).endsWith(kOnnxModelFolderMarkerName))
                << path;
        }
    }

    // mkdir is not among these operations; a test that also rules out new folders has to count it
    // itself.
    void expectNothingWritten() const {
        for (const FileOps::Op op : {FileOps::Op::write, FileOps::Op::rename, FileOps::Op::renameNoReplace,
                                     FileOps::Op::unlink, FileOps::Op::unlinkat, FileOps::Op::fchmod})
            EXPECT_EQ(files.count(op), 0) << static_cast<int>(op);
        // Values placed with seed() do not appear in this record, so a test may seed settings and
        // still use this check.
        EXPECT_TRUE(settings.writes().isEmpty()) << settings.writes().join(u' ').toStdString();
        EXPECT_TRUE(settings.removals().isEmpty());
    }

    // The order of the fields matters, as later ones are built from earlier ones: the store from
    // the paths, files and settings, the engine checks from the store, and the capacity from the
    // volume and files.
    TempDir root;
    FaultInjectingFileOps files;
    FakeSettingsStore settings;
    ModelStore store {files, settings, {appSupport(), home()}};
    FakeTemporaryFolders temporaryFolders {privateTemporary()};
    StoreEngineModelChecks engines {store};
    FakeMeetingLifecycleQuery meetings;
    FakeOsFeatures os;
    FakeVolumeCapacity volume;
    // The real capacity class over a fake volume: tests set the figure or a failure on the volume
    // and read from it which paths were asked about.
    VolumeModelDiskCapacity capacity {volume, files};
    FakeClock clock;
};

} // namespace

TEST_F(ModelManagerCreation, aFullStoreIsInstalledWithoutWritingOrOpeningAModelFile) {
    storeEveryModel();
    // Both Virevid models are installed, so the stored name decides which one becomes current.
    settings.seed(u"selectedVirevidModel"_s, u"ggml-large-v3-turbo"_s);

    const std::unique_ptr<ModelManager> manager = create();
    EXPECT_EQ(manager->largeTurboState(), ModelInstallationState::installed());
    EXPECT_EQ(manager->smallState(), ModelInstallationState::installed());
    EXPECT_EQ(manager->parakeetState(), ModelInstallationState::installed());
    EXPECT_EQ(manager->senseVoiceState(), ModelInstallationState::installed());
    EXPECT_EQ(manager->qwen3ASR17BState(), ModelInstallationState::installed());
    EXPECT_EQ(manager->currentModel(), VirevidModel::largeTurbo);
    // With the large model installed no measurement is taken.
    EXPECT_TRUE(volume.asked().isEmpty());
    // Without a measurement the figure reads 0.0, the same as for a full disk, and this flag is
    // what tells the two apart.
    EXPECT_FALSE(manager->hasDiskSpaceMeasurement());
    EXPECT_EQ(manager->availableDiskSpaceGB(), 0.0);
    expectNothingWritten();
    EXPECT_EQ(files.count(FileOps::Op::mkdir), 0);
    expectNoFileOpened();
}

TEST_F(ModelManagerCreation, anEmptyStoreHasNothingInstalledAndMeasuresTheStoresVolume) {
    // 5.5 GiB, a value that a double holds exactly, so the figure can be compared for equality
    // below.
    volume.available = 5 * kGiB + kGiB / 2;
    const std::unique_ptr<ModelManager> manager = create();
    for (const ModelInstallationState& state :
         {manager->largeTurboState(), manager->smallState(), manager->parakeetState(), manager->senseVoiceState(),
          manager->qwen3ASR17BState()})
        EXPECT_EQ(state, ModelInstallationState::notInstalled());
    // The small model is current even though it is not installed, so a current model does not
    // imply a usable one.
    EXPECT_EQ(manager->currentModel(), VirevidModel::small);
    // One query, for the store's own path, although create() has not made that folder.
    EXPECT_EQ(volume.asked(), QStringList {storePath()});
    EXPECT_TRUE(manager->hasDiskSpaceMeasurement());
    EXPECT_EQ(manager->availableDiskSpaceGB(), 5.5);
    expectNothingWritten();
    expectNoFileOpened();
    EXPECT_EQ(manager->downloadProgress(), 0.0);
    EXPECT_EQ(manager->downloadSpeedText(), QString());
}

TEST_F(ModelManagerCreation, theStoredSelectionHoldsOnlyForAnInstalledModel) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool small;
        bool large;
        VirevidModel expected;
    };
    // A stored name counts if it belongs to an installed model. Otherwise small is chosen when it
    // is installed, then large: an unknown "ggml-medium" with both installed gives small, while a
    // stored "ggml-small" with just large installed gives large. With neither installed the result
    // is small again.
    const Case cases[] = {
        {"nothing stored, only large", std::nullopt, false, true, VirevidModel::largeTurbo},
        {"small deleted outside", u"ggml-small"_s, false, true, VirevidModel::largeTurbo},
        {"both, large stored", u"ggml-large-v3-turbo"_s, true, true, VirevidModel::largeTurbo},
        {"both, unknown stored", u"ggml-medium"_s, true, true, VirevidModel::small},
        {"neither", u"ggml-large-v3-turbo"_s, false, false, VirevidModel::small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the installs of the previous case, whose manager ended with its loop pass.
        QDir(appSupport()).removeRecursively();
        // Assigned into the existing object because the store was built with this one; a separate
        // object would leave it with the old values.
        settings = FakeSettingsStore();
        if (c.stored)
            settings.seed(u"selectedVirevidModel"_s, *c.stored);
        if (c.small)
            makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::q8_0);
        if (c.large)
            makeVirevidInstall(storePath(), VirevidModel::largeTurbo, VirevidModelFormat::q8_0);
        const std::unique_ptr<ModelManager> manager = create();
        EXPECT_EQ(manager->currentModel(), c.expected);
        // The fallback is held in memory. Writing it back would replace the user's stored choice
        // merely because the manager was created.
        EXPECT_TRUE(settings.writes().isEmpty());
    }
}

TEST_F(ModelManagerCreation, selectingPersistsAndAnnouncesEveryTime) {
    makeVirevidInstall(storePath(), VirevidModel::largeTurbo, VirevidModelFormat::f16);
    const std::unique_ptr<ModelManager> manager = create();
    QList<QVariant> posted;
    // The notifier is shared by the whole process while the lambda refers to a local list, so the
    // connection must not outlast that list.
    const QMetaObject::Connection connection =
        QObject::connect(&ModelSelectionNotifier::shared(), &ModelSelectionNotifier::modelSelectionChanged,
                         [&](const QVariant& model) { posted.append(model); });

    // The small model is not installed, so the call changes nothing: no new current model, no
    // write and no announcement.
    manager->selectModel(VirevidModel::small);
    EXPECT_EQ(manager->currentModel(), VirevidModel::largeTurbo);
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_TRUE(settings.writes().isEmpty());

    // The second call selects the model that is already current. It still has to write and
    // announce, hence two entries in both records.
    manager->selectModel(VirevidModel::largeTurbo);
    manager->selectModel(VirevidModel::largeTurbo);
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[0].value<VirevidModel>(), VirevidModel::largeTurbo);
    EXPECT_EQ(settings.writes(), (QStringList {u"selectedVirevidModel"_s, u"selectedVirevidModel"_s}));
    EXPECT_EQ(ModelSettings::selectedVirevidModel.read(settings), u"ggml-large-v3-turbo"_s);

    settings.clearLog();
    makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::q8_0);
    // Unlike selectModel, this stores and applies the choice without announcing it, so the number
    // of posted signals stays at two.
    manager->saveModelSelection(VirevidModel::small);
    EXPECT_EQ(manager->currentModel(), VirevidModel::small);
    EXPECT_EQ(ModelSettings::selectedVirevidModel.read(settings), u"ggml-small"_s);
    EXPECT_EQ(posted.size(), 2);
    QObject::disconnect(connection);
}

TEST_F(ModelManagerCreation, aRunningMeetingRefusesSelectionBeforeAnythingElse) {
    makeVirevidInstall(storePath(), VirevidModel::largeTurbo, VirevidModelFormat::q8_0);
    const std::unique_ptr<ModelManager> manager = create();
    // Set after creation, which shows that the manager asks about meetings at the time of the call
    // and keeps no earlier answer.
    meetings.active = true;
    LogCapture log;
    int posted = 0;
    const QMetaObject::Connection connection = QObject::connect(
        &ModelSelectionNotifier::shared(), &ModelSelectionNotifier::modelSelectionChanged, [&] { ++posted; });

    // The small model is not installed either. The log line about the meeting shows that the
    // meeting check comes before the one for installation.
    manager->selectModel(VirevidModel::small);
    manager->saveModelSelection(VirevidModel::largeTurbo);
    // The two calls word their refusal differently, one naming the recording and the other the
    // lifecycle, so a message alone tells which was blocked.
    EXPECT_EQ(log.lines(),
              (QStringList {
                  u"[ModelManager] selectModel(Virevid Small) blocked: meeting recording in progress (MQ-118)"_s,
                  u"[ModelManager] saveModelSelection(Virevid Large V3 Turbo) blocked: meeting lifecycle in progress (MQ-118)"_s}));
    EXPECT_TRUE(settings.writes().isEmpty());
    EXPECT_EQ(posted, 0);

    // A system without meeting capture never blocks.
    os.meetingCapture = false;
    log.clear();
    // The meeting is still active here; the missing capture feature alone lets the selection
    // through.
    manager->selectModel(VirevidModel::largeTurbo);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(posted, 1);
    QObject::disconnect(connection);
}

TEST_F(ModelManagerCreation, diskChecksPassAtTheRequirementAndFailOneByteBelow) {
    const std::unique_ptr<ModelManager> manager = create();
    const ModelDownloadConfig config = ModelServerCatalogue::published(QUrl(u"https://models.example.org"_s))
                                           .virevidConfig(VirevidModel::small);
    const qint64 downloaded = 1000;
    // Taken from the manager's own calculation, so this test fixes the comparison at the limit and
    // not the formula behind the requirement.
    const qint64 required = ModelManager::requiredInstallBytes(config, downloaded);

    volume.available = required;
    EXPECT_NO_THROW(manager->ensureDiskSpace(config, downloaded));
    volume.available = required - 1;
    // Caught by hand because the figures inside the error are checked as well as its type.
    try {
        manager->ensureDiskSpace(config, downloaded);
        ADD_FAILURE() << "one byte below the requirement passed";
    } catch (const ModelError& error) {
        EXPECT_EQ(error.kind(), ModelError::Kind::insufficientDiskSpace);
        // The error carries the unrounded quotient. Rounded for display, two figures one byte
        // apart would look the same.
        EXPECT_EQ(error.availableGiB(), static_cast<double>(required - 1) / kGiB);
        EXPECT_EQ(error.requiredGiB(), static_cast<double>(required) / kGiB);
    }

    // A failed measurement refuses nothing; a volume without a figure keeps
    // the last one.
    volume.failWith = EIO;
    EXPECT_NO_THROW(manager->ensureDiskSpace(config, downloaded));
    // A failed query discards the earlier measurement, in contrast to the missing figure further
    // down, which leaves 2.0 in place.
    EXPECT_FALSE(manager->hasDiskSpaceMeasurement());
    volume.failWith.reset();
    volume.available = 2 * kGiB;
    manager->refreshAvailableDiskSpace();
    volume.available.reset();
    manager->refreshAvailableDiskSpace();
    EXPECT_TRUE(manager->hasDiskSpaceMeasurement());
    EXPECT_EQ(manager->availableDiskSpaceGB(), 2.0);
}

TEST(ModelManagerSpeedText, formatsBySize) {
    struct Case {
        double speed;
        QString expected;
    };
    // Below 1024 bytes per second there is no text. The unit is chosen before rounding: 1048575 is
    // still under 1 MiB, and 1048575 / 1024 = 1023.999 rounds to "1024 KB/s", while one byte more
    // gives "1.0 MB/s".
    const Case cases[] = {
        {0, u""_s},           {1023.9, u""_s},         {1024, u"1 KB/s"_s},
        {1048575, u"1024 KB/s"_s}, {1048576, u"1.0 MB/s"_s}, {5.5 * 1048576, u"5.5 MB/s"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(ModelManager::downloadSpeedText(c.speed), c.expected);
    }
}

TEST_F(ModelManagerCreation, housekeepingSweepsLeftoversOnlyWhereTheyAreOurs) {
    const QString uuid = u"0d5b1f6e-8c2a-4b7e-9f10-3a6c2d4e5f70"_s;
    // The private temporary folder: two stale archives of 1.5 MiB and three
    // names that are not stale archives.
    const QString archives = privateTemporary() + u"/ModelArchives"_s;
    makeSparseFile(archives + u'/' + uuid + u".zip"_s, 1536 * 1024);
    // Upper-case hex digits in the UUID still make a stale archive.
    makeSparseFile(archives + u"/0D5B1F6E-8C2A-4B7E-9F10-3A6C2D4E5F71.zip"_s, 1536 * 1024);
    // An upper-case extension does not match, so this file stays despite its UUID.
    makeSparseFile(archives + u'/' + uuid + u".ZIP"_s, 10);
    makeSparseFile(archives + u"/archive.zip"_s, 10);
    // A stale archive outside the private folder, in a shared temporary folder.
    const QString shared = root.file(u"shared-tmp/"_s + uuid + u".zip"_s);
    // Its name would qualify, so just the folder protects it: other programs may keep such files
    // in a shared place.
    makeSparseFile(shared, 10);
    // Staging leftovers; one holds a link to a folder outside the store.
    TempDir outside;
    makeSparseFile(outside.file(u"keep.bin"_s), 10);
    makeSparseFile(storePath() + u"/.virevid-install-small-"_s + uuid + u"/ggml-small.bin"_s, 10);
    // The part after the prefix need not be a UUID for a staging folder to be swept; the short
    // endings below are swept too.
    QDir().mkpath(storePath() + u"/.virevid-install-large-turbo-1"_s);
    makeSparseFile(storePath() + u"/.sensevoice-install-2/part"_s, 10);
    QDir().mkpath(storePath() + u"/.qwen3-install-3"_s);
    ASSERT_TRUE(QFile::link(outside.path(), storePath() + u"/.qwen3-install-3/linked"_s));
    // Here the staging entry is itself a link. The sweep has to remove the link and leave the
    // folder it points to.
    ASSERT_TRUE(QFile::link(outside.path(), storePath() + u"/.qwen3-install-4"_s));
    makeSparseFile(storePath() + u"/.qwen3-download-e5450a26.resume"_s, 10);
    // Partial downloads under .downloads have to survive the sweep, unlike the resume file
    // directly in the store.
    makeSparseFile(storePath() + u"/.downloads/virevid-ggml-small/payload.part"_s, 10);
    makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::q8_0);
    // Its lock file also starts with a dot and contains "-install", so it checks that the sweep
    // does not match names too broadly.
    makeParakeetInstall();

    // Started before create(), because the sweep and its log line belong to construction.
    LogCapture log;
    const std::unique_ptr<ModelManager> manager = create();

    EXPECT_EQ(QDir(archives).entryList(QDir::Files, QDir::Name),
              (QStringList {u"0d5b1f6e-8c2a-4b7e-9f10-3a6c2d4e5f70.ZIP"_s, u"archive.zip"_s}));
    EXPECT_TRUE(QFileInfo::exists(shared));
    // The total counts the two removed archives: 2 * 1572864 = 3145728 bytes, which is 3.0 when
    // divided by 1024 * 1024.
    EXPECT_EQ(log.count(u"[ModelManager] Cleaned up stale temp ZIPs: 3.0 MB"_s), 1) << log.lines().join(u'\n').toStdString();
    // Hidden brings in the dot names and System the broken links, so the comparison covers the
    // whole folder and an overlooked leftover would fail it.
    EXPECT_EQ(QDir(storePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                                          QDir::Name),
              (QStringList {u".downloads"_s, u".parakeet-install.lock"_s, u"ggml-small-encoder.mlmodelc"_s,
                            u"ggml-small-q8_0.bin"_s, u"parakeet-tdt-0.6b-v3"_s}));
    EXPECT_TRUE(QFileInfo::exists(storePath() + u"/.downloads/virevid-ggml-small/payload.part"_s));
    EXPECT_EQ(manager->parakeetState(), ModelInstallationState::installed());
    // Neither the link inside a staging folder nor the linked staging folder led the deletion out
    // of the store.
    EXPECT_TRUE(QFileInfo::exists(outside.file(u"keep.bin"_s)));
    EXPECT_EQ(manager->smallState(), ModelInstallationState::installed());
}

TEST_F(ModelManagerCreation, removingAModelDeletesTheStoresFilesAndIgnoresTheEarlierEditionsCopy) {
    // The files are in the earlier edition's folder alone, and they are enough for the model to
    // count as installed.
    makeVirevidInstall(legacyStore(home()), VirevidModel::largeTurbo, VirevidModelFormat::q8_0);
    const std::unique_ptr<ModelManager> manager = create();
    EXPECT_EQ(manager->largeTurboState(), ModelInstallationState::installed());

    manager->removeVirevidModelFiles(VirevidModel::largeTurbo);
    // The second removal must not add the same entry again; the list below holds it once.
    manager->removeVirevidModelFiles(VirevidModel::largeTurbo);
    EXPECT_EQ(ModelSettings::ignoredLegacyContainerModels.read(settings),
              QStringList {u"virevid:ggml-large-v3-turbo"_s});
    // The old copy stays intact and valid. The entry in the settings is what makes the store treat
    // the model as not downloaded.
    EXPECT_TRUE(store.hasValidFiles(VirevidModel::largeTurbo, VirevidModelFormat::q8_0, legacyStore(home())));
    EXPECT_FALSE(store.isDownloaded(VirevidModel::largeTurbo));

    // In the store: both weight files and an encoder folder that is a link
    // to a folder elsewhere, which stays.
    TempDir outside;
    makeSparseFile(outside.file(u"weight.bin"_s), 10);
    // Both weight formats are present, since removing a model covers all its formats and not just
    // the one in use.
    makeSparseFile(storePath() + u"/ggml-small.bin"_s, 10);
    makeSparseFile(storePath() + u"/ggml-small-q8_0.bin"_s, 10);
    ASSERT_TRUE(QFile::link(outside.path(), storePath() + u"/ggml-small-encoder.mlmodelc"_s));
    // The Parakeet model beside them is not the small model's.
    makeParakeetInstall();
    manager->removeVirevidModelFiles(VirevidModel::small);
    // The small model's weights and the encoder link are gone, while the Parakeet folder and its
    // lock file remain.
    EXPECT_EQ(QDir(storePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                                          QDir::Name),
              (QStringList {u".parakeet-install.lock"_s, u"parakeet-tdt-0.6b-v3"_s}));
    ASSERT_TRUE(QDir(storePath() + u"/parakeet-tdt-0.6b-v3"_s).removeRecursively());
    ASSERT_TRUE(QFile::remove(storePath() + u"/.parakeet-install.lock"_s));
    // Removing the encoder entry deleted the link and did not descend into the folder behind it.
    EXPECT_TRUE(QFileInfo::exists(outside.file(u"weight.bin"_s)));

    // The first failed deletion stops the rest.
    makeSparseFile(storePath() + u"/ggml-small.bin"_s, 10);
    makeSparseFile(storePath() + u"/ggml-small-q8_0.bin"_s, 10);
    // Makes the next unlink fail, which is the first deletion of the removal below.
    files.failNext(FileOps::Op::unlink, EIO);
    EXPECT_THROW(manager->removeVirevidModelFiles(VirevidModel::small), PosixError);
    // Both files must be left. Had the removal gone on after the error, the second unlink would
    // have succeeded and one file would be missing.
    EXPECT_TRUE(QFileInfo::exists(storePath() + u"/ggml-small.bin"_s));
    EXPECT_TRUE(QFileInfo::exists(storePath() + u"/ggml-small-q8_0.bin"_s));
}
