// The live stream of a key-held dictation to the system speech analyser:
// its start (with the status bypass and its budget), the finalized text
// typed into the target as it grows, and the teardown when the capture ends
// or is abandoned. GUI thread only.
#include "state/voicetyping/VoiceTypingState.h"

#include "state/VirevidState.h"

#include "audio/StreamingSamplesRecorder.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/WithTimeout.h"
#include "platform/os/OsFeatures.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechLiveTranscriptionUpdate.h"
#include "recognition/applespeech/AppleSpeechReservationEviction.h"
#include "recognition/applespeech/AppleSpeechSettings.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "recognition/catalog/ASRBackend.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "state/LiveSessionRecords.h"
#include "state/VirevidStateServices.h"
#include "state/VirevidStateSettings.h"
#include "state/languages/LanguagesState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "text/TranscriptTextRules.h"
#include "voicetyping/VoiceTypingControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "voicetyping/VoiceTypingStreamingTextInserter.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <span>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kLiveStreamTag = u"Apple Speech";
// The inventory facts of a bypass decision wait no longer than this.
constexpr double kLiveInventoryTimeLimitSeconds = 0.8;
// A start on a status bypass must have its analyser within this budget,
// counted from the snapshot's arrival; the analyser itself gets at least
// the least wait however long the inventory took.
constexpr double kLiveBypassStartBudgetSeconds = 0.8;
constexpr double kLiveBypassLeastStartWaitSeconds = 0.1;
// Typing begins only once the trigger key has been held this long, so that
// a press too short to keep leaves nothing typed in the target.
constexpr double kLiveTypingDelaySeconds = 1.0;

const QString kLiveUnavailableLine = u"Fn live stream unavailable; using final-only fallback"_s;

// The budget as the log lines and events carry it ("0.8").
QString liveBypassBudgetText() {
    return QString::number(kLiveBypassStartBudgetSeconds, 'f', 1);
}

// Runs on the service, which may outlive the state; nothing here touches it.
QCoro::Task<AppleSpeechInventoryFacts> gatherLiveInventoryFacts(std::shared_ptr<AppleSpeechCapabilityService> service,
                                                               bool analyzerAvailable, QString locale) {
    AppleSpeechInventoryFacts facts;
    if (!analyzerAvailable || !service)
        co_return facts;
    QCoro::Task<AppleSpeechCapabilityService::ReservedAndInstalled> listing =
        service->reservedAndInstalledLocaleIdentifiers();
    const AppleSpeechCapabilityService::ReservedAndInstalled lists = co_await std::move(listing);
    facts.systemInstalled = lists.installed.contains(locale);
    facts.reserved = lists.reserved.contains(locale);
    facts.reservedCount = static_cast<int>(lists.reserved.size());
    facts.capacity = service->maximumReservedLocales();
    co_return facts;
}

// The analyser's start on the engine, which outlives the state: after a
// time-out it runs on by itself until the engine discards it.
QCoro::Task<AppleSpeechTranscriberEngine::SampleHandler>
startLiveAnalyzer(std::shared_ptr<AppleSpeechTranscriberEngine> engine, QString locale, QUuid generation,
                  AppleSpeechTranscriberEngine::UpdateCallback onUpdate) {
    if (!engine)
        throw AppleSpeechTranscriptionError::unavailable();
    QCoro::Task<AppleSpeechTranscriberEngine::SampleHandler> starting =
        engine->startLiveSession(std::move(locale), generation, std::move(onUpdate));
    co_return co_await std::move(starting);
}

// Cancels the live session of a start that came too late, or marks it to be
// discarded when it starts; nobody awaits it.
QCoro::Task<> cancelLateLiveSession(std::shared_ptr<AppleSpeechTranscriberEngine> engine, QUuid generation) {
    try {
        QCoro::Task<> cancelling = engine->cancelGeneration(generation);
        co_await std::move(cancelling);
    } catch (...) {
        logLine(u"VirevidState: Cancelling the late live analyser session failed: "_s +
                errorLogValue(std::current_exception()));
    }
}

// Each update is handled completely before the engine reads the next one;
// an update that arrives after the state is gone is dropped.
QCoro::Task<> deliverAppleSpeechLiveUpdate(QPointer<VirevidState> state, QUuid sessionID,
                                           AppleSpeechLiveTranscriptionUpdate update) {
    if (!state)
        co_return;
    // The engine's collector awaits this: an error escaping here would end
    // the live session, which the final transcript still needs.
    try {
        QCoro::Task<void> handling = state->voiceTyping().handleAppleSpeechLiveUpdate(sessionID, std::move(update));
        co_await std::move(handling);
    } catch (...) {
        logLine(u"VirevidState: Handling a live analyser update failed: "_s + errorLogValue(std::current_exception()));
    }
}

} // namespace

bool VoiceTypingState::isStartingAppleSpeechLiveStream(const QUuid& sessionID) const {
    return fnSessionID == sessionID && appleSpeechLiveInserterBySession.contains(sessionID);
}

QCoro::Task<void> VoiceTypingState::clearStreamingSamples() {
    // The recording start that awaits this goes on either way.
    try {
        QCoro::Task<> clearing = m_services.streamingRecorder.setOnStreamingSamples({});
        co_await std::move(clearing);
    } catch (...) {
        logLine(u"VirevidState: Removing the live audio sink failed: "_s + errorLogValue(std::current_exception()));
    }
}

QCoro::Task<void> VoiceTypingState::fallBackToFinalOnly(QUuid sessionID) {
    const bool current = fnSessionID == sessionID;
    appleSpeechLiveInserterBySession.remove(sessionID);
    // A session that ended while its start waited has had its capture torn
    // down; the recorder may by now feed a newer session's stream.
    if (current) {
        QCoro::Task<void> clearing = clearStreamingSamples();
        co_await std::move(clearing);
    }
}

QCoro::Task<bool> VoiceTypingState::decideAppleSpeechLiveStatusBypass(AppleSpeechCapabilitySnapshot snapshot) {
    QPointer<VirevidState> self(&m_state);
    SystemSpeechState& speech = m_state.systemSpeech();
    const QString locale = snapshot.resolvedLocaleIdentifier.value_or(QString());
    const QSet<QString> everInstalled = speech.appleSpeechEverInstalledLocales();
    const bool wasEverInstalled = everInstalled.contains(locale);

    bool bypass = false;
    if (wasEverInstalled) {
        bypass = snapshot.wasLocaleEverInstalled(everInstalled, false);
    } else {
        QCoro::Task<AppleSpeechInventoryFacts> gathering = gatherLiveInventoryFacts(
            speech.appleSpeechCapabilityService, m_services.osFeatures.systemSpeechAnalyzerAvailable(), locale);
        auto bounded = withTimeoutOrNone(m_services.timers, kLiveInventoryTimeLimitSeconds, std::move(gathering));
        const std::optional<AppleSpeechInventoryFacts> facts = co_await std::move(bounded);
        if (!self)
            co_return false;
        if (facts)
            bypass = snapshot.wasLocaleEverInstalled(everInstalled, facts->systemInstalled);
    }
    if (bypass) {
        m_state.systemSpeech().appleSpeechAssetHistory.recordBypass(
            u"locale=%1 status=%2 ever_installed=%3 bypass=live_attempt trigger=fn_live"_s.arg(
                locale, appleSpeechAssetStateShortName(snapshot.assetState),
                wasEverInstalled ? u"true"_s : u"false"_s) +
                m_state.systemSpeech().appleSpeechDebugOverrideLogField(),
            m_services.clock.nowSeconds());
    }
    co_return bypass;
}

QCoro::Task<void> VoiceTypingState::startAppleSpeechLiveVoiceTyping(std::optional<QUuid> sessionID) {
    QPointer<VirevidState> self(&m_state);
    const bool backendActive = asrBackendFromRaw(VirevidStateSettings::activeASRBackend.read(m_services.settings)) ==
                               ASRBackend::appleSpeechTranscriber;
    if (!sessionID || appleSpeechLiveVoiceTypingState || !appleSpeechLiveInserterBySession.contains(*sessionID) ||
        !backendActive) {
        if (appleSpeechLiveVoiceTypingState && (!sessionID || appleSpeechLiveVoiceTypingState->sessionID != *sessionID)) {
            logLine(kLiveStreamTag,
                    u"Fn live stream skipped reason=stale_live_state owner="_s +
                        appleSpeechLiveVoiceTypingState->sessionID.toString(QUuid::WithoutBraces).toUpper().left(8) +
                        u"; using final-only paste"_s);
        }
        QCoro::Task<void> clearing = clearStreamingSamples();
        co_await std::move(clearing);
        co_return;
    }
    const QUuid session = *sessionID;

    const TranscriptionLanguage language = m_state.languages().selectedLanguage();
    const bool systemTraditional = m_services.transcriptTextRules.isSystemLanguageTraditionalChinese();
    QCoro::Task<AppleSpeechCapabilitySnapshot> probing = m_state.systemSpeech().probeAppleSpeechCapability(language);
    const AppleSpeechCapabilitySnapshot snapshot = co_await std::move(probing);
    if (!self)
        co_return;
    const double t0 = m_services.clock.nowSeconds();
    if (!isStartingAppleSpeechLiveStream(session)) {
        QCoro::Task<void> abandoning = fallBackToFinalOnly(session);
        co_await std::move(abandoning);
        co_return;
    }

    const bool ready = snapshot.isReady();
    bool bypass = false;
    if (!ready && snapshot.resolvedLocaleIdentifier) {
        QCoro::Task<bool> deciding = decideAppleSpeechLiveStatusBypass(snapshot);
        bypass = co_await std::move(deciding);
        if (!self)
            co_return;
    }
    if ((!ready && !bypass) || !snapshot.resolvedLocaleIdentifier || !isStartingAppleSpeechLiveStream(session)) {
        const bool current = isStartingAppleSpeechLiveStream(session);
        QCoro::Task<void> falling = fallBackToFinalOnly(session);
        co_await std::move(falling);
        if (current)
            logLine(kLiveStreamTag, kLiveUnavailableLine);
        co_return;
    }
    const QString locale = *snapshot.resolvedLocaleIdentifier;
    const QString debugSuffix = m_state.systemSpeech().appleSpeechDebugOverrideLogField();

    const std::shared_ptr<AppleSpeechTranscriberEngine> engine = m_state.systemSpeech().appleSpeechEngine;
    AppleSpeechTranscriberEngine::UpdateCallback onUpdate = [self, session](AppleSpeechLiveTranscriptionUpdate update) {
        return deliverAppleSpeechLiveUpdate(self, session, std::move(update));
    };
    QCoro::Task<AppleSpeechTranscriberEngine::SampleHandler> starting =
        startLiveAnalyzer(engine, locale, session, std::move(onUpdate));
    std::optional<AppleSpeechTranscriberEngine::SampleHandler> handler;
    std::exception_ptr failure;
    try {
        if (bypass) {
            const double t1 = m_services.clock.nowSeconds();
            // To whole milliseconds, the timers' unit: the difference of two
            // clock readings would otherwise round up past the budget.
            const double wait = std::round(std::max(kLiveBypassStartBudgetSeconds - (t1 - t0),
                                                    kLiveBypassLeastStartWaitSeconds) *
                                           1000.0) /
                                1000.0;
            auto bounded = withTimeoutOrNone(m_services.timers, wait, std::move(starting));
            handler = co_await std::move(bounded);
        } else {
            handler = co_await std::move(starting);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    if (failure) {
        const bool current = isStartingAppleSpeechLiveStream(session);
        QCoro::Task<void> falling = fallBackToFinalOnly(session);
        co_await std::move(falling);
        if (!self || !current)
            co_return;
        if (bypass) {
            m_state.systemSpeech().appleSpeechAssetHistory.recordBypass(
                u"locale="_s + locale + u" bypass=failed analyzer_error="_s + appleSpeechSystemErrorCode(failure).text() +
                    u" trigger=fn_live"_s + debugSuffix,
                m_services.clock.nowSeconds());
        }
        logLine(kLiveStreamTag, kLiveUnavailableLine + u": "_s +
                                    errorUserDescription(failure, AppleSpeechTranscriptionError::describe(failure)));
        co_return;
    }

    if (!handler) {
        // The start is not cancelled by the time-out: the engine ends its
        // session by generation, now or when it starts late.
        if (engine)
            cancelLateLiveSession(engine, session);
        const bool current = isStartingAppleSpeechLiveStream(session);
        QCoro::Task<void> falling = fallBackToFinalOnly(session);
        co_await std::move(falling);
        if (!self || !current)
            co_return;
        m_state.systemSpeech().appleSpeechAssetHistory.recordBypass(
            u"locale="_s + locale + u" bypass=failed analyzer_error=timeout_"_s + liveBypassBudgetText() +
                u"s trigger=fn_live"_s + debugSuffix,
            m_services.clock.nowSeconds());
        logLine(kLiveStreamTag, u"Fn live start on status bypass exceeded "_s + liveBypassBudgetText() +
                                    u"s; using final-only fallback"_s);
        co_return;
    }

    // The session ended, or another took the stream, while the analyser
    // started: its session must not stay behind as a record that blocks the
    // next dictation's stream.
    if (!isStartingAppleSpeechLiveStream(session) || appleSpeechLiveVoiceTypingState) {
        if (engine)
            cancelLateLiveSession(engine, session);
        QCoro::Task<void> abandoning = fallBackToFinalOnly(session);
        co_await std::move(abandoning);
        co_return;
    }

    auto live = std::make_shared<AppleSpeechLiveVoiceTypingState>();
    live->sessionID = session;
    live->inserter = appleSpeechLiveInserterBySession.value(session);
    live->language = language;
    live->isSystemTraditionalChinese = systemTraditional;
    live->resolvedLocale = locale;
    live->startedOnStatusBypass = bypass;
    live->statusAtStart = snapshot.assetState;
    appleSpeechLiveVoiceTypingState = live;
    voiceTypingLivePreviewSinkInstalled = false;

    // The recorder hands out its blocks as vectors on its live-sample queue;
    // the analyser's handler takes any span and never blocks.
    StreamingSamplesRecorder::StreamingSamplesCallback feed =
        [samples = std::move(*handler)](const std::vector<float>& block) {
            samples(std::span<const float>(block.data(), block.size()));
        };
    try {
        QCoro::Task<> installing = m_services.streamingRecorder.setOnStreamingSamples(std::move(feed));
        co_await std::move(installing);
    } catch (...) {
        logLine(u"VirevidState: Installing the live analyser sink failed: "_s +
                errorLogValue(std::current_exception()));
    }
    if (!self)
        co_return;
    m_services.voiceTypingDiagnostics.recordStage(session, VoiceTypingStage::liveStreamStarted, u"started"_s,
                                                  std::nullopt, std::nullopt);
    if (bypass)
        m_state.systemSpeech().reserveAppleSpeechLocaleAfterBypass(locale);
    logLine(kLiveStreamTag, bypass ? u"Fn live analyzer started (status bypass)"_s : u"Fn live analyzer started"_s);
}

QCoro::Task<void> VoiceTypingState::handleAppleSpeechLiveUpdate(QUuid sessionID,
                                                                AppleSpeechLiveTranscriptionUpdate update) {
    const std::shared_ptr<AppleSpeechLiveVoiceTypingState> record = appleSpeechLiveVoiceTypingState;
    if (!record || record->sessionID != sessionID || fnSessionID != sessionID)
        co_return;
    if (update.kind == AppleSpeechLiveTranscriptionUpdate::Kind::finalizedSegment)
        co_return;

    VoiceTypingDiagnostics* diagnostics = &m_services.voiceTypingDiagnostics;
    AppleSpeechLiveVoiceTypingState working = *record;
    if (!update.volatileText.isEmpty() && working.claim(LiveVoiceTypingStage::firstPartialReady))
        diagnostics->recordStage(sessionID, VoiceTypingStage::firstPartialReady, u"started"_s, std::nullopt,
                                 std::nullopt);
    if (!update.finalized.isEmpty() && working.claim(LiveVoiceTypingStage::firstConfirmedReady))
        diagnostics->recordStage(sessionID, VoiceTypingStage::firstConfirmedReady, u"started"_s, std::nullopt,
                                 std::nullopt);
    // Only the finalized text is typed: the volatile text may still change,
    // and taking typed characters back in another application is costly.
    const QString liveText = m_services.transcriptTextRules
                                 .convertChineseScript(update.finalized, QString(), working.language,
                                                       working.isSystemTraditionalChinese)
                                 .text.trimmed();

    const bool heldLongEnough =
        fnKeyPressTime && m_services.clock.nowSeconds() - *fnKeyPressTime >= kLiveTypingDelaySeconds;
    if (heldLongEnough && !liveText.isEmpty() && working.inserter && liveText != working.inserter->displayedText()) {
        QPointer<VirevidState> self(&m_state);
        const bool firstInputPending = !working.firstTextInsertedRecorded;
        auto firstInputRan = std::make_shared<bool>(false);
        std::function<void()> onTyped = [firstInputPending, firstInputRan, diagnostics, sessionID] {
            if (!firstInputPending)
                return;
            *firstInputRan = true;
            diagnostics->recordStage(sessionID, VoiceTypingStage::firstTextInserted, u"started"_s, std::nullopt,
                                     std::nullopt);
            logLine(u"[VoiceTypingLive] First Apple Speech input event issued"_s);
        };
        const std::shared_ptr<VoiceTypingStreamingTextInserter> inserter = working.inserter;
        QCoro::Task<bool> typing = inserter->update(liveText, std::move(onTyped));
        const bool typed = co_await std::move(typing);
        if (!self)
            co_return;
        if (typed && *firstInputRan)
            working.firstTextInsertedRecorded = true;
    }

    // A teardown or the finalisation that ran while the text was typed has
    // ended the record; it stays ended.
    if (!appleSpeechLiveVoiceTypingState || appleSpeechLiveVoiceTypingState->sessionID != sessionID)
        co_return;
    static_cast<LiveVoiceTypingStageFlags&>(*appleSpeechLiveVoiceTypingState) = working;
}

QCoro::Task<void> VoiceTypingState::cancelVoiceTypingCapture(QUuid sessionID) {
    QPointer<VirevidState> self(&m_state);
    stopVoiceTypingLivePreview(sessionID, u"cancelled"_s);
    // Called on stops, failures and interruptions, which go on either way.
    try {
        QCoro::Task<> detaching = m_services.streamingRecorder.detachStreamingSamples();
        co_await std::move(detaching);
    } catch (...) {
        logLine(u"VirevidState: Removing the live audio sink failed: "_s + errorLogValue(std::current_exception()));
    }
    if (!self)
        co_return;
    voiceTypingLivePreviewSinkInstalled = false;

    if (qwen3ASR17BLiveVoiceTypingState && qwen3ASR17BLiveVoiceTypingState->sessionID == sessionID) {
        // Without a context the session has no engine left to end it; its
        // record going releases it.
        if (const std::shared_ptr<Qwen3ASR17BContext> context = m_state.qwen3ASR17BContext;
            context && qwen3ASR17BLiveVoiceTypingState->liveSession)
            context->cancelLiveSession(qwen3ASR17BLiveVoiceTypingState->liveSession);
        qwen3ASR17BLiveVoiceTypingState.reset();
        qwen3ASR17BLiveInserterBySession.remove(sessionID);
    }

    if (appleSpeechLiveVoiceTypingState && appleSpeechLiveVoiceTypingState->sessionID == sessionID) {
        // Only this dictation's own live session goes: a note's run that took
        // the engine meanwhile keeps it.
        if (const std::shared_ptr<AppleSpeechTranscriberEngine> engine = m_state.systemSpeech().appleSpeechEngine) {
            try {
                QCoro::Task<> cancelling = engine->cancelGeneration(sessionID);
                co_await std::move(cancelling);
            } catch (...) {
                logLine(u"VirevidState: Cancelling the live analyser session failed: "_s +
                        errorLogValue(std::current_exception()));
            }
            if (!self)
                co_return;
        }
        if (appleSpeechLiveVoiceTypingState && appleSpeechLiveVoiceTypingState->sessionID == sessionID)
            appleSpeechLiveVoiceTypingState.reset();
        appleSpeechLiveInserterBySession.remove(sessionID);
    }
}
