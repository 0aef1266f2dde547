/*
 * Runs a meeting capture of a system track and an optional microphone track, and goes on with one
 * when the other cannot start. A start claims a generation and a gate, settles permissions, checks
 * the destinations, installs the callbacks and then starts the system side before the microphone.
 * Sample callbacks stay on their delivery threads, while levels and stream events are queued to
 * the GUI thread and dropped there if their start is no longer the current one. Published levels
 * feed the audible and active times, which in turn clear the silence warnings.
 */
#include "meeting/capture/MeetingCaptureService.h"

#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/Log.h"
#include "core/PosixError.h"
#include "core/Redaction.h"
#include "core/WithTimeout.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/ErrorDomainAndCode.h"
#include "meeting/capture/MeetingSystemStreamRestart.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "platform/systemaudio/SystemAudioSource.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kTag = u"MeetingCapture";
// Activity at or above this counts as heard and ends a silence, while the higher threshold below
// marks real activity. A level of 0.01 is therefore audible but not active.
constexpr float kAudibleLevelThreshold = 0.005F;
constexpr float kActiveLevelThreshold = 0.02F;
constexpr double kFailedStartTeardownSeconds = 10.0;
constexpr QStringView kRecoveryFileName = u"system-recovery.wav";

// The start's own reasons for refusing its destinations.
class MeetingCaptureManagerError final : public Error {
public:
    MeetingCaptureManagerError(qint64 code, const QString& description)
        : Error(u"meeting_capture_destination"_s, description, description), m_code(code) {}
    QString errorDomain() const override { return u"MeetingCaptureManager"_s; }
    qint64 domainCode() const override { return m_code; }

private:
    qint64 m_code;
};

CaptureError fileCreationFailed(std::exception_ptr underlying) {
    return CaptureError(CaptureError::Kind::audioFileCreationFailed, errorUserDescription(underlying, u"unknown"_s),
                        underlying);
}

QString describe(const std::exception_ptr& error) {
    return errorUserDescription(error, u"unknown error"_s);
}

// Empty when the held exception is not a CaptureError, so comparing the result with a kind is then
// simply false.
std::optional<CaptureError::Kind> captureKind(const std::exception_ptr& error) {
    std::optional<CaptureError::Kind> kind;
    visitError(error, [&kind](const std::exception& held) {
        if (const auto* capture = dynamic_cast<const CaptureError*>(&held))
            kind = capture->kind();
    });
    return kind;
}

// The error a wrapping capture error carries, else the error itself.
std::exception_ptr unwrapped(const std::exception_ptr& error, bool alsoFileCreation) {
    std::exception_ptr inner = error;
    visitError(error, [&](const std::exception& held) {
        const auto* capture = dynamic_cast<const CaptureError*>(&held);
        if (!capture || !capture->underlyingError())
            return;
        // A file creation error is opened up just for the receipt, which records the underlying
        // domain and code. The classification leaves it wrapped and relies on its
        // notAboutPermission argument instead.
        if (capture->kind() == CaptureError::Kind::streamStartFailed ||
            (alsoFileCreation && capture->kind() == CaptureError::Kind::audioFileCreationFailed))
            inner = capture->underlyingError();
    });
    return inner;
}

// Both parts must match, because the same code number can mean something else in another error
// domain.
bool isUserDecline(const ErrorDomainAndCode& facts) {
    return facts.domain == QLatin1String(SystemAudioStreamError::kDomain) &&
           facts.code == SystemAudioStreamError::accessDenied;
}

// The log lines spell the kind in snake case, unlike the stored receipt.
QString kindWord(MeetingSystemAudioFailureKind kind) {
    return kind == MeetingSystemAudioFailureKind::permissionDenied ? u"permission_denied"_s : u"capture_failed"_s;
}

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

} // namespace

// The meters are created once and begun anew by each start, whereas the transport accumulators
// made here are replaced in runStart. Both are shared pointers because the installed callbacks
// hold them too.
MeetingCaptureService::MeetingCaptureService(Parts parts, QObject* parent)
    : m_system(parts.system), m_microphone(parts.microphone), m_content(parts.content),
      m_screenAccess(parts.screenAccess), m_permissionCache(parts.permissionCache),
      m_streamRestart(parts.streamRestart), m_files(parts.files), m_clock(parts.clock), m_timers(parts.timers),
      m_systemMeter(std::make_shared<MeetingCaptureSourceMeter>()),
      m_microphoneMeter(std::make_shared<MeetingCaptureSourceMeter>()),
      m_systemTransport(std::make_shared<MeetingTrackTransportAccumulator>()),
      m_microphoneTransport(std::make_shared<MeetingTrackTransportAccumulator>()) {
    setParent(parent);
}

MeetingCaptureService::~MeetingCaptureService() {
    // Closing the gate waits for a sample delivery in progress, so no samples reach the owner's
    // callbacks once the detaching begins.
    if (m_activeCallbackGate)
        m_activeCallbackGate->close();
    detachCaptureCallbacks();
}

QCoro::Task<> MeetingCaptureService::startCapture(const QString& bundleIdentifier, bool includeMicrophone,
                                                  MeetingAudioHostKind hostKind,
                                                  const MeetingTrackDestinations& destinations) {
    if (m_activeCaptureGeneration)
        throw CaptureError(CaptureError::Kind::alreadyCapturing);
    const QUuid generation = QUuid::createUuid();
    const auto gate = std::make_shared<MeetingCaptureCallbackGate>();
    // Claimed before the first co_await: a second start that arrives while this one waits for a
    // permission answer finds the generation set and gets alreadyCapturing.
    m_activeCaptureGeneration = generation;
    m_activeCallbackGate = gate;
    m_includeMicrophone = includeMicrophone;
    m_targetBundleIdentifier = bundleIdentifier;
    // The identifier serves as the name until the target is found among the shareable
    // applications.
    m_targetApplicationName = bundleIdentifier;
    m_destinations = destinations;

    std::exception_ptr failure;
    try {
        resetForStart(generation);
        logLine(kTag, u"Starting capture (bundle="_s + bundleIdentifier + u", mic="_s + boolText(includeMicrophone) +
                          u')');
        m_systemAudioUnavailable = false;
        m_systemAudioFailureKind.reset();
        m_audioHostKind = hostKind;
        m_microphoneUnavailable = false;
        m_error = nullptr;
        co_await runStart(generation, gate, destinations);
    } catch (...) {
        // Held back rather than left to escape, so that the rollback below runs first whatever
        // step failed.
        failure = std::current_exception();
    }
    // Does nothing after a successful start, because runStart has set m_isCapturing by then.
    rollBackFailedStart(generation, gate);
    if (failure)
        std::rethrow_exception(failure);
}

void MeetingCaptureService::resetForStart(const QUuid& generation) {
    m_systemAudioPeak = 0;
    m_microphonePeak = 0;
    m_systemSampleCount = 0;
    m_microphoneSampleCount = 0;
    // From here the meters refuse readings that carry an earlier start's generation, and their
    // peaks and counts begin at 0.
    m_systemMeter->begin(generation);
    m_microphoneMeter->begin(generation);
    m_lastSystemAudibleAt.reset();
    m_lastSystemStreamRecoveredAt.reset();
    m_lastMicrophoneAudibleAt.reset();
    m_lastSystemActiveAt.reset();
    m_lastMicrophoneActiveAt.reset();
    m_lastSystemAudibleUptime.reset();
    m_lastMicrophoneAudibleUptime.reset();
    m_lastSystemActiveUptime.reset();
    m_lastMicrophoneActiveUptime.reset();
    m_warnedSystemSilent = false;
    m_warnedMicSilent = false;
    clearShownHealth();
    m_microphoneRequestedRouteCategory.reset();
    m_microphoneEffectiveRouteCategory.reset();
    m_microphoneRouteFallback.reset();
    m_systemFailureReceipt.reset();
    m_microphoneRestartReceipts.clear();
    m_streamRestart.reset();
    cancelSystemStreamBanner();
    m_warningBeforeSystemStreamBanner.reset();
    m_lastReceiptCheckpointBucket = 0;
}

// The arguments are taken by value because the coroutine suspends several times and needs its own
// copies afterwards. Permissions and content are settled before checkDestinations, so a start
// refused for lack of any source has not touched the disk. An exception from here leaves the
// cleanup of gate and callbacks to startCapture.
QCoro::Task<> MeetingCaptureService::runStart(QUuid generation, std::shared_ptr<MeetingCaptureCallbackGate> gate,
                                              MeetingTrackDestinations destinations) {
    // Stays false both when no microphone was asked for and when permission was refused;
    // m_includeMicrophone tells the two apart later.
    bool microphoneUsable = false;
    if (m_includeMicrophone) {
        const bool granted = co_await m_microphone.requestAuthorizationIfNeeded();
        if (granted) {
            microphoneUsable = true;
        } else {
            m_microphoneUnavailable = true;
            logLine(kTag, u"⚠️ Microphone permission unavailable — system-only if possible");
        }
    }

    bool queryContent = true;
    // A remembered denial saves the content query, but preflight is asked first, since the
    // permission may have been granted after the denial was stored.
    if (m_permissionCache.state() == ScreenRecordingPermissionCache::State::denied) {
        if (m_screenAccess.preflight()) {
            logLine(kTag, u"Screen Recording cached as denied but preflight now granted — retrying SCK");
        } else {
            failSystemSide(MeetingSystemAudioFailureKind::permissionDenied);
            // No error was thrown on this path, so the receipt has neither domain nor code. Its
            // last field is the preflight answer, known to be false here.
            m_systemFailureReceipt = MeetingSystemAudioFailureReceipt{
                MeetingSystemAudioFailureReceipt::Kind::permissionDenied,
                MeetingSystemAudioFailureReceipt::Stage::cachedDenial, std::nullopt, std::nullopt, false};
            logLine(kTag, u"Screen Recording permission denied (cached, preflight=false) — skipping SCK retry kind="
                          u"permission_denied");
            queryContent = false;
        }
    }

    std::optional<SystemAudioShareableContent> content;
    if (queryContent) {
        std::exception_ptr contentFailure;
        try {
            content = co_await m_content.shareableContent();
        } catch (...) {
            contentFailure = std::current_exception();
        }
        if (content) {
            m_permissionCache.store(true, m_clock.nowSeconds());
            logLine(kTag, u"ScreenCaptureKit permission/content OK — apps="_s +
                              QString::number(content->applications.size()) + u", windows=0"_s);
        } else {
            // This query is itself subject to the permission, so notAboutPermission is false and a
            // failing preflight makes the failure count as a denial.
            const MeetingSystemAudioFailureKind kind = classifySystemAudioFailure(contentFailure, false);
            m_systemFailureReceipt = makeSystemAudioFailureReceipt(
                contentFailure, false, MeetingSystemAudioFailureReceipt::Stage::shareableContent);
            logLine(kTag, u"ScreenCaptureKit permission/content failed: "_s + describe(contentFailure) +
                              u" kind="_s + kindWord(kind));
            // Just a denial is remembered. Any other failure says nothing about the permission and
            // leaves the cache as it was.
            if (kind == MeetingSystemAudioFailureKind::permissionDenied)
                m_permissionCache.store(false, m_clock.nowSeconds());
            failSystemSide(kind);
        }
    }

    if (m_systemAudioUnavailable) {
        // Without a usable microphone there is nothing left to record. If the microphone was
        // requested, the error says that no source is available; a system-only meeting reports
        // permissionDenied.
        if (!microphoneUsable)
            throw CaptureError(m_includeMicrophone ? CaptureError::Kind::noAvailableCaptureSource
                                                   : CaptureError::Kind::permissionDenied);
        logLine(kTag, u"⚠️ Degrading to microphone-only capture");
    }

    // Points into content, which must therefore stay alive and unchanged while target is used. A
    // missing target does not end the start; the name set in startCapture remains.
    const SystemAudioApplication* target = nullptr;
    if (content) {
        const auto found = std::find_if(
            content->applications.cbegin(), content->applications.cend(),
            [this](const SystemAudioApplication& app) { return app.bundleIdentifier == m_targetBundleIdentifier; });
        if (found != content->applications.cend())
            target = &*found;
    }
    if (target) {
        // The sound server names a client by its desktop identifier only.
        m_targetApplicationName = target->bundleIdentifier;
        logLine(kTag, u"Target app: "_s + m_targetApplicationName + u" ("_s + target->bundleIdentifier + u')');
    } else {
        logLine(kTag, u"Target app not found in shareable content: "_s + m_targetBundleIdentifier);
    }

    checkDestinations(destinations);
    logLine(kTag, u"Output files — system="_s + redactedPath(destinations.systemAudioURL) + u", mic="_s +
                      (destinations.microphoneAudioURL ? redactedPath(*destinations.microphoneAudioURL) : u"none"_s));

    // One reading serves as the epoch of both tracks and as the capture's start, so times measured
    // on the two sides share the same zero.
    const double epoch = m_clock.monotonicSeconds();
    m_transportEpochUptime = epoch;
    m_captureStartUptime = epoch;
    // New objects rather than a reset of the old ones: a callback left from an earlier start still
    // holds its own accumulator and cannot add events to this capture.
    m_systemTransport = std::make_shared<MeetingTrackTransportAccumulator>();
    m_microphoneTransport = std::make_shared<MeetingTrackTransportAccumulator>();
    m_systemTransport->reset(epoch);
    m_microphoneTransport->reset(epoch);

    // Comes after the accumulators are replaced, because the callbacks copy those pointers, and
    // before either source starts, so that its first events find a receiver.
    installCallbacks(generation, gate);
    wireSystemStreamRestart(generation, gate);

    if (!m_systemAudioUnavailable) {
        // The failure is kept in a variable because co_await is not allowed inside a catch
        // handler, and the cleanup below has to wait for stop().
        std::exception_ptr startFailure;
        try {
            co_await m_system.start(destinations.systemAudioURL);
        } catch (...) {
            startFailure = std::current_exception();
        }
        if (startFailure) {
            logLine(kTag, u"⚠️ System capture failed to start: "_s + describe(startFailure));
            // The teardown's answer does not matter here, only that it ends.
            co_await withTimeoutOrNone(m_timers, kFailedStartTeardownSeconds, m_system.stop());
            // A partial file left here would make checkDestinations refuse the next start with the
            // same path. The result is ignored, since the failure may have come before the file
            // existed.
            const QByteArray systemPath = QFile::encodeName(destinations.systemAudioURL);
            m_files.unlink(systemPath.constData());
            m_system.discardRecoveryFile();
            // With no microphone to fall back on, the caller gets the original error rather than a
            // general one.
            if (!microphoneUsable)
                std::rethrow_exception(startFailure);
            const std::optional<CaptureError::Kind> kind = captureKind(startFailure);
            // A file that cannot be created or a missing display is no sign of a refused
            // permission, so these count as a capture failure even when preflight is false.
            const bool notAboutPermission = kind == CaptureError::Kind::audioFileCreationFailed ||
                                            kind == CaptureError::Kind::noDisplayAvailable;
            const MeetingSystemAudioFailureKind failureKind =
                classifySystemAudioFailure(startFailure, notAboutPermission);
            m_systemFailureReceipt = makeSystemAudioFailureReceipt(startFailure, notAboutPermission,
                                                                   MeetingSystemAudioFailureReceipt::Stage::streamStart);
            logLine(kTag, u"System capture start failure kind="_s + kindWord(failureKind));
            if (failureKind == MeetingSystemAudioFailureKind::permissionDenied)
                m_permissionCache.store(false, m_clock.nowSeconds());
            failSystemSide(failureKind);
            logLine(kTag, u"⚠️ Degrading to microphone-only capture");
        }
    }

    if (microphoneUsable && destinations.microphoneAudioURL) {
        std::exception_ptr microphoneFailure;
        std::optional<MicrophoneStartResult> started;
        try {
            const qint64 microphoneGeneration = m_microphone.nextStartGeneration();
            // Asked again because the first answer is old by now: the content query and the system
            // start have both been awaited in between.
            if (!m_microphone.isAuthorized())
                throw CaptureError(CaptureError::Kind::microphonePermissionDenied);
            started = co_await m_microphone.start(*destinations.microphoneAudioURL, microphoneGeneration);
        } catch (...) {
            microphoneFailure = std::current_exception();
        }
        if (started) {
            m_microphoneRequestedRouteCategory = started->requestedCategory;
            m_microphoneEffectiveRouteCategory = started->effectiveCategory;
            m_microphoneRouteFallback = started->routeFallback;
            // The fallback is passed on as a one-time text. It does not become the published
            // health warning here, and the track counts as started.
            if (started->routeFallback && onCaptureWarning)
                onCaptureWarning(message(MeetingCaptureHealthWarning::selectedMicrophoneUnavailable));
            logLine(kTag, u"✅ Microphone track started");
        } else {
            m_microphoneUnavailable = true;
            logLine(kTag, u"⚠️ Microphone failed to start: "_s + describe(microphoneFailure));
            // The system side may already have failed, in which case the capture would have no
            // track at all. Otherwise the failed microphone just leaves a system-only capture.
            if (m_systemAudioUnavailable)
                throw CaptureError(CaptureError::Kind::noAvailableCaptureSource);
            logLine(kTag, u"⚠️ Continuing with system audio only");
        }
    }

    // Set before the signal so that listeners who ask isCapturing() see true. It also marks the
    // start as successful for rollBackFailedStart and lets through the queued steps that require a
    // running capture.
    m_isCapturing = true;
    Q_EMIT isCapturingChanged(true);
    startDurationTimer();
    startSilenceWarningTimer();
    logLine(kTag, u"✅ Started → "_s + QFileInfo(destinations.systemAudioURL).fileName());
}

// Sets flag and kind together, so a reader who finds system audio unavailable after a failure also
// finds the reason.
void MeetingCaptureService::failSystemSide(MeetingSystemAudioFailureKind kind) {
    m_systemAudioUnavailable = true;
    m_systemAudioFailureKind = kind;
}

// Refuses any destination that already exists and creates the folder last, so a refusal leaves no
// new folder behind. The failures are wrapped as audioFileCreationFailed with the specific reason
// underneath.
void MeetingCaptureService::checkDestinations(const MeetingTrackDestinations& destinations) {
    if (m_includeMicrophone && !destinations.microphoneAudioURL)
        throw fileCreationFailed(
            std::make_exception_ptr(MeetingCaptureManagerError(-10, u"Missing microphone track destination"_s)));
    const QString folder = folderOf(destinations.systemAudioURL);
    // The recovery file sits beside the system track and is checked as well, although the caller
    // never names it. With a microphone track three paths are tested, without one two.
    QList<QString> paths{destinations.systemAudioURL, folder + u'/' + kRecoveryFileName.toString()};
    if (destinations.microphoneAudioURL)
        paths.append(*destinations.microphoneAudioURL);
    for (const QString& path : paths) {
        struct stat info {};
        // A link counts as a file, wherever it points: nothing is written through it.
        if (m_files.lstat(QFile::encodeName(path).constData(), &info) == 0)
            throw fileCreationFailed(std::make_exception_ptr(
                MeetingCaptureManagerError(-11, u"Refusing to overwrite "_s + QFileInfo(path).fileName())));
    }
    // A nonzero result is the error number, which the PosixError carries together with the folder.
    if (const int failed = createFolderWithParents(m_files, folder); failed != 0)
        throw fileCreationFailed(std::make_exception_ptr(PosixError(failed, u"mkdir", folder)));
}

// Connects both sources to this start. Each callback holds what it needs by value, because sources
// may call from their own threads and a queued step may run after a stop or a newer start.
void MeetingCaptureService::installCallbacks(const QUuid& generation,
                                             const std::shared_ptr<MeetingCaptureCallbackGate>& gate) {
    const QPointer<MeetingCaptureService> self(this);
    const Clock* clock = &m_clock;

    // A level reading: coalesced on the capture queue, published on the GUI thread.
    const auto levelCallback = [self, gate, generation, clock](std::shared_ptr<MeetingCaptureSourceMeter> meter,
                                                               bool system) {
        return [self, gate, generation, clock, meter, system](float level) {
            // Asks for liveness and not activity, because the activity flag's lock is held during
            // a whole sample delivery and would stall the meter.
            if (!gate->isLive())
                return;
            const auto publication = meter->offer(generation, level, clock->monotonicSeconds());
            if (!publication || !self)
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, gate, generation, publication, system] {
                    // Checked again because the call was queued: the gate may have closed, or
                    // another start may have taken over, before the GUI thread got here.
                    if (!self || !gate->isLive() || !self->isCurrent(generation))
                        return;
                    // Each published level is also an occasion to move peaks and sample counts
                    // from the meters into the service's own totals.
                    self->absorbMeterTotals();
                    if (system) {
                        self->publishSystemLevel(publication->level);
                        self->noteSystemActivity(publication->activity);
                    } else {
                        self->publishMicrophoneLevel(publication->level);
                        self->noteMicrophoneActivity(publication->activity);
                    }
                },
                Qt::QueuedConnection);
        };
    };
    // The owner's callback is copied at this point, so assigning another one during the capture
    // does not change where samples go.
    const auto sampleCallback = [gate](std::shared_ptr<MeetingCaptureSourceMeter> meter, SampleCallback owner) {
        return [gate, meter, owner](const std::vector<float>& samples) {
            // The owner runs under the gate's lock, which lets close() wait for it. It must stay
            // brief and must not close the gate from here, or it would wait for itself.
            gate->whileActive([&] {
                if (owner)
                    owner(samples);
                meter->addSamples(qint64(samples.size()));
            });
        };
    };
    // A GUI-thread step that runs only while this start is still the current one.
    const auto onGuiThread = [self, gate, generation](bool needsActive, bool needsCapturing, auto step) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, gate, generation, needsActive, needsCapturing, step] {
                if (!self || !self->isCurrent(generation))
                    return;
                // Both flags start true and close() clears liveness first, so a step that needs
                // just liveness is answered without waiting for a sample delivery.
                if (needsActive ? !gate->isActive() : !gate->isLive())
                    return;
                if (needsCapturing && !self->m_isCapturing)
                    return;
                step(*self);
            },
            Qt::QueuedConnection);
    };

    m_system.onAudioLevel = levelCallback(m_systemMeter, true);
    m_system.onSessionStarted = [gate](const MediaTime&) {
        if (gate->isActive())
            logLine(kTag, u"System audio session delivered its first frame");
    };
    m_system.onRawSamples = sampleCallback(m_systemMeter, onSystemAudioSamples);
    // Recording goes straight to the accumulator on the calling thread, without the gate, so
    // events keep counting until the callback is detached.
    m_system.onTransportEvent = [transport = m_systemTransport](const MeetingAudioTransportEvent& event) {
        transport->record(event);
    };
    // Needs an open gate and a running capture, so a stream that ends after the gate has closed is
    // not taken for an interruption.
    m_system.onStreamStopped = [onGuiThread](std::exception_ptr error) {
        onGuiThread(true, true, [error](MeetingCaptureService& manager) {
            logLine(kTag, u"⚠️ System capture stream died: "_s + describe(error));
            manager.handleSystemStreamDeath(error);
        });
    };
    // Does not require m_isCapturing, so silence padded while the start is still finishing is
    // counted too.
    m_system.onSilencePadded = [onGuiThread](double seconds) {
        onGuiThread(false, false,
                    [seconds](MeetingCaptureService& manager) { manager.m_streamRestart.noteSilencePadded(seconds); });
    };
    m_system.onTimelineRejected = [onGuiThread](const QString& reason) {
        onGuiThread(true, true,
                    [reason](MeetingCaptureService& manager) { manager.m_streamRestart.timelineRejected(reason); });
    };

    m_microphone.onAudioLevel = levelCallback(m_microphoneMeter, false);
    m_microphone.onSamples = sampleCallback(m_microphoneMeter, onMicAudioSamples);
    m_microphone.onTransportEvent = [transport = m_microphoneTransport](const MeetingAudioTransportEvent& event) {
        transport->record(event);
    };
    m_microphone.onRouteRecovery = [onGuiThread](const MeetingMicrophoneRestartReceipt& receipt, double uptime) {
        onGuiThread(false, false, [receipt, uptime](MeetingCaptureService& manager) {
            manager.handleMicrophoneRouteRecovery(receipt, uptime);
        });
    };
}

// Clears what the sources and the restart could still call on this object, and cancels the pending
// banner. Of the owner's callbacks just the receipt checkpoint is emptied; the others keep their
// targets. Close the gate first where one is open, so that no sample delivery is still running.
void MeetingCaptureService::detachCaptureCallbacks() {
    m_system.onAudioLevel = {};
    m_system.onSessionStarted = {};
    m_system.onRawSamples = {};
    m_system.onTransportEvent = {};
    m_system.onStreamStopped = {};
    m_system.onSilencePadded = {};
    m_system.onTimelineRejected = {};
    m_streamRestart.onRestarting = {};
    m_streamRestart.onRecovered = {};
    m_streamRestart.onGaveUp = {};
    cancelSystemStreamBanner();
    m_microphone.onAudioLevel = {};
    m_microphone.onSamples = {};
    m_microphone.onTransportEvent = {};
    m_microphone.onRouteRecovery = {};
    onCaptureReceiptCheckpoint = {};
}

void MeetingCaptureService::rollBackFailedStart(const QUuid& generation,
                                                const std::shared_ptr<MeetingCaptureCallbackGate>& gate) {
    // A running capture must be left alone, and so must state that belongs to another generation
    // because something else took over while this start was waiting.
    if (m_isCapturing || !isCurrent(generation))
        return;
    if (gate)
        gate->close();
    // Frees the claim, without which each later start would throw alreadyCapturing.
    m_activeCaptureGeneration.reset();
    m_activeCallbackGate.reset();
    detachCaptureCallbacks();
}

// A decline by the user decides first, whatever preflight or the caller says. Otherwise a failure
// counts as a denial just when preflight is false and the caller has not ruled permission out. For
// example, a failed content query with preflight true gives captureFailed, and with preflight
// false permissionDenied.
MeetingSystemAudioFailureKind MeetingCaptureService::classifySystemAudioFailure(const std::exception_ptr& error,
                                                                                bool notAboutPermission) const {
    const ErrorDomainAndCode facts = errorDomainAndCode(unwrapped(error, false));
    const bool preflight = m_screenAccess.preflight();
    if (isUserDecline(facts))
        return MeetingSystemAudioFailureKind::permissionDenied;
    return notAboutPermission || preflight ? MeetingSystemAudioFailureKind::captureFailed
                                           : MeetingSystemAudioFailureKind::permissionDenied;
}

// Sorts more finely than classifySystemAudioFailure, and the two can differ in wording for one
// error: a missing display with preflight false is captureFailed there and other here. A stream
// error that is no decline becomes sckError when preflight is true.
MeetingSystemAudioFailureReceipt
MeetingCaptureService::makeSystemAudioFailureReceipt(const std::exception_ptr& error, bool notAboutPermission,
                                                     MeetingSystemAudioFailureReceipt::Stage stage) const {
    using Kind = MeetingSystemAudioFailureReceipt::Kind;
    const ErrorDomainAndCode facts = errorDomainAndCode(unwrapped(error, true));
    const bool preflight = m_screenAccess.preflight();
    const bool streamDomain = facts.domain == QLatin1String(SystemAudioStreamError::kDomain);
    Kind kind = Kind::other;
    if (isUserDecline(facts))
        kind = Kind::userDeclined;
    else if (notAboutPermission)
        kind = Kind::other;
    else if (!preflight)
        kind = Kind::permissionDenied;
    else
        kind = streamDomain ? Kind::sckError : Kind::other;
    // Preflight is stored even where it did not decide the kind, so the receipt shows the
    // permission as it stood at the failure.
    return {kind, stage, errorDomainCategory(facts.domain), facts.code, preflight};
}

// The restart gets the first say, and when it takes the stop on, the meeting is not told of an
// interruption. Otherwise the receipt is written before the callback, so the owner can already
// rely on it while handling the error.
void MeetingCaptureService::handleSystemStreamDeath(const std::exception_ptr& error) {
    if (m_streamRestart.handleStreamStop(error))
        return;
    m_systemFailureReceipt =
        makeSystemAudioFailureReceipt(error, false, MeetingSystemAudioFailureReceipt::Stage::streamStopped);
    if (onCaptureInterrupted)
        onCaptureInterrupted(error);
}

// Draining empties the meters, so repeated calls count nothing twice: drains of 480 and then 960
// samples add up to 1440. Peaks are combined by maximum, since each drain covers just the time
// since the last one.
void MeetingCaptureService::absorbMeterTotals() {
    const MeetingCaptureSourceMeter::Totals system = m_systemMeter->drain();
    const MeetingCaptureSourceMeter::Totals microphone = m_microphoneMeter->drain();
    m_systemAudioPeak = std::max(m_systemAudioPeak, system.peak);
    m_microphonePeak = std::max(m_microphonePeak, microphone.peak);
    m_systemSampleCount += system.sampleCount;
    m_microphoneSampleCount += microphone.sampleCount;
}

// Takes the activity, not the shown level, so a short burst between two publications still counts
// as sound. Wall-clock and monotonic times are noted together. An activity of 0.01 updates the
// audible pair, while 0.03 updates the active pair as well.
void MeetingCaptureService::noteSystemActivity(float activity) {
    const double date = m_clock.nowSeconds();
    const double uptime = m_clock.monotonicSeconds();
    if (activity >= kAudibleLevelThreshold) {
        m_lastSystemAudibleAt = date;
        m_lastSystemAudibleUptime = uptime;
        // Heard again, so a later silence is reported again, even when
        // another warning has replaced the silence warning meanwhile.
        m_warnedSystemSilent = false;
        // Sound disproves just the silence warning of this side. An interruption or a microphone
        // warning stays until its own cause is gone.
        if (m_healthWarning == MeetingCaptureHealthWarning::systemAudioSilent)
            setHealthWarning(std::nullopt);
    }
    if (activity >= kActiveLevelThreshold) {
        m_lastSystemActiveAt = date;
        m_lastSystemActiveUptime = uptime;
    }
}

// The microphone's counterpart of noteSystemActivity, with the same thresholds; a change to one
// usually belongs in the other, or the two sides would be judged differently.
void MeetingCaptureService::noteMicrophoneActivity(float activity) {
    const double date = m_clock.nowSeconds();
    const double uptime = m_clock.monotonicSeconds();
    if (activity >= kAudibleLevelThreshold) {
        m_lastMicrophoneAudibleAt = date;
        m_lastMicrophoneAudibleUptime = uptime;
        // Reset apart from the published warning, so the next silence is reported even if another
        // warning is showing now.
        m_warnedMicSilent = false;
        if (m_healthWarning == MeetingCaptureHealthWarning::microphoneSilent)
            setHealthWarning(std::nullopt);
    }
    if (activity >= kActiveLevelThreshold) {
        m_lastMicrophoneActiveAt = date;
        m_lastMicrophoneActiveUptime = uptime;
    }
}

void MeetingCaptureService::setHealthWarning(std::optional<MeetingCaptureHealthWarning> warning) {
    // Repeating the same warning notifies nobody, so callers may set it without first comparing.
    if (m_healthWarning == warning)
        return;
    // Stored before anyone is told, so a listener that reads healthWarning() from the signal or
    // the callback gets the new value.
    m_healthWarning = warning;
    Q_EMIT healthWarningChanged();
    if (onCaptureHealthWarningChanged)
        onCaptureHealthWarningChanged(warning);
}

void MeetingCaptureService::publishSystemLevel(float level) {
    m_systemAudioLevel = level;
    Q_EMIT systemAudioLevelChanged(level);
}

void MeetingCaptureService::publishMicrophoneLevel(float level) {
    m_microphoneLevel = level;
    Q_EMIT microphoneLevelChanged(level);
}

// Used by a new start instead of setHealthWarning: windows are told through the signal, but
// onCaptureHealthWarningChanged is not called.
void MeetingCaptureService::clearShownHealth() {
    if (m_healthWarning) {
        m_healthWarning.reset();
        Q_EMIT healthWarningChanged();
    }
    // Remembered before the flags are cleared, so that one signal covers both sides and is sent
    // just when something changed.
    const bool anyLost = m_systemAudioLost || m_microphoneLost;
    m_systemAudioLost = false;
    m_microphoneLost = false;
    if (anyLost)
        Q_EMIT lostSidesChanged();
}

// Marks one side as lost or back and leaves the published warning alone, so both sides can be lost
// at once while a single warning shows.
void MeetingCaptureService::setSideLost(bool system, bool lost) {
    bool& flag = system ? m_systemAudioLost : m_microphoneLost;
    if (flag == lost)
        return;
    flag = lost;
    // A lost side sends no more readings, so its last level would stay on display; 0 is published
    // in its place. When the side returns, the level stays at 0 until the next publication.
    if (lost) {
        if (system)
            publishSystemLevel(0);
        else
            publishMicrophoneLevel(0);
    }
    Q_EMIT lostSidesChanged();
}
