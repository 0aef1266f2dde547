#include "speakers/DiarizationManager.h"

#include "DiarizationManagerFixture.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A runtime that is there but loads nothing: enough to get past the runtime
// check to what comes after it.
class PresentButFailingRuntime final : public SpeakerModelRuntime {
public:
    bool isAvailable() const override { return true; }
    std::shared_ptr<SpeakerModel> loadModel(const QString&, SpeakerComputeUnits) override {
        throw SpeakerModelRuntimeError::loadFailed(u"scripted"_s);
    }
    std::unique_ptr<SpeakerCompiledModel> compileModel(const QString&) override {
        throw SpeakerModelRuntimeError::compileFailed(u"scripted"_s);
    }
};

Nemotron3ModelSpec specWithDigest(const QString& digest) {
    Nemotron3ModelSpec spec;
    spec.archiveName = u"DiarizerNemotron3-test.zip"_s;
    spec.archiveSHA256 = digest;
    spec.archiveByteCount = 10;
    return spec;
}

const QString kRepairKey = QString::fromUtf16(DiarizationManager::kRepairRecordKey);

} // namespace

// Without a runtime every load would fail, so the check refuses at once with
// the runtime's persistent error: no file is touched, nothing is requested,
// the state and the last check stay as they were.
TEST(DiarizationManager, refusesAtOnceWithoutTheRuntime) {
    UnavailableSpeakerModelRuntime runtime;
    LoopbackHttpServer server(LoopbackHttpServer::Scheme::https);
    Nemotron3ModelSpec spec = specWithDigest(QString(64, u'a'));
    spec.archiveURL = server.url(u"/model.zip"_s);
    server.serve(u"/model.zip"_s, QByteArray(10, 'z'));
    ResumableTransferOptions options;
    options.extraCertificateAuthorities = server.certificateAuthorities();
    DiarizationManagerParts parts(runtime, spec, options);
    parts.settings.setValue(kRepairKey, QString(64, u'b'));

    try {
        runTask(parts.manager.ensureNemotron3Diarizer());
        FAIL() << "the check went on without a runtime";
    } catch (const SpeakerModelRuntimeError& error) {
        EXPECT_EQ(error.kind(), SpeakerModelRuntimeError::Kind::runtimeUnavailable);
        EXPECT_TRUE(error.isPersistent());
    }
    EXPECT_TRUE(parts.files.calls().empty());
    EXPECT_TRUE(parts.checkFiles.calls().empty());
    EXPECT_EQ(parts.manager.state(), DiarizationManagerState::idle());
    EXPECT_EQ(parts.lastCheck.value(), u"not_checked"_s);
    EXPECT_EQ(parts.settings.stringValue(kRepairKey), QString(64, u'b'));
    EXPECT_FALSE(parts.manager.nemotron3Diarizer());
    EXPECT_FALSE(QFileInfo::exists(parts.dir.file(u"support"_s)));
    EXPECT_TRUE(server.requests().isEmpty());
}

// A build that pins no model cannot download one: a clear error, and again
// nothing touched.
TEST(DiarizationManager, refusesWithoutASpec) {
    PresentButFailingRuntime runtime;
    DiarizationManagerParts parts(runtime, std::nullopt);
    try {
        runTask(parts.manager.ensureNemotron3Diarizer());
        FAIL() << "the check went on without a spec";
    } catch (const DiarizationManagerError& error) {
        EXPECT_EQ(error.kind(), DiarizationManagerError::Kind::speakerModelUnavailable);
        EXPECT_EQ(error.code(), u"speaker_model_unavailable"_s);
    }
    EXPECT_TRUE(parts.files.calls().empty());
    EXPECT_TRUE(parts.checkFiles.calls().empty());
    EXPECT_EQ(parts.manager.state(), DiarizationManagerState::idle());
    EXPECT_EQ(parts.lastCheck.value(), u"not_checked"_s);
}

// A record for another archive gives the new one its own repair; the record
// of this archive is kept and matches; an absent one matches nothing.
TEST(DiarizationManager, keepsTheRepairRecordOnlyForTheSameArchive) {
    const QString digest(64, u'c');
    struct Case {
        std::optional<QString> stored;
        std::optional<QString> kept;
        bool matches;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {digest, digest, true},
        {QString(64, u'd'), std::nullopt, false},
        {digest.toUpper(), std::nullopt, false},
        {QString(), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"(absent)"_s).toStdString());
        FakeSettingsStore settings;
        if (c.stored)
            settings.setValue(kRepairKey, *c.stored);
        EXPECT_EQ(DiarizationManager::repairRecordMatches(specWithDigest(digest), settings), c.matches);
        DiarizationManager::clearStaleRepairRecord(specWithDigest(digest), settings);
        EXPECT_EQ(settings.stringValue(kRepairKey), c.kept);
        EXPECT_EQ(DiarizationManager::repairRecordMatches(specWithDigest(digest), settings), c.matches);
    }
}

// Progress moves the download's state during a run only: an expected size
// of 0 or less shows 0 with that size, and a report or an unpack notice after
// the run ended, or in another phase, changes nothing.
TEST(DiarizationManager, takesProgressOnlyWhileItsRunDownloads) {
    PresentButFailingRuntime runtime;
    DiarizationManagerParts parts(runtime, std::nullopt);
    DiarizationManager& manager = parts.manager;
    QSignalSpy changes(&manager, &DiarizationManager::stateChanged);
    const QUuid run = QUuid::createUuid();

    manager.setActiveMessageID(run);
    manager.setState(DiarizationManagerState::downloadingModels(0, 1000));
    manager.handleModelDownloadProgress(250, 1000);
    EXPECT_EQ(manager.state(), DiarizationManagerState::downloadingModels(0, 1000)) << "applied before posting";
    deliverPostedEvents();
    EXPECT_EQ(manager.state(), DiarizationManagerState::downloadingModels(0.25, 1000));

    struct Case {
        qint64 received;
        qint64 expected;
        DiarizationManagerState state;
    };
    const Case cases[] = {
        {500, 0, DiarizationManagerState::downloadingModels(0, 0)},
        {500, -1, DiarizationManagerState::downloadingModels(0, -1)},
        {1, 1, DiarizationManagerState::downloadingModels(1, 1)},
    };
    for (const Case& c : cases) {
        manager.handleModelDownloadProgress(c.received, c.expected);
        deliverPostedEvents();
        EXPECT_EQ(manager.state(), c.state);
    }

    manager.handleModelExtractionStarted();
    deliverPostedEvents();
    EXPECT_EQ(manager.state(), DiarizationManagerState::extractingModels());
    // Unpacking: late progress does not move the state back.
    manager.handleModelDownloadProgress(10, 1000);
    deliverPostedEvents();
    EXPECT_EQ(manager.state(), DiarizationManagerState::extractingModels());

    // The run has ended.
    manager.setState(DiarizationManagerState::downloadingModels(0.5, 1000));
    manager.setActiveMessageID(std::nullopt);
    const qsizetype seen = changes.size();
    manager.handleModelDownloadProgress(900, 1000);
    manager.handleModelExtractionStarted();
    deliverPostedEvents();
    EXPECT_EQ(manager.state(), DiarizationManagerState::downloadingModels(0.5, 1000));
    EXPECT_EQ(changes.size(), seen);
}

// The published members notify on a real change only.
TEST(DiarizationManager, notifiesOnlyOnChange) {
    PresentButFailingRuntime runtime;
    DiarizationManagerParts parts(runtime, std::nullopt);
    DiarizationManager& manager = parts.manager;
    QSignalSpy state(&manager, &DiarizationManager::stateChanged);
    QSignalSpy active(&manager, &DiarizationManager::activeMessageIDChanged);
    QSignalSpy attached(&manager, &DiarizationManager::stateMessageIDChanged);
    const QUuid id = QUuid::createUuid();

    manager.setState(DiarizationManagerState::idle());
    manager.setState(DiarizationManagerState::diarizing(0.5));
    manager.setState(DiarizationManagerState::diarizing(0.5));
    manager.setActiveMessageID(id);
    manager.setActiveMessageID(id);
    manager.setStateMessageID(id);
    manager.setStateMessageID(id);
    manager.setStateMessageID(std::nullopt);

    EXPECT_EQ(state.size(), 1);
    EXPECT_EQ(active.size(), 1);
    EXPECT_EQ(attached.size(), 2);
    EXPECT_EQ(manager.activeMessageID(), id);
    EXPECT_TRUE(manager.isRunning());
    EXPECT_EQ(manager.property("state").value<DiarizationManagerState>(), DiarizationManagerState::diarizing(0.5));
}
