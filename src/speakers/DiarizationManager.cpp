/*
 * Gets a speaker diarizer ready for a run and reports each stage as state and signals.
 * ensureSpeakerDiarizer picks the ONNX models when that service is configured and the Nemotron 3
 * model otherwise; each route returns its cached diarizer or checks the installed files, downloads
 * them if needed, loads them and caches the result. Blocking work goes to the thread pool through
 * lambdas that capture service pointers and copies, while members change in the manager's own
 * methods, to which download reports are posted as queued events. A repair record in the settings
 * limits how often a failed load may trigger a new download.
 */
#include "speakers/DiarizationManager.h"

#include "audio/IdleSystemSleepHold.h"
#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/ThreadPoolTask.h"
#include "models/parakeet/ParakeetModelIntegrity.h"
#include "platform/settings/SettingsStore.h"
#include "runtimes/onnxspeech/SpeakerDiarizationRunner.h"
#include "runtimes/speakermodel/SpeakerModelRuntime.h"
#include "speakers/engine/Nemotron3Config.h"
#include "speakers/engine/Nemotron3Diarizer.h"
#include "speakers/engine/Nemotron3Models.h"
#include "speakers/engine/Nemotron3SpeakerDiarizer.h"
#include "speakers/engine/OnnxDiarizerConfig.h"
#include "speakers/engine/OnnxSpeakerDiarizer.h"
#include "speakers/store/Nemotron3ModelError.h"
#include "speakers/store/Nemotron3ModelStore.h"
#include "speakers/store/OnnxSpeakerModelError.h"
#include "speakers/store/OnnxSpeakerModelFiles.h"
#include "speakers/store/SpeakerModelLastCheck.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The two component names tell the model families apart in the integrity log lines, since both go
// through the same reporting helpers.
const QString kComponent = u"nemotron3"_s;
const QString kOnnxComponent = u"onnx-speakers"_s;

// Runs `apply` on the GUI thread when the manager still exists then. Safe to
// call from any thread: the manager is only dereferenced on its own thread.
template <typename Apply>
void postToManager(QPointer<DiarizationManager> manager, Apply apply) {
    // The application object is the context rather than the manager, because the manager may
    // already be gone when another thread posts. The queued connection defers the call even when
    // the caller is on the GUI thread, so a report never changes the state in the middle of the
    // caller's own work.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [manager, apply = std::move(apply)] {
            // Tested when the event runs, not when it is posted: the manager may have been
            // destroyed in between, and the report is then dropped.
            if (manager)
                apply(*manager);
        },
        Qt::QueuedConnection);
}

// The quick check of the installed files: presence, kind, sizes, readable
// large files; the first issue only.
std::optional<ParakeetIntegrityIssue> quickCheckOfModelFiles(FileOps& files, const QString& modelFolder,
                                                             const Nemotron3ModelSpec& spec) {
    const std::vector<ParakeetIntegrityIssue> issues = verifyModelFiles(
        files, modelFolder, spec.entries, spec.manifestIdentity(), ModelIntegrityCheckMode::quick, false);
    // An empty list means the files passed, and the callers read an empty optional the same way.
    if (issues.empty())
        return std::nullopt;
    return issues.front();
}

// Whether a reinstall may go ahead: the folder that failed is still the
// installed one (its marker is then removed), or there was none and is none.
bool invalidateUnderInstallLock(Nemotron3ModelStore& store, const QString& modelFolder,
                                const std::optional<Nemotron3FolderIdentity>& identity) {
    bool changed = false;
    // The comparison of identities and the removal of the marker run under one lock, so an install
    // that takes the same lock cannot replace the folder between them. The lock belongs to the
    // parent folder: for "/models/a" it is taken on "/models".
    store.withInstallLock(QFileInfo(modelFolder).path(), [&store, &modelFolder, &identity, &changed] {
        return store.invalidateMarkerIfUnchanged(modelFolder, identity, changed);
    });
    // The store reports a changed folder through the out parameter; the result is turned round, so
    // true lets the caller reinstall and false tells it to look at the folder again.
    return !changed;
}

// A model folder as one readiness check saw it: its identity, taken first so
// that an invalidation notices an install that replaced the folder
// meanwhile, and the quick check's first issue.
struct CheckedFolder {
    // Empty when the check found no folder; an invalidation then expects that there still is none.
    std::optional<Nemotron3FolderIdentity> identity;
    // Empty when the quick check passed, which is the only case in which a load is tried.
    std::optional<ParakeetIntegrityIssue> issue;
};

// An issue of the installed files: refused right after an install, else
// reinstalled. Logged and kept as the last check.
void reportIntegrityIssue(SpeakerModelLastCheck& lastCheck, const ParakeetIntegrityIssue& issue,
                          bool installedDuringCheck, QStringView component) {
    const QString action = installedDuringCheck ? u"action=refuse"_s : u"action=reinstall"_s;
    // Both model families log under this event name, so the component is what separates them.
    logModelIntegrityIssues(u"core_ml_skipped", issue, action, component);
    lastCheck.set(u"failed "_s + issue.logFields());
}

// A failed load, logged and kept as the last check; true when it is final:
// right after an install, or with the one repair spent.
bool reportLoadFailure(SpeakerModelLastCheck& lastCheck, const std::exception_ptr& failure,
                       bool installedDuringCheck, bool repairUsed, QStringView component, const QString& model) {
    // A fresh install outranks a spent repair: with both flags true the action is "none" and the
    // last check reads plain "load_failed", while a spent repair alone gives "refuse_repair_used"
    // and "load_failed repair_used".
    const QString action = installedDuringCheck ? u"action=none"_s
                           : repairUsed         ? u"action=refuse_repair_used"_s
                                                : u"action=reinstall"_s;
    lastCheck.set(repairUsed && !installedDuringCheck ? u"load_failed repair_used"_s : u"load_failed"_s);
    logModelIntegrityIssues(u"core_ml_load_failed", std::nullopt, action, component);
    logLine(u"Diarization", model + u" failed to load ("_s + action + u"): "_s
                                + errorUserDescription(failure, u"unknown error"_s));
    return installedDuringCheck || repairUsed;
}

// Types derived from CancelledError count as well, because of the dynamic_cast. An error that
// visitError does not hand to the callback leaves the flag false and so is treated as an ordinary
// failure.
bool isCancellation(const std::exception_ptr& error) {
    bool cancelled = false;
    visitError(error, [&cancelled](const std::exception& held) {
        cancelled = dynamic_cast<const CancelledError*>(&held) != nullptr;
    });
    return cancelled;
}

} // namespace

DiarizationManagerError::DiarizationManagerError(Kind kind, QString code, QString userText, QString logDetail)
    : Error(std::move(code), std::move(userText), std::move(logDetail)), m_kind(kind) {
    // The base class holds the kind as a plain number beside the typed m_kind, so both must be set
    // from the same value.
    setKindIndex(static_cast<int>(kind));
}

// Raised where trying again within the run cannot help: no Nemotron 3 spec, no ONNX runner or file
// source, or an unknown ONNX preset. Only the user text goes through translation; the code and the
// log detail are fixed text.
DiarizationManagerError DiarizationManagerError::speakerModelUnavailable() {
    return DiarizationManagerError(
        Kind::speakerModelUnavailable, u"speaker_model_unavailable"_s,
        QCoreApplication::translate("DiarizationManagerError", "The speaker model is not available in this build."),
        u"speaker_model_unavailable"_s);
}

// Pool tasks hold raw pointers to several of these services, such as the store, the file
// operations and the runtime, so those must outlive the tasks and not just the manager.
DiarizationManager::DiarizationManager(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

DiarizationManager::~DiarizationManager() {
    // A run still in progress at shutdown ends its runner and transfers.
    cancelRun();
}

void DiarizationManager::cancelRun() {
    // An active message is the mark of a run in progress; without one there is nothing to stop,
    // which also makes the call from the destructor harmless when idle.
    if (!m_activeMessageID)
        return;
    // The readiness loops look at this token after a load, to tell a run that was stopped from a
    // model that is broken.
    m_runStop.request_stop();
    // The ONNX download is not handed the stop token, so its transfers have to be ended by a call
    // of their own.
    if (m_services.onnx)
        m_services.onnx->files.cancelDownloads();
}

// Answers without loading anything, so it also works before the first run. Gaps in the
// configuration give a default instead of an error: an unknown preset falls back to a default
// config here, although loadOnnxSpeakerModel refuses it, and a missing spec gives an empty archive
// name.
SpeakerDiarizerDescription DiarizationManager::speakerDiarizerDescription() const {
    if (const std::optional<OnnxSpeakers>& onnx = m_services.onnx) {
        const std::optional<OnnxDiarizerConfig> config = OnnxDiarizerConfig::preset(onnx->preset);
        return OnnxSpeakerDiarizer::description(config.value_or(OnnxDiarizerConfig{}), onnx->files.fileNames(),
                                                onnx->threads);
    }
    return Nemotron3SpeakerDiarizer::description(m_services.spec ? m_services.spec->archiveName : QString());
}

QCoro::Task<DiarizationManager::EnsuredSpeakerDiarizer> DiarizationManager::ensureSpeakerDiarizer(
    std::stop_token stop) {
    if (m_services.onnx)
        co_return co_await ensureOnnxSpeakerDiarizer(stop);
    // Returning from this call implies that a spec exists, as the diarizer is cached only after
    // the spec was found; the next statement relies on that when it dereferences the spec.
    const EnsuredDiarizer ensured = co_await ensureNemotron3Diarizer(stop);
    // The wrapper is new on each call, but the Nemotron 3 diarizer inside it is the cached one.
    co_return EnsuredSpeakerDiarizer{std::make_shared<Nemotron3SpeakerDiarizer>(ensured.diarizer),
                                     ensured.modelLoadSeconds, m_services.spec->manifestIdentity()};
}

void DiarizationManager::setState(const DiarizationManagerState& state) {
    // Setting an equal state emits nothing, so callers may set preparingModels again at each step
    // without causing extra signals.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void DiarizationManager::setActiveMessageID(const std::optional<QUuid>& id) {
    if (m_activeMessageID == id)
        return;
    m_activeMessageID = id;
    // Counts starts and not ends: setting A, clearing it and setting A again adds two, while
    // repeating A during its run adds none. Two runs for the same message therefore have different
    // numbers.
    if (id)
        ++m_activeRun;
    // The machine stays awake exactly while a run is in progress.
    if (m_services.idleSleepHold)
        m_services.idleSleepHold->setActive(m_activeMessageID.has_value(),
                                            IdleSystemSleepHold::Source::speakerDetection, this);
    // Emitted last, so a directly connected slot finds the id, the run counter and the sleep hold
    // already up to date.
    Q_EMIT activeMessageIDChanged();
}

void DiarizationManager::setStateMessageID(const std::optional<QUuid>& id) {
    if (m_stateMessageID == id)
        return;
    m_stateMessageID = id;
    Q_EMIT stateMessageIDChanged();
}

QCoro::Task<DiarizationManager::EnsuredDiarizer> DiarizationManager::ensureNemotron3Diarizer(std::stop_token stop) {
    // Zero seconds tells the caller that this run did not load a model.
    if (m_nemotron3Diarizer)
        co_return EnsuredDiarizer{m_nemotron3Diarizer, 0};

    // Without a runtime every load fails: downloading the archive first, and
    // then spending the repair on a second download, would only cost the user
    // hundreds of megabytes for the same failure. Nothing is touched.
    if (!m_services.runtime.isAvailable())
        throw SpeakerModelRuntimeError::runtimeUnavailable(u"loading the speaker model");
    // Like the runtime check above, this comes before setState, so a refusal leaves the displayed
    // state as it was.
    if (!m_services.spec)
        throw DiarizationManagerError::speakerModelUnavailable();
    const Nemotron3ModelSpec spec = *m_services.spec;

    // The pool tasks capture this pointer and not the manager, so no member of the manager is read
    // on a pool thread.
    Nemotron3ModelStore* store = &m_services.store;
    const QString modelFolder = store->modelDirectory();
    setState(DiarizationManagerState::preparingModels());
    auto cleanUp = [store, modelFolder] { store->cleanUpStaleStaging(modelFolder); };
    // Awaited to its end before any check or download of this run, so the clean-up cannot run
    // alongside this run's own staging.
    co_await runOnThreadPool(std::move(cleanUp));

    const LoadedDiarizer loaded = co_await prepareNemotron3Model(modelFolder, spec, stop);
    // Set only after preparation succeeded; when it throws, the member stays empty and the next
    // run starts over with the checks.
    m_nemotron3Diarizer = loaded.diarizer;
    logLine(u"Diarization", u"Nemotron 3 model verified and loaded in "_s
                                + QString::asprintf("%.2f", loaded.loadSeconds)
                                + u"s (units=all; a first load is the Core ML compile)"_s);
    co_return EnsuredDiarizer{loaded.diarizer, loaded.loadSeconds};
}

// Brings the model folder to a state that loads: one installed check first, then passes of quick
// check and load, with a reinstall or another look when either fails. The folder and the spec are
// taken by value because the coroutine suspends many times and must not depend on the caller's
// objects.
QCoro::Task<DiarizationManager::LoadedDiarizer> DiarizationManager::prepareNemotron3Model(QString modelFolder,
                                                                                         Nemotron3ModelSpec spec,
                                                                                         std::stop_token stop) {
    SettingsStore& settings = m_services.settings;
    clearStaleRepairRecord(spec, settings);

    Nemotron3ModelStore* store = &m_services.store;
    auto checkInstalled = [store, modelFolder, spec] { return store->isInstalledAndVerified(modelFolder, spec); };
    // Asked once; after this the loop relies on the quick check, also for files it has just
    // downloaded.
    const bool installed = co_await runOnThreadPool(std::move(checkInstalled));
    // An installed model gets at most four passes: two spent on a folder that changed meanwhile,
    // one that ends in a reinstall, and a last one that returns or throws. A model downloaded
    // before the loop gets exactly one.
    int retries = 2;
    bool installedDuringCheck = false;
    if (!installed) {
        co_await downloadNemotron3Model(modelFolder, spec, u"not_installed"_s);
        setState(DiarizationManagerState::preparingModels());
        installedDuringCheck = true;
    }

    // Bounded: every reinstall sets installedDuringCheck, after which an
    // issue is refused and a load failure is final, and the only other way
    // round spends one of the two retries.
    for (;;) {
        FileOps* files = &m_services.files;
        auto check = [store, files, modelFolder, spec] {
            CheckedFolder checked;
            checked.identity = store->folderIdentity(modelFolder);
            checked.issue = quickCheckOfModelFiles(*files, modelFolder, spec);
            return checked;
        };
        const CheckedFolder checked = co_await runOnThreadPool(std::move(check));
        // Carries the identity seen in this pass. An identity kept from an earlier pass would no
        // longer match after another process replaced the folder.
        auto invalidate = [store, modelFolder, identity = checked.identity] {
            return invalidateUnderInstallLock(*store, modelFolder, identity);
        };

        if (checked.issue) {
            reportIntegrityIssue(m_services.lastCheck, *checked.issue, installedDuringCheck, kComponent);
            if (installedDuringCheck)
                throw Nemotron3ModelError::integrityRefused(*checked.issue);
            // Only a folder that is still the one that failed loses its marker; one that another
            // process replaced is checked again instead of being downloaded over.
            const bool mayReinstall = co_await runOnThreadPool(std::move(invalidate));
            if (!mayReinstall && retries > 0) {
                // Another process changed the folder meanwhile: check its tree.
                --retries;
                continue;
            }
            // Reached when the invalidation allowed it, or when both retries are spent on a folder
            // that kept changing; the download then goes ahead regardless.
            co_await downloadNemotron3Model(modelFolder, spec, u"verification_failed"_s);
            setState(DiarizationManagerState::preparingModels());
            installedDuringCheck = true;
            // The new files go through the quick check before they are loaded, like any others.
            continue;
        }

        // C++ does not allow co_await inside a catch handler, and the repair below awaits pool
        // tasks. The failure is therefore held here and dealt with after the handler has ended.
        std::exception_ptr failure;
        LoadedDiarizer loaded;
        try {
            loaded = co_await loadNemotron3Model(modelFolder);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            // A load that works ends the repair: if the same archive fails again later, it is
            // entitled to one new download.
            if (settings.contains(QString::fromUtf16(kRepairRecordKey)))
                settings.remove(QString::fromUtf16(kRepairRecordKey));
            m_services.lastCheck.set(u"verified_and_loaded"_s);
            co_return loaded;
        }
        // A cancelled run is no failed load: no repair, no status.
        if (isCancellation(failure) || stop.stop_requested())
            std::rethrow_exception(failure);

        // Read before this pass writes the record, so it tells of a repair made earlier and not of
        // the one about to start.
        const bool repairUsed = repairRecordMatches(spec, settings);
        if (reportLoadFailure(m_services.lastCheck, failure, installedDuringCheck, repairUsed, kComponent,
                              u"Nemotron 3 model"_s))
            std::rethrow_exception(failure);
        const bool mayReinstall = co_await runOnThreadPool(std::move(invalidate));
        if (!mayReinstall && retries > 0) {
            --retries;
            // The record has not been written yet, so looking at a changed folder again does not
            // use up the repair.
            continue;
        }
        // Written before the download, so the repair counts as spent even if the download fails or
        // the program ends during it. If the reinstalled model also fails to load, the record
        // stays, and a later run that finds it installed but not loading stops without another
        // download.
        settings.setValue(QString::fromUtf16(kRepairRecordKey), spec.archiveSHA256);
        co_await downloadNemotron3Model(modelFolder, spec, u"load_failed"_s);
        setState(DiarizationManagerState::preparingModels());
        installedDuringCheck = true;
    }
}

// Downloads and installs the archive, notes the outcome as the last check and rethrows a failure
// unchanged, so the caller sees the store's own error.
QCoro::Task<> DiarizationManager::downloadNemotron3Model(QString modelFolder, Nemotron3ModelSpec spec,
                                                         QString reason) {
    // Must come before the store starts, because progress reports are dropped unless the state is
    // downloadingModels.
    setState(DiarizationManagerState::downloadingModels(0, spec.archiveByteCount));
    logLine(u"Diarization", u"downloading Nemotron 3 model ("_s + spec.archiveName + u", reason="_s + reason + u')');

    // The store calls these on its own threads, possibly after this run has
    // ended: they hold the manager weakly and only post.
    const QPointer<DiarizationManager> self(this);
    std::function<void(qint64, qint64)> progress = [self](qint64 received, qint64 expected) {
        postToManager(self, [received, expected](DiarizationManager& manager) {
            manager.applyDownloadProgress(received, expected);
        });
    };
    std::function<void()> extractionStarted = [self] {
        postToManager(self, [](DiarizationManager& manager) { manager.applyExtractionStarted(); });
    };

    std::exception_ptr failure;
    try {
        co_await m_services.store.downloadAndInstall(modelFolder, spec, std::move(progress),
                                                     std::move(extractionStarted));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        m_services.lastCheck.set(u"installed"_s);
        co_return;
    }
    const bool storeError = visitError(failure, [this](const std::exception& held) {
        // Only the store's own failures carry a log code.
        if (const auto* error = dynamic_cast<const Nemotron3ModelError*>(&held)) {
            m_services.lastCheck.set(u"install_failed "_s + error->logCode());
            logModelIntegrityIssues(u"install_failed", std::nullopt, error->logCode(), kComponent);
        } else {
            m_services.lastCheck.set(u"download_failed"_s);
        }
    });
    // Covers an error that visitError could not show to the callback, so a failed download always
    // replaces the last check's text.
    if (!storeError)
        m_services.lastCheck.set(u"download_failed"_s);
    std::rethrow_exception(failure);
}

QCoro::Task<DiarizationManager::LoadedDiarizer> DiarizationManager::loadNemotron3Model(QString modelFolder) {
    setState(DiarizationManagerState::preparingModels());
    const double startedAt = m_services.clock.monotonicSeconds();
    // Dereferenced without a test, so kPresetName has to name a preset that Nemotron3Config knows.
    const Nemotron3Config config = *Nemotron3Config::preset(QString::fromUtf16(kPresetName));
    const QString folder = modelFolder + u'/' + QString::fromUtf16(kModelSubfolder);
    const QString modelPath = folder + u'/' + config.modelFileName;
    SpeakerModelRuntime* runtime = &m_services.runtime;
    auto load = [config, runtime, modelPath, folder] {
        return std::make_shared<Nemotron3Models>(
            Nemotron3Models::load(config, *runtime, modelPath, folder, SpeakerComputeUnits::all));
    };
    // The measured time runs from before the task is queued, so a wait for a free pool thread
    // counts as load time.
    std::shared_ptr<Nemotron3Models> models = co_await runOnThreadPool(std::move(load));
    // The diarizer's construction is not part of the load time.
    const double loadSeconds = m_services.clock.monotonicSeconds() - startedAt;
    // The models are moved out of the shared pointer into the diarizer, which owns them from here
    // on; the pointer is not used again.
    co_return LoadedDiarizer{std::make_shared<Nemotron3Diarizer>(config, std::move(*models)), loadSeconds};
}

QCoro::Task<DiarizationManager::EnsuredSpeakerDiarizer> DiarizationManager::ensureOnnxSpeakerDiarizer(
    std::stop_token stop) {
    // A cached diarizer is not enough here: its runner may have ended since, so it is asked
    // whether it can still be used.
    if (m_onnxDiarizer && m_onnxDiarizer->isUsable())
        co_return EnsuredSpeakerDiarizer{m_onnxDiarizer, 0, m_onnxModelIdentity};
    if (m_onnxDiarizer) {
        // Its runner died or was stopped in a run: that run failed, the
        // models are fine, and a new runner loads them again.
        logLine(u"Diarization", u"speaker model runner gone; loading the speaker models again"_s);
        // Diarizer and identity are dropped together, since the identity describes the files that
        // this diarizer was loaded from.
        m_onnxDiarizer.reset();
        m_onnxModelIdentity.reset();
    }
    OnnxSpeakers& onnx = *m_services.onnx;
    // Refused before the state changes and before any file is touched, as neither a runner nor a
    // download source can appear during the run.
    if (!onnx.runner.isAvailable() || !onnx.files.hasSource())
        throw DiarizationManagerError::speakerModelUnavailable();

    setState(DiarizationManagerState::preparingModels());
    OnnxSpeakerModelFiles* files = &onnx.files;
    auto cleanUp = [files] { files->cleanUpStaleStaging(); };
    co_await runOnThreadPool(std::move(cleanUp));

    const EnsuredSpeakerDiarizer loaded = co_await prepareOnnxSpeakerModel(stop);
    m_onnxDiarizer = loaded.diarizer;
    m_onnxModelIdentity = loaded.modelIdentity;
    logLine(u"Diarization", u"speaker models verified and loaded in "_s
                                + QString::asprintf("%.2f", loaded.modelLoadSeconds) + u"s ("_s
                                + speakerDiarizerDescription().logLabel + u')');
    co_return loaded;
}

// Follows the same passes as prepareNemotron3Model, with one difference in the repair record:
// there is no fixed archive digest to store, so the record holds the identity of the installed
// files themselves.
QCoro::Task<DiarizationManager::EnsuredSpeakerDiarizer> DiarizationManager::prepareOnnxSpeakerModel(
    std::stop_token stop) {
    SettingsStore& settings = m_services.settings;
    const QString repairKey = QString::fromUtf16(kOnnxRepairRecordKey);
    OnnxSpeakerModelFiles* files = &m_services.onnx->files;
    // Passed by copy and not moved at both places of use, because it is needed again after a
    // failed load.
    auto installedIdentity = [files] { return files->installedFilesIdentity(); };

    // The hub's digests are not pinned: a record of another install than
    // the one in place is stale. With nothing installed it is kept.
    if (const std::optional<QString> recorded = settings.stringValue(repairKey)) {
        const std::optional<QString> identity = co_await runOnThreadPool(installedIdentity);
        // With A recorded and B installed the record goes, and B gets a repair of its own; with A
        // installed it stays, and a failed load is final.
        if (identity && *identity != *recorded)
            settings.remove(repairKey);
    }

    auto checkInstalled = [files] { return files->isInstalledAndVerified(); };
    const bool installed = co_await runOnThreadPool(std::move(checkInstalled));
    int retries = 2;
    bool installedDuringCheck = false;
    if (!installed) {
        co_await downloadOnnxSpeakerModel(u"not_installed"_s);
        setState(DiarizationManagerState::preparingModels());
        installedDuringCheck = true;
    }

    // Bounded as the streaming diarizer's readiness is.
    for (;;) {
        auto check = [files] {
            CheckedFolder checked;
            checked.identity = files->folderIdentity();
            checked.issue = files->quickCheck();
            return checked;
        };
        const CheckedFolder checked = co_await runOnThreadPool(std::move(check));
        auto invalidate = [files, identity = checked.identity] {
            return files->invalidateInstallIfUnchanged(identity);
        };

        if (checked.issue) {
            reportIntegrityIssue(m_services.lastCheck, *checked.issue, installedDuringCheck, kOnnxComponent);
            if (installedDuringCheck)
                throw OnnxSpeakerModelError::integrityRefused(*checked.issue);
            const bool mayReinstall = co_await runOnThreadPool(std::move(invalidate));
            // A changed folder is looked at again while retries remain; with none left the
            // download goes ahead, so the loop cannot go on for ever.
            if (!mayReinstall && retries > 0) {
                --retries;
                continue;
            }
            co_await downloadOnnxSpeakerModel(u"verification_failed"_s);
            setState(DiarizationManagerState::preparingModels());
            installedDuringCheck = true;
            continue;
        }

        std::exception_ptr failure;
        EnsuredSpeakerDiarizer loaded;
        try {
            loaded = co_await loadOnnxSpeakerModel();
        } catch (...) {
            failure = std::current_exception();
        }
        // A load that finished after the run was stopped is discarded: nothing is cached, and both
        // the repair record and the last check stay as they were.
        if (!failure && stop.stop_requested())
            throw CancelledError();
        if (!failure) {
            if (settings.contains(repairKey))
                settings.remove(repairKey);
            m_services.lastCheck.set(u"verified_and_loaded"_s);
            co_return loaded;
        }
        if (isCancellation(failure) || stop.stop_requested())
            std::rethrow_exception(failure);

        // Read before the invalidation and the download below, so it describes the files that
        // failed and not their replacement.
        const std::optional<QString> identity = co_await runOnThreadPool(installedIdentity);
        const std::optional<QString> recorded = settings.stringValue(repairKey);
        // Files without a readable identity never match a record, so their failure is not taken
        // for a spent repair.
        const bool repairUsed = identity && recorded && *recorded == *identity;
        if (reportLoadFailure(m_services.lastCheck, failure, installedDuringCheck, repairUsed, kOnnxComponent,
                              u"speaker models"_s))
            std::rethrow_exception(failure);
        const bool mayReinstall = co_await runOnThreadPool(std::move(invalidate));
        if (!mayReinstall && retries > 0) {
            --retries;
            continue;
        }
        // If the new download brings the same files, their identity equals this record and a later
        // failed load is final. If it brings others, the next run finds the record stale and
        // removes it.
        if (identity)
            settings.setValue(repairKey, *identity);
        co_await downloadOnnxSpeakerModel(u"load_failed"_s);
        setState(DiarizationManagerState::preparingModels());
        installedDuringCheck = true;
    }
}

// The ONNX counterpart of downloadNemotron3Model. The byte count it starts with is an
// approximation, which the first progress report replaces with the expected size it carries.
QCoro::Task<> DiarizationManager::downloadOnnxSpeakerModel(QString reason) {
    OnnxSpeakerModelFiles& files = m_services.onnx->files;
    setState(DiarizationManagerState::downloadingModels(0, files.approximateDownloadBytes()));
    logLine(u"Diarization", u"downloading speaker models ("_s + files.fileNames().join(u", "_s) + u", reason="_s
                                + reason + u')');

    // Called on the store's threads, possibly after this run has ended.
    const QPointer<DiarizationManager> self(this);
    std::function<void(qint64, qint64)> progress = [self](qint64 received, qint64 expected) {
        postToManager(self, [received, expected](DiarizationManager& manager) {
            manager.applyDownloadProgress(received, expected);
        });
    };
    // Two files and no archive: the step after the transfers is their check.
    std::function<void()> verifying = [self] {
        postToManager(self, [](DiarizationManager& manager) { manager.applyExtractionStarted(); });
    };

    std::exception_ptr failure;
    try {
        co_await files.downloadAndInstall(std::move(progress), std::move(verifying));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        m_services.lastCheck.set(u"installed"_s);
        co_return;
    }
    // The general text is set first and overwritten below when the store's own error gives a log
    // code, so other failures keep "download_failed".
    m_services.lastCheck.set(u"download_failed"_s);
    visitError(failure, [this](const std::exception& held) {
        if (const auto* error = dynamic_cast<const OnnxSpeakerModelError*>(&held)) {
            m_services.lastCheck.set(u"install_failed "_s + error->logCode());
            logModelIntegrityIssues(u"install_failed", std::nullopt, error->logCode(), kOnnxComponent);
        }
    });
    std::rethrow_exception(failure);
}

QCoro::Task<DiarizationManager::EnsuredSpeakerDiarizer> DiarizationManager::loadOnnxSpeakerModel() {
    setState(DiarizationManagerState::preparingModels());
    const double startedAt = m_services.clock.monotonicSeconds();
    const OnnxSpeakers& onnx = *m_services.onnx;
    const std::optional<OnnxDiarizerConfig> config = OnnxDiarizerConfig::preset(onnx.preset);
    // Checked here although the preset is a setting known earlier, so an unknown one surfaces as a
    // failed load and goes through the caller's failure handling.
    if (!config)
        throw DiarizationManagerError::speakerModelUnavailable();
    OnnxSpeakerModelFiles* files = &onnx.files;
    SpeakerDiarizationRunner* runner = &onnx.runner;
    // Built before the task starts and captured by value, so the pool thread has its own copy of
    // the paths and the thread count.
    const SpeakerDiarizationLoadOptions options =
        config->loadOptions(files->segmentationModelPath(), files->embeddingModelPath(), onnx.threads);
    struct Loaded {
        std::shared_ptr<SpeakerDiarizer> diarizer;
        std::optional<QString> identity;
    };
    // Blocking: the runner starts, loads both models and probes the
    // embedding model once.
    auto load = [runner, files, options] {
        Loaded loaded;
        loaded.diarizer = std::make_shared<OnnxSpeakerDiarizer>(runner->loadSpeakerDiarization(options));
        // Read in the same task directly after the load, to keep the time in which another install
        // could change the files as short as possible.
        loaded.identity = files->installedFilesIdentity();
        return loaded;
    };
    const Loaded loaded = co_await runOnThreadPool(std::move(load));
    // The seconds cover the wait for a pool thread, the load and the reading of the identity,
    // since all of them lie between the two clock readings.
    co_return EnsuredSpeakerDiarizer{loaded.diarizer, m_services.clock.monotonicSeconds() - startedAt,
                                     loaded.identity};
}

// Changes nothing itself but posts to the GUI thread, so the report may come from another thread.
// The manager must exist during this call; only the posted part copes with its destruction.
void DiarizationManager::handleModelDownloadProgress(qint64 received, qint64 expected) {
    postToManager(QPointer<DiarizationManager>(this), [received, expected](DiarizationManager& manager) {
        manager.applyDownloadProgress(received, expected);
    });
}

void DiarizationManager::handleModelExtractionStarted() {
    postToManager(QPointer<DiarizationManager>(this),
                  [](DiarizationManager& manager) { manager.applyExtractionStarted(); });
}

void DiarizationManager::applyDownloadProgress(qint64 received, qint64 expected) {
    // A report from a download that outlived its run changes nothing.
    if (!m_activeMessageID || m_state.kind != DiarizationManagerState::Kind::downloadingModels)
        return;
    // 50 of 200 bytes gives 0.25. An expected size of 0 or below, as for an unknown length, gives
    // 0 and avoids the division.
    const double progress = expected >= 1 ? static_cast<double>(received) / static_cast<double>(expected) : 0.0;
    setState(DiarizationManagerState::downloadingModels(progress, expected));
}

void DiarizationManager::applyExtractionStarted() {
    // The same test as for progress. Once the state has moved on to extraction, a progress report
    // still in the queue no longer matches and cannot turn it back to downloading.
    if (!m_activeMessageID || m_state.kind != DiarizationManagerState::Kind::downloadingModels)
        return;
    setState(DiarizationManagerState::extractingModels());
}

std::optional<ParakeetIntegrityIssue> DiarizationManager::verifyInstalledModelFiles(
    const QString& modelFolder, const Nemotron3ModelSpec& spec) const {
    return quickCheckOfModelFiles(m_services.files, modelFolder, spec);
}

// True means that the folder was unchanged and a reinstall may follow. It blocks on the install
// lock, which is why the readiness loop runs the same helper on the pool.
bool DiarizationManager::invalidateInstallIfUnchanged(const QString& modelFolder,
                                                      const std::optional<Nemotron3FolderIdentity>& identity) const {
    return invalidateUnderInstallLock(m_services.store, modelFolder, identity);
}

// The record holds the digest of the archive whose repair was spent. When the spec names a
// different archive, the old record is removed, so a model update starts with its repair unspent.
void DiarizationManager::clearStaleRepairRecord(const Nemotron3ModelSpec& spec, SettingsStore& settings) {
    const QString key = QString::fromUtf16(kRepairRecordKey);
    const std::optional<QString> recorded = settings.stringValue(key);
    if (!recorded || *recorded == spec.archiveSHA256)
        return;
    settings.remove(key);
}

// False when nothing is recorded, so the first failed load of an archive may be repaired.
bool DiarizationManager::repairRecordMatches(const Nemotron3ModelSpec& spec, SettingsStore& settings) {
    const std::optional<QString> recorded = settings.stringValue(QString::fromUtf16(kRepairRecordKey));
    return recorded && *recorded == spec.archiveSHA256;
}

QCoro::Task<DiarizationAudio> DiarizationManager::materializeAudio(QString audioFilePath, int targetSampleRate) {
    co_return co_await m_services.audio.materializeAudio(std::move(audioFilePath), targetSampleRate);
}

// The leading :: in the body selects the free function; without it the name would find this member
// again and recurse.
void DiarizationManager::releaseDiarizationAudio(const DiarizationAudio& audio, const QString& audioFilePath) const {
    ::releaseDiarizationAudio(audio, audioFilePath);
}
