#include "state/localapi/LocalApiLanguageRoutes.h"

#include "api/LocalApiRoutes.h"
#include "api/protocol/APIErrorPayload.h"
#include "api/protocol/ModelRecords.h"
#include "core/LocalizedText.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "state/VirevidState.h"
#include "state/languages/LanguagesState.h"
#include "state/localapi/LocalApiRouteSupport.h"
#include "state/localapi/LocalApiStateContext.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "text/TranscriptionLanguage.h"

#include <QCoro/QCoroTask>

#include <algorithm>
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
    const QString& code = params->code;
    const std::optional<TranscriptionLanguage> language = transcriptionLanguageFromCode(code);
    if (!language)
        refuse(APIErrorCode::badRequest, u"Unknown language code: "_s + code + u". See: murmurscribe language list"_s);

    VirevidState* state = &liveState(context.state);
    const std::vector<TranscriptionLanguage> offered = state->languages().availableLanguages();
    const ASRBackend backend = activeBackend(*state);
    if (std::find(offered.begin(), offered.end(), *language) == offered.end())
        refuse(APIErrorCode::badRequest, code + u" is not supported by the current model ("_s +
                                             asrBackendRawText(backend) + u"). See: murmurscribe language list"_s);
    if (backend == ASRBackend::appleSpeechTranscriber) {
        QCoro::Task<AppleSpeechCapabilitySnapshot> probe =
            state->systemSpeech().probeAppleSpeechCapability(*language);
        const AppleSpeechCapabilitySnapshot capability = co_await std::move(probe);
        state = &liveState(context.state);
        if (!capability.resolvedLocaleIdentifier)
            refuse(APIErrorCode::badRequest, u"Apple Speech does not support "_s + code + u" on this computer"_s);
        if (!capability.isReady())
            refuse(APIErrorCode::modelNotInstalled,
                   u"The Apple Speech resource for "_s + code +
                       u" is not installed — install its model package with your system's package manager (for "
                       u"English: sudo apt install pocketsphinx-en-us)"_s);
    }
    state->languages().selectLanguage(*language);
    if (state->languages().selectedLanguage() != *language)
        refuse(APIErrorCode::notReady,
               u"The language selection was rejected because the active model changed or its runtime support "
               u"changed"_s);
    co_return APIOKResult{true}.toJson();
}

} // namespace

void registerLanguageRoutes(LocalApiRoutes& routes, const LocalApiStateContext& context) {
    routes.add(APIMethod::languageList, [context](const LocalApiRequest&) { return languageList(context); });
    routes.add(APIMethod::languageSelect,
               [context](const LocalApiRequest& request) { return languageSelect(context, request); });
}
