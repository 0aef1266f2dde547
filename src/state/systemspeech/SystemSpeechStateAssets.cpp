// The system speech backend's locale assets as the app-wide state tracks
// them: the user's installation and its cancellation, the release of unused
// reservations, the record of every observed asset state, and the bounded
// background re-probe after a transient loss (an installed locale that the
// system reports as merely downloadable for a while). GUI thread only; every
// task here holds the state weakly and stops once it is gone.
#include "state/systemspeech/SystemSpeechState.h"

#include "state/VirevidState.h"
#include "state/ModelLoadSupervision.h"
#include "state/systemspeech/SystemSpeechStateCommon.h"
#include "core/CancelledError.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/TimerSleep.h"
#include "platform/os/OsFeatures.h"
#include "platform/speech/SpeechAssetInventory.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechSettings.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <cmath>
#include <exception>
#include <numeric>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// One round: five attempts over 67 s; at most three rounds per locale and launch.
const std::vector<double> kTransientReprobeDelays{2, 5, 10, 20, 30};
// Compared with the count kept per locale. Counts 0, 1 and 2 each allow another round and a count
// of 3 refuses it. An observation of the locale as installed removes the count, so the limit
// bounds the rounds between two such observations.
constexpr qint64 kTransientReprobeRoundLimit = 3;
constexpr double kParkedParakeetGateWaitSeconds = 30;

// Started without being awaited, so it takes its arguments by value: the coroutine frame must own
// the weak state and the service, because the posted lambda that passes them in may be gone before
// the refresh completes.
QCoro::Task<void> cancelInstallationOnService(QPointer<VirevidState> self,
                                              std::shared_ptr<AppleSpeechCapabilityService> service) {
    // The download is cancelled before the refresh, so that the refresh asks a service that
    // already knows of the cancellation. The refresh runs without confirmation, which leaves the
    // engine alone.
    if (service) {
        if (const std::shared_ptr<SpeechAssetProgress> progress = service->activeInstallationProgress())
            progress->cancel();
    }
    if (!self)
        co_return;
    QCoro::Task<void> refreshing = self->systemSpeech().refreshAppleSpeechCapability(false);
    co_await std::move(refreshing);
}

// Holds the weak pointer in its own frame while the release waits for the gate; the posted lambda
// that starts it drops the returned task at once.
QCoro::Task<void> releaseParkedParakeetDetached(QPointer<VirevidState> self) {
    if (!self)
        co_return;
    QCoro::Task<void> releasing = self->systemSpeech().releaseParkedParakeetAfterHeal();
    co_await std::move(releasing);
}

} // namespace

// --- Installation ------------------------------------------------------------------------

void SystemSpeechState::startAppleSpeechAssetInstallation() {
    // The flag is the only guard against a second installation. It stays set until the run fails,
    // completes or is cancelled, so a repeated request in between changes nothing.
    if (m_state.isInstallingAppleSpeechAsset())
        return;
    m_state.setInstallingAppleSpeechAsset(true);
    m_state.setAppleSpeechDownloadProgress(0.0);
    m_state.setAppleSpeechAssetErrorMessage(std::nullopt);

    // The change is stored and recorded in two steps, first the reason and then the asset state,
    // so the history sees the old asset state together with the new reason. The installing flag
    // must already be set here: if the old state is a transient loss, the first record would
    // otherwise start a background re-probe next to the download.
    AppleSpeechCapabilitySnapshot snapshot = appleSpeechCapabilityStorage;
    snapshot.reason = AppleSpeechCapabilityReason::downloading;
    storeAppleSpeechCapability(snapshot);
    recordAppleSpeechAssetState();
    snapshot.assetState = AppleSpeechAssetState::downloading;
    storeAppleSpeechCapability(snapshot);
    recordAppleSpeechAssetState();

    auto task = std::make_shared<TaskHandle>();
    // Stored before the run starts, because the coroutine executes at once up to its first
    // suspension and compares this member with its own task when it ends.
    appleSpeechInstallationTask = task;
    runAppleSpeechAssetInstallation(task);
}

// Runs the installation and writes its result into the state. The task handle serves as the
// identity of this run: it tells whether the run was cancelled and whether the member still
// belongs to it.
QCoro::Task<void> SystemSpeechState::runAppleSpeechAssetInstallation(std::shared_ptr<TaskHandle> task) {
    QPointer<VirevidState> self(&m_state);
    const std::shared_ptr<AppleSpeechCapabilityService> service = appleSpeechCapabilityService;
    std::optional<AppleSpeechCapabilitySnapshot> installed;
    std::exception_ptr failure;
    // Refusals by the two checks and errors from the service are caught together and handled
    // further down, after the test that the state still exists and the run is still wanted.
    try {
        const TranscriptionLanguage language = appleSpeechLanguage();
        if (!isAppleSpeechTranscriberPreviewEnabled(m_services.settings))
            throw AppleSpeechCapabilityError(AppleSpeechCapabilityError::Kind::rolloutDisabled);
        if (!m_services.osFeatures.systemSpeechAnalyzerAvailable() || !service)
            throw AppleSpeechCapabilityError(AppleSpeechCapabilityError::Kind::unsupportedOS);
        // The progress owner may be called from any thread; the state takes
        // each fraction on its own turn.
        AppleSpeechCapabilityService::ProgressOwner owner = [self](double fraction) {
            if (VirevidState* state = self.data())
                state->systemSpeech().publishAppleSpeechDownloadProgress(fraction);
        };
        QCoro::Task<AppleSpeechCapabilitySnapshot> installing = service->installAssets(language, std::move(owner));
        installed = co_await std::move(installing);
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled installation leaves the state as the cancellation set it.
    if (!self || task->isCancelled())
        co_return;

    if (failure) {
        // As at the start, reason and message are recorded in two steps. Both records are made
        // while the installing flag is still set, so a failed download does not count as a
        // transient loss and starts no re-probe. The asset state itself stays as last stored.
        AppleSpeechCapabilitySnapshot snapshot = self->systemSpeech().appleSpeechCapabilityStorage;
        snapshot.reason = AppleSpeechCapabilityReason::failed;
        self->systemSpeech().storeAppleSpeechCapability(snapshot);
        self->systemSpeech().recordAppleSpeechAssetState();
        snapshot.diagnosticMessage = ModelLoadSupervision::describe(failure);
        self->systemSpeech().storeAppleSpeechCapability(snapshot);
        self->systemSpeech().recordAppleSpeechAssetState();
        self->setAppleSpeechDownloadProgress(std::nullopt);
        self->setInstallingAppleSpeechAsset(false);
        visitError(failure, [&](const std::exception& error) { self->systemSpeech().publishAppleSpeechAssetError(error); });
        // Only the run's own handle is dropped. Once the installing flag is cleared another
        // installation may begin, and its handle has to survive.
        if (self->systemSpeech().appleSpeechInstallationTask == task)
            self->systemSpeech().appleSpeechInstallationTask.reset();
        co_return;
    }

    self->setAppleSpeechDownloadProgress(std::nullopt);
    // Cleared before the refresh below, because recording skips the transient-loss check while the
    // flag is set, and the answer that follows a completed download is one that needs this check.
    self->setInstallingAppleSpeechAsset(false);
    self->setAppleSpeechCanReleaseReservations(false);
    // Entered before the refresh, so that a system which still reports the locale as downloadable
    // is seen as a transient loss and gets a re-probe round, not as a locale that was never there.
    if (installed && installed->resolvedLocaleIdentifier)
        self->systemSpeech().appleSpeechAssetHistory.everInstalledLocales.insert(*installed->resolvedLocaleIdentifier);
    QCoro::Task<void> refreshing = self->systemSpeech().refreshAppleSpeechCapability(isAppleSpeechBackend(self->activeBackend()));
    co_await std::move(refreshing);
    if (!self)
        co_return;
    const AppleSpeechCapabilitySnapshot& stored = self->systemSpeech().appleSpeechCapabilityStorage;
    // Nothing is undone here. If the stored snapshot showed a loss, the refresh has already passed
    // it to the re-probe logic through the record; this part only logs the disagreement.
    if (!stored.isReady()) {
        const QString locale =
            installed ? installed->resolvedLocaleIdentifier.value_or(u"?"_s) : u"?"_s;
        logLine(kAppleSpeechTag, u"download completed but the system still reports %1 for %2 \u2014 treating as "
                                 u"transient"_s.arg(appleSpeechAssetStateShortName(stored.assetState), locale));
    }
    if (self->systemSpeech().appleSpeechInstallationTask == task)
        self->systemSpeech().appleSpeechInstallationTask.reset();
}

// The queued connection defers the update to a later turn of the state's event loop, so the
// installing flag is tested when the sample is delivered and not when it is reported.
void SystemSpeechState::publishAppleSpeechDownloadProgress(double fraction) {
    QPointer<VirevidState> self(&m_state);
    QMetaObject::invokeMethod(
        &m_state,
        [self, fraction] {
            // A sample that arrives after the installation ended (or was
            // cancelled) would bring back a progress bar with nothing behind it.
            if (self && self->isInstallingAppleSpeechAsset())
                self->setAppleSpeechDownloadProgress(fraction);
        },
        Qt::QueuedConnection);
}

// Sets the message and the offer to release reservations together. Only a capability error of the
// reservation-limit kind turns the offer on; every other error turns it off, so an offer from an
// earlier failure does not linger.
void SystemSpeechState::publishAppleSpeechAssetError(const std::exception& error) {
    m_state.setAppleSpeechAssetErrorMessage(ModelLoadSupervision::describe(error));
    const auto* capability = dynamic_cast<const AppleSpeechCapabilityError*>(&error);
    m_state.setAppleSpeechCanReleaseReservations(
        capability && capability->kind() == AppleSpeechCapabilityError::Kind::reservationLimit);
}

// Cancels in two stages. The handle is taken out of the member and cancelled and the flags are
// reset immediately, so late progress samples are dropped and the run returns without writing. The
// service is told on a later turn, with the shared pointer keeping it alive until then.
void SystemSpeechState::cancelAppleSpeechAssetInstallation() {
    if (const std::shared_ptr<TaskHandle> task = std::exchange(appleSpeechInstallationTask, nullptr))
        task->cancel();
    m_state.setInstallingAppleSpeechAsset(false);
    m_state.setAppleSpeechDownloadProgress(std::nullopt);
    QPointer<VirevidState> self(&m_state);
    const std::shared_ptr<AppleSpeechCapabilityService> service = appleSpeechCapabilityService;
    m_state.postToEventLoop([self, service] {
        if (self)
            cancelInstallationOnService(self, service);
    });
}

QCoro::Task<void> SystemSpeechState::releaseUnusedAppleSpeechReservations() {
    QPointer<VirevidState> self(&m_state);
    const std::shared_ptr<AppleSpeechCapabilityService> service = appleSpeechCapabilityService;
    if (!service)
        co_return;
    // Stays empty while another backend is active, so no language is named as worth keeping. With
    // this backend active, its current language is passed along.
    std::optional<TranscriptionLanguage> keep;
    if (isAppleSpeechBackend(m_state.activeBackend()))
        keep = appleSpeechLanguage();
    std::exception_ptr failure;
    try {
        QCoro::Task<int> releasing = service->releaseReservations(keep);
        co_await std::move(releasing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The state may have gone during the wait. Everything below goes through m_state, so this test
    // has to come first, on the failure path as well.
    if (!self)
        co_return;
    if (failure) {
        // The model card's action has nobody to throw to: the card shows it.
        visitError(failure, [&](const std::exception& error) { m_state.systemSpeech().publishAppleSpeechAssetError(error); });
        co_return;
    }
    m_state.setAppleSpeechCanReleaseReservations(false);
    m_state.setAppleSpeechAssetErrorMessage(std::nullopt);
    // The refresh confirms with the engine only if this backend is active; otherwise it merely
    // updates the stored snapshot.
    QCoro::Task<void> refreshing = refreshAppleSpeechCapability(isAppleSpeechBackend(m_state.activeBackend()));
    co_await std::move(refreshing);
}

// --- Recording what was observed -----------------------------------------------------

void SystemSpeechState::recordAppleSpeechAssetState() {
    // Expected after every store of a snapshot, since it reads the stored one. It logs a
    // transition, updates the re-probe bookkeeping and may start a re-probe round.
    const AppleSpeechCapabilitySnapshot snapshot = appleSpeechCapabilityStorage;
    // Copied before the record call, so that the loss check at the end asks whether the locale was
    // known as installed before this observation.
    const QSet<QString> everInstalledBefore = appleSpeechAssetHistory.everInstalledLocales;

    if (const std::optional<AppleSpeechAssetStateHistory::Transition> transition =
            appleSpeechAssetHistory.record(snapshot, m_services.clock.nowSeconds())) {
        const QString from = transition->from ? appleSpeechAssetStateShortName(*transition->from) : u"first_seen"_s;
        logLine(kAppleSpeechTag, u"asset_state locale=%1 %2\u2192%3 reason=%4"_s.arg(
                                     transition->locale, from, appleSpeechAssetStateShortName(transition->to),
                                     appleSpeechCapabilityReasonRawText(snapshot.reason)));
    }
    // A locale seen as installed gets its full number of rounds back. After two rounds and a
    // recovery, the next loss starts again as round 1.
    if (snapshot.assetState == AppleSpeechAssetState::installed && snapshot.resolvedLocaleIdentifier)
        appleSpeechTransientReprobeRounds.remove(*snapshot.resolvedLocaleIdentifier);
    if (snapshot.isReady() && !m_state.appleSpeechRestartSuggestedMessageIDs().isEmpty())
        m_state.setAppleSpeechRestartSuggestedMessageIDs({});
    // While a download runs, a downloadable state is expected and is no sign of a loss.
    if (m_state.isInstallingAppleSpeechAsset())
        return;
    if (snapshot.assetState == AppleSpeechAssetState::availableToDownload && snapshot.resolvedLocaleIdentifier &&
        everInstalledBefore.contains(*snapshot.resolvedLocaleIdentifier))
        handleTransientAppleSpeechAssetLoss(*snapshot.resolvedLocaleIdentifier);
}

// --- Transient loss --------------------------------------------------------------------

void SystemSpeechState::handleTransientAppleSpeechAssetLoss(const QString& locale) {
    // One round at a time, whatever the locale. The attempts of a round refresh and record too,
    // and so come back here while the loss lasts; without this test each of them would start a
    // further round.
    if (appleSpeechTransientReprobeTask)
        return;
    if (!isAppleSpeechBackend(m_state.activeBackend())) {
        logLine(kAppleSpeechTag, u"transient asset loss for %1 observed while %2 is active \u2014 no background "
                                 u"re-probe (next selection re-probes)"_s.arg(locale, m_state.activeBackend()));
        return;
    }
    const qint64 rounds = appleSpeechTransientReprobeRounds.value(locale, 0);
    if (rounds >= kTransientReprobeRoundLimit) {
        logLine(kAppleSpeechTag, u"transient asset loss for %1: background re-probe rounds exhausted (%2) \u2014 "
                                 u"each Fn stop still re-probes"_s.arg(locale, QString::number(rounds)));
        return;
    }
    // Counted when the round is scheduled, so a round that is cancelled or ends early uses up one
    // of the three as well.
    appleSpeechTransientReprobeRounds.insert(locale, rounds + 1);
    // For the log only: 2 + 5 + 10 + 20 + 30 gives 67 seconds of waiting, without the time the
    // refreshes take.
    const double total = std::accumulate(kTransientReprobeDelays.cbegin(), kTransientReprobeDelays.cend(), 0.0);
    logLine(kAppleSpeechTag,
            u"transient asset loss: %1 was installed in this launch, system now reports supported \u2014 background "
            u"re-probe round %2/%3 (%4\u00d7 over %5s) instead of locking transcription"_s.arg(
                locale, QString::number(rounds + 1), QString::number(kTransientReprobeRoundLimit),
                QString::number(kTransientReprobeDelays.size()),
                QString::number(static_cast<qint64>(std::floor(total)))));

    auto task = std::make_shared<TaskHandle>();
    // Set before the round is posted, so that another loss recorded before the posted call runs
    // already finds a round under way.
    appleSpeechTransientReprobeTask = task;
    // Started on a later turn: the caller is in the middle of recording a
    // snapshot, possibly inside a refresh that the first attempt would
    // otherwise overtake.
    QPointer<VirevidState> self(&m_state);
    m_state.postToEventLoop([self, locale, task] {
        if (self)
            self->systemSpeech().runTransientAppleSpeechReprobe(locale, kTransientReprobeDelays, task);
        else
            finishTransientReprobeRound(self, u"cancelled"_s, task);
    });
}

// Sleeps, refreshes and judges the stored snapshot, once per delay. Locale, delays and task are
// taken by value because the coroutine outlives the posted lambda that calls it.
QCoro::Task<void> SystemSpeechState::runTransientAppleSpeechReprobe(QString locale, std::vector<double> delays,
                                                              std::shared_ptr<TaskHandle> task) {
    // Each attempt refreshes the backend's language, whose stored snapshot
    // then speaks for the locale.
    Q_UNUSED(locale);
    QPointer<VirevidState> self(&m_state);
    QString outcome = u"exhausted"_s;
    for (std::size_t attempt = 0; attempt < delays.size(); ++attempt) {
        // The state's timer source: a cancellation cuts the sleep short.
        TimerSource& timers = m_services.timers;
        // Delays are given in seconds and rounded to whole milliseconds, so 2 becomes 2000.
        const auto delay = std::chrono::milliseconds(static_cast<qint64>(std::llround(delays[attempt] * 1000.0)));
        QCoro::Task<> sleeping = sleepOnTimer(timers, delay, task->stopToken());
        co_await std::move(sleeping);
        if (!self || task->isCancelled()) {
            outcome = u"cancelled"_s;
            break;
        }
        if (!isAppleSpeechBackend(m_state.activeBackend())) {
            outcome = u"backend_changed"_s;
            break;
        }
        // The attempt is spent, not postponed. If an installation is running when the 5 and 10
        // second sleeps end, only the 20 and 30 second attempts remain.
        if (m_state.isInstallingAppleSpeechAsset())
            continue;
        QCoro::Task<void> refreshing = refreshAppleSpeechCapability(true);
        co_await std::move(refreshing);
        if (!self || task->isCancelled()) {
            outcome = u"cancelled"_s;
            break;
        }
        const AppleSpeechCapabilitySnapshot& stored = appleSpeechCapabilityStorage;
        // The attempt is counted from one: success at index 1 is logged as attempt 2, after 2 + 5
        // = 7 seconds of sleeping.
        if (stored.isReady()) {
            outcome = u"healed_after_attempt_"_s + QString::number(attempt + 1);
            // Posted, so that the round can finish and clear its task without waiting for the
            // transcription gate.
            if (m_state.parakeetContext)
                m_state.postToEventLoop([self] { releaseParkedParakeetDetached(self); });
            break;
        }
        // Not an answer yet, for instance because a newer refresh has overtaken this one, so the
        // next delay is tried.
        if (stored.reason == AppleSpeechCapabilityReason::checking)
            continue;
        // Still the same loss. If this holds at the last attempt too, the loop runs out and the
        // outcome stays "exhausted".
        if (stored.assetState == AppleSpeechAssetState::availableToDownload && stored.resolvedLocaleIdentifier &&
            appleSpeechAssetHistory.everInstalledLocales.contains(*stored.resolvedLocaleIdentifier))
            continue;
        outcome = u"no_longer_transient_"_s + appleSpeechCapabilityReasonRawText(stored.reason);
        break;
    }
    finishTransientReprobeRound(self, outcome, task);
}

// Works from the weak pointer alone, so it can also log the end of a round whose state is gone.
// Clearing the task reopens the way for a new round, which begins with the next recorded loss and
// not by itself.
void SystemSpeechState::finishTransientReprobeRound(QPointer<VirevidState> self, const QString& outcome,
                                               const std::shared_ptr<TaskHandle>& task) {
    logLine(kAppleSpeechTag,
            u"transient re-probe round finished: %1 (a later Fn stop still re-probes on its own)"_s.arg(outcome));
    if (self && self->systemSpeech().appleSpeechTransientReprobeTask == task)
        self->systemSpeech().appleSpeechTransientReprobeTask.reset();
}

// --- The parked Parakeet after a heal -------------------------------------------------

QCoro::Task<void> SystemSpeechState::releaseParkedParakeetAfterHeal() {
    QPointer<VirevidState> self(&m_state);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> releasing = releaseParkedParakeetUnderGate();
        co_await std::move(releasing);
    } catch (...) {
        // Errors end here, because the caller is detached and nobody awaits its result. That
        // includes the cancellation raised when the state disappears during the wait, so the code
        // after this touches no member.
        failure = std::current_exception();
    }
    if (failure) {
        logLine(kAppleSpeechTag, u"parked Parakeet release deferred (gate busy: %1); the next successful Apple "
                                 u"Speech run releases it"_s.arg(ModelLoadSupervision::describe(failure)));
    }
    Q_UNUSED(self);
}

QCoro::Task<void> SystemSpeechState::releaseParkedParakeetUnderGate() {
    QPointer<VirevidState> self(&m_state);
    // The lambda returns the inner task and does not await it, which makes it an ordinary function
    // and not a coroutine: its capture is needed only during the call. The state is tested again
    // because it may have gone while the gate was awaited.
    auto body = [self]() -> QCoro::Task<void> {
        if (!self)
            throw CancelledError();
        return self->systemSpeech().releaseParkedParakeetFallbackContext(u"background_reprobe_healed"_s);
    };
    QCoro::Task<void> gated = m_state.transcriptionGate.acquireTranscriptionGate(TranscriptionGateOperation::modelSwitch,
                                                                         kParkedParakeetGateWaitSeconds, std::move(body));
    co_await std::move(gated);
}
