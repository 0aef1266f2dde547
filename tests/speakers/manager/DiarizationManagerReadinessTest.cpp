#include "speakers/DiarizationManager.h"

#include "DiarizationManagerFixture.h"
#include "core/CancelledError.h"
#include "fakes/runtimes/speakermodel/ToySpeakerModelRuntime.h"
#include "fakes/speakers/Nemotron3ModelArchive.h"
#include "ToneFiles.h"
#include "speakers/engine/Nemotron3Diarizer.h"
#include "speakers/engine/Nemotron3SpeakerDetection.h"
#include "speakers/store/Nemotron3ModelError.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <stop_token>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kReadinessArchivePath = u"/DiarizerNemotron3-c128w8a8-20261102.zip";
const QString kReadinessRepairKey = QString::fromUtf16(DiarizationManager::kRepairRecordKey);

// The toy, with the first `failures` loads failing as a runtime's would (or
// as cancelled).
class FlakyLoadRuntime final : public SpeakerModelRuntime {
public:
    std::atomic<int> failures{0};
    std::atomic<bool> failAsCancelled{false};
    std::atomic<int> loads{0};

    bool isAvailable() const override { return true; }
    std::shared_ptr<SpeakerModel> loadModel(const QString& path, SpeakerComputeUnits units) override {
        ++loads;
        if (failures.fetch_sub(1) > 0) {
            if (failAsCancelled)
                throw CancelledError();
            throw SpeakerModelRuntimeError::loadFailed(u"scripted load failure"_s);
        }
        return m_toy.loadModel(path, units);
    }
    std::unique_ptr<SpeakerCompiledModel> compileModel(const QString& path) override {
        return m_toy.compileModel(path);
    }

private:
    ToySpeakerModelRuntime m_toy;
};

// Copies a folder tree, hidden files included.
void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            ASSERT_TRUE(QFile::copy(path, target)) << target.toStdString();
    }
}

// The toy model zipped and served over TLS, a manager over the real store,
// and a run in progress so that progress reaches the state.
class DiarizationReadiness : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_NOTHING_MISSING(firstMissingTool({u"zip"_s, u"unzip"_s}));
        spec = serveToySpeakerModel(dir, server, kReadinessArchivePath.toString());
        make(spec);
    }

    void make(const Nemotron3ModelSpec& managerSpec) {
        ResumableTransferOptions options;
        options.extraCertificateAuthorities = server.certificateAuthorities();
        parts = std::make_unique<DiarizationManagerParts>(runtime, managerSpec, options);
        parts->manager.setActiveMessageID(QUuid::createUuid());
        QObject::connect(&parts->manager, &DiarizationManager::stateChanged, &parts->manager,
                         [this] { states.push_back(parts->manager.state()); });
    }

    // An earlier process installed the model.
    void preinstall() {
        runTask(parts->store.downloadAndInstall(modelFolder(), spec, {}, {}));
        ASSERT_TRUE(parts->store.isInstalledAndVerified(modelFolder(), spec));
    }

    QString modelFolder() const { return parts->store.modelDirectory(); }
    QString installedFile(int entry) const {
        return modelFolder() + u'/' + Nemotron3ModelSpec::entryPaths().at(static_cast<size_t>(entry));
    }
    int downloads() const { return server.requestCount(kReadinessArchivePath.toString()); }
    DiarizationManager& manager() { return parts->manager; }

    void expectLoadFailureLines(const QString& action) {
        EXPECT_TRUE(log.contains(u"[ModelIntegrity] component=nemotron3 event=core_ml_load_failed "_s + action));
        EXPECT_EQ(log.countStartingWith(u"[Diarization] Nemotron 3 model failed to load ("_s + action + u"): "_s), 1);
    }

    TempDir dir;
    LoopbackHttpServer server{LoopbackHttpServer::Scheme::https};
    Nemotron3ModelSpec spec;
    FlakyLoadRuntime runtime;
    std::unique_ptr<DiarizationManagerParts> parts;
    std::vector<DiarizationManagerState> states;
    LogCapture log;
};

} // namespace

// The first run downloads, installs, checks and loads, showing each phase;
// the second returns the same diarizer at no cost: no state change, no file
// call, no request, no load.
TEST_F(DiarizationReadiness, installsOnTheFirstRunAndKeepsTheDiarizer) {
    const DiarizationManager::EnsuredDiarizer first = runTask(manager().ensureNemotron3Diarizer());
    ASSERT_TRUE(first.diarizer);
    EXPECT_EQ(first.diarizer, manager().nemotron3Diarizer());
    EXPECT_EQ(first.diarizer->numSpeakers(), 8);
    EXPECT_EQ(parts->lastCheck.value(), u"verified_and_loaded"_s);
    EXPECT_TRUE(log.contains(u"[Diarization] downloading Nemotron 3 model (DiarizerNemotron3-c128w8a8-20261102.zip, "
                             "reason=not_installed)"_s));
    EXPECT_TRUE(log.contains(u"[Diarization] Nemotron 3 model verified and loaded in 0.00s "
                             "(units=all; a first load is the Core ML compile)"_s));
    EXPECT_TRUE(parts->store.isInstalledAndVerified(modelFolder(), spec));
    EXPECT_EQ(downloads(), 1);
    EXPECT_EQ(runtime.loads, 1);

    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states.front(), DiarizationManagerState::preparingModels());
    EXPECT_EQ(states.at(1), DiarizationManagerState::downloadingModels(0, spec.archiveByteCount));
    const auto extracting = std::find(states.begin(), states.end(), DiarizationManagerState::extractingModels());
    ASSERT_NE(extracting, states.end());
    for (auto it = states.begin() + 1; it != extracting; ++it) {
        EXPECT_EQ(it->kind, DiarizationManagerState::Kind::downloadingModels);
        EXPECT_LE(it->progress, 1.0);
    }
    EXPECT_EQ(states.back(), DiarizationManagerState::preparingModels());

    const std::vector<DiarizationManagerState> seen = states;
    const size_t storeCalls = parts->files.calls().size();
    const size_t checkCalls = parts->checkFiles.calls().size();
    const DiarizationManager::EnsuredDiarizer second = runTask(manager().ensureNemotron3Diarizer());
    EXPECT_EQ(second.diarizer, first.diarizer);
    EXPECT_EQ(second.modelLoadSeconds, 0);
    EXPECT_EQ(states, seen);
    EXPECT_EQ(parts->files.calls().size(), storeCalls);
    EXPECT_EQ(parts->checkFiles.calls().size(), checkCalls);
    EXPECT_EQ(downloads(), 1);
    EXPECT_EQ(runtime.loads, 1);
}

// A load failure on an intact-looking model spends the one repair: the
// record of another archive is dropped first, this archive's digest is kept
// while it reinstalls, and the successful load removes it.
TEST_F(DiarizationReadiness, repairsOnceAfterALoadFailure) {
    preinstall();
    parts->settings.setValue(kReadinessRepairKey, QString(64, u'0'));
    runtime.failures = 1;

    runTask(manager().ensureNemotron3Diarizer());
    expectLoadFailureLines(u"action=reinstall"_s);
    EXPECT_TRUE(log.contains(u"[Diarization] downloading Nemotron 3 model (DiarizerNemotron3-c128w8a8-20261102.zip, "
                             "reason=load_failed)"_s));
    EXPECT_EQ(downloads(), 2);
    EXPECT_EQ(runtime.loads, 2);
    EXPECT_EQ(parts->lastCheck.value(), u"verified_and_loaded"_s);
    EXPECT_FALSE(parts->settings.contains(kReadinessRepairKey));
}

// A load failure after the repair is final ("action=none") and leaves the
// digest recorded; the next check with the same archive refuses at once.
TEST_F(DiarizationReadiness, refusesASecondRepairForTheSameArchive) {
    preinstall();
    runtime.failures = 100;

    EXPECT_THROW(runTask(manager().ensureNemotron3Diarizer()), SpeakerModelRuntimeError);
    expectLoadFailureLines(u"action=reinstall"_s);
    expectLoadFailureLines(u"action=none"_s);
    EXPECT_EQ(parts->lastCheck.value(), u"load_failed"_s);
    EXPECT_EQ(parts->settings.stringValue(kReadinessRepairKey), spec.archiveSHA256);
    EXPECT_EQ(downloads(), 2);
    EXPECT_FALSE(manager().nemotron3Diarizer());

    EXPECT_THROW(runTask(manager().ensureNemotron3Diarizer()), SpeakerModelRuntimeError);
    expectLoadFailureLines(u"action=refuse_repair_used"_s);
    EXPECT_EQ(parts->lastCheck.value(), u"load_failed repair_used"_s);
    EXPECT_EQ(parts->settings.stringValue(kReadinessRepairKey), spec.archiveSHA256);
    EXPECT_EQ(downloads(), 2);
    EXPECT_EQ(runtime.loads, 3);
}

// A cancelled run is no failed load, whether the load itself reports the
// cancellation or fails while the run is being stopped: the error comes
// back as it is, and neither the record nor the status changes.
TEST_F(DiarizationReadiness, rethrowsACancelledLoadUntouched) {
    preinstall();
    for (const bool asCancelled : {true, false}) {
        SCOPED_TRACE(asCancelled ? "cancelled load" : "failed load while stopping");
        parts->settings.setValue(kReadinessRepairKey, spec.archiveSHA256);
        runtime.failures = 1;
        runtime.failAsCancelled = asCancelled;
        std::stop_source stop;
        if (!asCancelled)
            stop.request_stop();
        if (asCancelled)
            EXPECT_THROW(runTask(manager().ensureNemotron3Diarizer(stop.get_token())), CancelledError);
        else
            EXPECT_THROW(runTask(manager().ensureNemotron3Diarizer(stop.get_token())), SpeakerModelRuntimeError);
        EXPECT_EQ(parts->settings.stringValue(kReadinessRepairKey), spec.archiveSHA256);
        EXPECT_EQ(parts->lastCheck.value(), u"not_checked"_s);
        EXPECT_EQ(log.countStartingWith(u"[Diarization] Nemotron 3 model failed to load"_s), 0);
        EXPECT_EQ(downloads(), 1);
    }
}

// A freshly installed copy that fails the file check is refused, not
// installed again.
TEST_F(DiarizationReadiness, refusesAFreshInstallThatFailsTheFileCheck) {
    const QString unreadable = installedFile(7);
    parts->checkFiles.failPath(FileOps::Op::open, unreadable, EIO, 100);
    try {
        runTask(manager().ensureNemotron3Diarizer());
        FAIL() << "a damaged fresh install was loaded";
    } catch (const Nemotron3ModelError& error) {
        EXPECT_EQ(error.kind(), Nemotron3ModelError::Kind::integrityRefused);
        ASSERT_TRUE(error.issue());
        EXPECT_EQ(error.issue()->reason, ParakeetIntegrityReason::unreadable);
    }
    const QString fields =
        u"file="_s + Nemotron3ModelSpec::entryPaths().at(7) + u" check=read reason=unreadable errno=5"_s;
    EXPECT_EQ(parts->lastCheck.value(), u"failed "_s + fields);
    EXPECT_TRUE(log.contains(u"[ModelIntegrity] component=nemotron3 event=core_ml_skipped "_s + fields
                             + u" action=refuse"_s));
    EXPECT_EQ(downloads(), 1);
    EXPECT_EQ(runtime.loads, 0);
}

// An installed model whose quick check finds a file changed since the
// install is installed again once, then loads.
TEST_F(DiarizationReadiness, reinstallsAnInstalledModelThatFailsTheFileCheck) {
    preinstall();
    QFile notice(installedFile(7));
    ASSERT_TRUE(notice.open(QIODevice::ReadWrite));
    QByteArray bytes = notice.readAll();
    bytes[0] = bytes[0] == 'x' ? 'y' : 'x';
    notice.seek(0);
    notice.write(bytes);
    notice.close();
    ASSERT_TRUE(parts->store.isInstalledAndVerified(modelFolder(), spec));

    runTask(manager().ensureNemotron3Diarizer());
    EXPECT_EQ(log.countStartingWith(u"[ModelIntegrity] component=nemotron3 event=core_ml_skipped file="_s
                                    + Nemotron3ModelSpec::entryPaths().at(7)),
              1);
    EXPECT_TRUE(log.contains(u"[Diarization] downloading Nemotron 3 model (DiarizerNemotron3-c128w8a8-20261102.zip, "
                             "reason=verification_failed)"_s));
    EXPECT_EQ(downloads(), 2);
    EXPECT_EQ(parts->lastCheck.value(), u"verified_and_loaded"_s);
}

// When another process replaces the folder between the check and the
// invalidation, the check runs again without reinstalling, at most twice
// before the reinstall goes ahead.
TEST_F(DiarizationReadiness, checksAgainWhenAnotherProcessReplacedTheFolder) {
    struct Case {
        int failingChecks;
        int reinstalls;
    };
    // One replaced folder: checked again and loaded. Three in a row: two
    // retries, then the reinstall.
    for (const Case c : {Case{1, 0}, Case{3, 1}}) {
        SCOPED_TRACE(c.failingChecks);
        make(spec);
        preinstall();
        const QString spare = parts->dir.file(u"support/Murmurscribe/spare"_s);
        copyTree(modelFolder(), spare);
        log.clear();
        // Each check's first read swaps the installed folder with its twin,
        // so the identity taken before the check no longer matches; the
        // invalidation's lock arms the swap again for the next check.
        std::function<void()> swap;
        const std::function<void()> rearm = [&] { parts->checkFiles.runAfter(FileOps::Op::open, swap); };
        swap = [&] {
            LinuxFileOps().renameExchange(QFile::encodeName(modelFolder()).constData(),
                                          QFile::encodeName(spare).constData());
            parts->files.runAfter(FileOps::Op::flock, rearm);
        };
        parts->checkFiles.failPath(FileOps::Op::open, installedFile(7), EIO, c.failingChecks);
        parts->checkFiles.runAfter(FileOps::Op::open, swap);

        runTask(manager().ensureNemotron3Diarizer());
        parts->checkFiles.clearFaults();
        parts->files.clearFaults();
        EXPECT_EQ(log.countStartingWith(u"[ModelIntegrity] component=nemotron3 event=core_ml_skipped"_s),
                  c.failingChecks);
        EXPECT_EQ(log.countStartingWith(u"[Diarization] downloading Nemotron 3 model"_s), c.reinstalls);
        EXPECT_EQ(log.count(u"[Diarization] downloading Nemotron 3 model (DiarizerNemotron3-c128w8a8-20261102.zip, "
                            "reason=verification_failed)"_s),
                  c.reinstalls);
        EXPECT_EQ(parts->lastCheck.value(), u"verified_and_loaded"_s);
    }
}

// A transfer that fails leaves "download_failed"; an archive the store
// refuses leaves its log code, also in the integrity log.
TEST_F(DiarizationReadiness, recordsWhyTheDownloadFailed) {
    Nemotron3ModelSpec missing = spec;
    missing.archiveURL = server.url(u"/missing.zip"_s);
    make(missing);
    EXPECT_ANY_THROW(runTask(manager().ensureNemotron3Diarizer()));
    EXPECT_EQ(parts->lastCheck.value(), u"download_failed"_s);

    Nemotron3ModelSpec wrongDigest = spec;
    wrongDigest.archiveSHA256 = QString(64, u'f');
    make(wrongDigest);
    EXPECT_THROW(runTask(manager().ensureNemotron3Diarizer()), Nemotron3ModelError);
    EXPECT_EQ(parts->lastCheck.value(), u"install_failed archive_sha256_mismatch"_s);
    EXPECT_TRUE(log.contains(u"[ModelIntegrity] component=nemotron3 event=install_failed archive_sha256_mismatch"_s));
    EXPECT_FALSE(manager().nemotron3Diarizer());
}

namespace {

// The same fixture, for a note's audio all the way to speaker segments.
class DiarizationEndToEnd : public DiarizationReadiness {
protected:
    void SetUp() override {
        DiarizationReadiness::SetUp();
        REQUIRE_TOOLS(u"sox"_s);
    }

    // Two tone speakers (see writeTwoToneSpeakers) at the given rate and channels.
    QString toneSpeakers(int rate, int channels) {
        const QString prefix = dir.file(u"tones-%1-%2-"_s.arg(rate).arg(channels));
        const QString path = prefix + u"note.wav"_s;
        EXPECT_TRUE(writeTwoToneSpeakers(prefix, path, rate, channels));
        return path;
    }
};

} // namespace

// Mono and stereo notes take their own routes to the same 16 kHz samples,
// and the toy model, installed from the archive and loaded by the manager,
// finds each tone as its own speaker where it sounds.
TEST_F(DiarizationEndToEnd, turnsToneSpeakersIntoTheirSegments) {
    struct Case {
        int rate;
        int channels;
        QString origin;
    };
    const Case cases[] = {
        {16'000, 1, u"mono source: FFmpeg reader"_s},
        {44'100, 2, u"2-channel source: app decoder, tones-44100-2-note.wav"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin.toStdString());
        const QString note = toneSpeakers(c.rate, c.channels);
        const DiarizationAudio audio = runTask(manager().materializeAudio(note, 16'000));
        EXPECT_EQ(audio.origin, c.origin);
        const DiarizationManager::EnsuredDiarizer ensured = runTask(manager().ensureNemotron3Diarizer());

        const Nemotron3SpeakerDetection::Activity activity =
            Nemotron3SpeakerDetection::collectActivity(*ensured.diarizer, *audio.source);
        manager().releaseDiarizationAudio(audio, note);
        EXPECT_NEAR(static_cast<double>(activity.frameCount), 700, 2);

        const std::vector<Nemotron3SpeakerDetection::Segment> found = Nemotron3SpeakerDetection::segments(activity);
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0].slot, 0);
        EXPECT_NEAR(found[0].start, 1.0, 0.1);
        EXPECT_NEAR(found[0].end, 3.0, 0.1);
        EXPECT_EQ(found[1].slot, 1);
        EXPECT_NEAR(found[1].start, 4.0, 0.1);
        EXPECT_NEAR(found[1].end, 6.0, 0.1);
    }
    EXPECT_EQ(downloads(), 1);
    EXPECT_EQ(runtime.loads, 1);
    EXPECT_TRUE(QDir(parts->dir.file(u"private/Murmurscribe-NormalizedAudio-v1"_s))
                    .entryList(QDir::Files | QDir::Hidden | QDir::System)
                    .isEmpty());
}
