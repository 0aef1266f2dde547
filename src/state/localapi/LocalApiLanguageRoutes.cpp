/*
 * Answers three API methods as coroutines: the language list, a language choice and the
 * transcription of a file. Each gets its own copy of the context and reaches the state through
 * liveState, asking again after a co_await because the state may have gone during the wait.
 * Failures leave through refuse, which throws, so the code after a check can rely on what was
 * checked. A transcription first waits until the backend can work, then imports the file as a note
 * and builds its answer from that note.
 */
#include "state/localapi/LocalApiLanguageRoutes.h"

#include "api/LocalApiRoutes.h"
#include "api/protocol/APIErrorPayload.h"
#include "api/protocol/ModelRecords.h"
#include "core/Clock.h"
#include "core/FileURLBytes.h"
#include "core/LocalizedText.h"
#include "core/StoredJson.h"
#include "core/TimerSleep.h"
#include "library/receipts/AudioImportStage.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/status/FailureDetailSanitizer.h"
#include "library/record/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/import/MediaImportState.h"
#include "state/languages/LanguagesState.h"
#include "state/localapi/HistoryReporting.h"
#include "state/localapi/LocalApiRouteSupport.h"
#include "state/localapi/LocalApiStateContext.h"
#include "state/localapi/StatusRoute.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "text/TranscriptionLanguage.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace LocalApiRouteSupport;

namespace {

constexpr LocalizedText kLocalApiSystemLanguageName{
    "LocalApi", "apple_speech_system_language", "Apple Speech follows the first supported system language",
    "System language"};

QCoro::Task<QJsonObject> languageList(LocalApiStateContext context) {
    VirevidState& state = liveState(context.state);
    const TranscriptionLanguage selected = state.languages().selectedLanguage();
    // The stored text itself, as the automatic entry's name follows it.
    const bool appleSpeech = state.activeBackend() == u"appleSpeechTranscriber"_s;
    LanguagesListResult result;
    for (const TranscriptionLanguage language : state.languages().availableLanguages()) {
        // With the system speech backend active the automatic entry gets the system language
        // label; with any other backend it keeps its native name. Its code is the same in both
        // cases, so a client selects it the same way.
        const QString name = appleSpeech && language == TranscriptionLanguage::automatic
                                 ? kLocalApiSystemLanguageName.text()
                                 : transcriptionLanguageNativeName(language);
        result.items.append({transcriptionLanguageCode(language), name, language == selected});
    }
    co_return result.toJson();
}

QCoro::Task<QJsonObject> languageSelect(LocalApiStateContext context, LocalApiRequest request) {
    const std::optional<LanguageSelectParams> params = LanguageSelectParams::fromJson(request.params());
    if (!params)
        refuse(APIErrorCode::badRequest, u"Missing language code"_s);
    // A reference into params, which lives in the coroutine's frame, so it still holds after the
    // co_await below, where the refusals use it.
    const QString& code = params->code;
    const std::optional<TranscriptionLanguage> language = transcriptionLanguageFromCode(code);
    if (!language)
        refuse(APIErrorCode::badRequest, u"Unknown language code: "_s + code + u". See: murmurscribe language list"_s);

    VirevidState* state = &liveState(context.state);
    const std::vector<TranscriptionLanguage> offered = state->languages().availableLanguages();
    const ASRBackend backend = activeBackend(*state);
    // A code can be known to the program and still be missing from the active model's languages,
    // so this is a separate refusal that names the model.
    if (std::find(offered.begin(), offered.end(), *language) == offered.end())
        refuse(APIErrorCode::badRequest, code + u" is not supported by the current model ("_s +
                                             localApiModelDisplayName(*state) + u"). See: murmurscribe language list"_s);
    if (backend == ASRBackend::appleSpeechTranscriber) {
        // The probe asks about the requested language, not the selected one, so a language whose
        // model is missing is refused before the selection is touched. No resolved locale means
        // the language cannot be had here; a resolved one that is not ready means a package has to
        // be installed.
        QCoro::Task<AppleSpeechCapabilitySnapshot> probe =
            state->systemSpeech().probeAppleSpeechCapability(*language);
        const AppleSpeechCapabilitySnapshot capability = co_await std::move(probe);
        state = &liveState(context.state);
        if (!capability.resolvedLocaleIdentifier)
            refuse(APIErrorCode::badRequest, u"System speech has no model for "_s + code + u" on this computer"_s);
        if (!capability.isReady())
            refuse(APIErrorCode::modelNotInstalled,
                   u"The system speech model for "_s + code +
                       u" is not installed — install its package with your system's package manager (for "
                       u"English: sudo apt install pocketsphinx-en-us)"_s);
    }
    state->languages().selectLanguage(*language);
    // The choice is judged by reading it back. If the state holds another language after the call,
    // the client gets notReady instead of an ok that would not be true.
    if (state->languages().selectedLanguage() != *language)
        refuse(APIErrorCode::notReady,
               u"The language selection was rejected because the active model changed or its runtime support "
               u"changed"_s);
    co_return APIOKResult{true}.toJson();
}

// The engine is waited for this long before a transcription gives up.
constexpr double kEngineWaitSeconds = 60;
// With a pause of 200 ms and a limit of 60 s, a request looks at the engine about 300 times before
// it is refused.
constexpr std::chrono::milliseconds kEngineWaitPoll{200};

// Returns without sleeping when the engine is free already. The elapsed time is compared before
// each sleep, so the limit can be passed by about one pause: at 59.9 s it sleeps once more, looks
// again at about 60.1 s, and refuses only if the engine is still not ready.
QCoro::Task<void> waitForEngine(LocalApiStateContext context) {
    VirevidState* state = &liveState(context.state);
    const double start = state->services().clock.monotonicSeconds();
    while (!state->canTranscribe()) {
        if (state->services().clock.monotonicSeconds() - start > kEngineWaitSeconds)
            refuse(APIErrorCode::notReady, u"Model is not ready (still loading or another job is running)"_s);
        co_await sleepOnTimer(state->services().timers, kEngineWaitPoll);
        // The loop condition dereferences this pointer next, so it has to be fetched again after
        // the sleep.
        state = &liveState(context.state);
    }
}

// The note's transcript once its import has ended, or why there is none.
TranscribeResult transcriptionOf(const Message& note, double elapsedSeconds) {
    const QString placeholder = StatusTexts::shared().transcribing;
    const std::optional<AudioImportTransactionReceipt>& receipt = note.audioImportTransaction();
    // Four things must hold together: a status other than failed, a receipt, a final stage that
    // counts as successful, and text that is no longer the placeholder. A note without a receipt
    // therefore counts as failed even if it has text.
    const bool succeeded = resolvedTranscriptionStatus(note) != MessageTranscriptionStatus::failed && receipt &&
                           audioImportStageIsSuccessfulTerminal(receipt->stage) && note.text() != placeholder;
    if (!succeeded) {
        // The first reason that applies ends the function, because refuse throws: the placeholder
        // still standing, then the note's own failure detail, then the receipt's error, and last
        // the general failure text. The block is never left towards the result below.
        if (note.text() == placeholder)
            refuse(APIErrorCode::transcriptionFailed, u"Transcription did not complete"_s);
        if (const std::optional<QString> detail = resolvedTranscriptionFailureDetail(note))
            refuse(APIErrorCode::transcriptionFailed, *detail);
        // The receipt's description reaches the client only in its sanitized form; if nothing is
        // left of it, the general text is used.
        if (receipt && receipt->errorDescription)
            if (const std::optional<QString> detail = sanitizedFailureDetail(receipt->errorDescription->trimmed()))
                refuse(APIErrorCode::transcriptionFailed, *detail);
        refuse(APIErrorCode::transcriptionFailed, StatusTexts::shared().transcriptionFailed);
    }
    TranscribeResult result;
    result.messageId = StoredJson::uuidText(note.id());
    result.title = localApiReportedTitle(note);
    result.text = localApiReportedText(note);
    result.durationSec = note.cachedAudioDuration();
    result.elapsedSec = elapsedSeconds;
    result.route = localApiRouteInfo(note);
    return result;
}

QCoro::Task<QJsonObject> transcribe(LocalApiStateContext context, LocalApiRequest request) {
    const std::optional<TranscribeParams> params = TranscribeParams::fromJson(request.params());
    if (!params)
        refuse(APIErrorCode::badRequest, u"Missing file path"_s);
    // A relative path is this program's to resolve, not the client's.
    const QFileInfo file(QDir::current(), params->path);
    if (!file.exists())
        refuse(APIErrorCode::notFound, u"File not found: "_s + params->path);
    if (file.isDir())
        refuse(APIErrorCode::badRequest, u"Is a folder, not a file: "_s + params->path);

    VirevidState* state = &liveState(context.state);
    if (state->activeBackend() == u"appleSpeechTranscriber"_s) {
        // The system speech backend needs no engine to be free, only a
        // fresh look at what it can do.
        QCoro::Task<void> refresh = state->systemSpeech().refreshAppleSpeechCapability(true);
        co_await std::move(refresh);
    } else {
        // The wait comes before the import, so a request refused because the engine stayed busy
        // has not created a note.
        co_await waitForEngine(context);
    }
    state = &liveState(context.state);
    // Taken after the wait for the backend, so elapsedSec covers the import but not the time spent
    // queueing. After 20 s of waiting and 5 s of import it reports about 5.
    const double start = state->services().clock.monotonicSeconds();
    // Only a refusal writes it; a note abandoned on the way leaves it as is.
    AudioImportRefusal reason = AudioImportRefusal::notSaved;
    // The import gets the address of reason, a local in this coroutine's frame, so it stays valid
    // until the import has been awaited.
    QCoro::Task<std::shared_ptr<Message>> import = state->mediaImport().importAudioFile(
        fileURLFromFileSystemPath(QFile::encodeName(file.absoluteFilePath())), std::nullopt, &reason);
    const std::shared_ptr<Message> note = co_await std::move(import);
    state = &liveState(context.state);
    // The app takes no file in while a recording runs; the caller hears so,
    // as a request that collides with work in progress.
    if (!note && reason == AudioImportRefusal::recordingInProgress)
        refuse(APIErrorCode::conflict, u"A recording is in progress, so the file was not transcribed; try again when "
                                       u"the recording has stopped"_s);
    if (!note && reason == AudioImportRefusal::diskFull)
        refuse(APIErrorCode::internal, u"The disk is full, so the note for this file could not be saved; free some "
                                       u"space and try again"_s);
    // Takes the remaining cases without a note, including an abandoned one that left reason at
    // notSaved.
    if (!note)
        refuse(APIErrorCode::internal, u"Could not create the durable audio import"_s);
    co_return transcriptionOf(*note, state->services().clock.monotonicSeconds() - start).toJson();
}

} // namespace

// The handlers hold copies of the context and pass it on by value, so a request does not depend on
// the caller's object staying alive while its coroutine is suspended.
void registerLanguageRoutes(LocalApiRoutes& routes, const LocalApiStateContext& context) {
    routes.add(APIMethod::languageList, [context](const LocalApiRequest&) { return languageList(context); });
    routes.add(APIMethod::languageSelect,
               [context](const LocalApiRequest& request) { return languageSelect(context, request); });
    routes.add(APIMethod::transcribe,
               [context](const LocalApiRequest& request) { return transcribe(context, request); });
}
