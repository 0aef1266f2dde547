/*
 * Gives the routes one way to fail and one way to reach the state: refuse throws the error
 * payload, and liveState calls it for a null pointer, so the reference it returns holds until the
 * caller next waits.
 */
#include "state/localapi/LocalApiRouteSupport.h"

#include "api/protocol/APIErrorPayload.h"
#include "platform/os/OsFeatures.h"
#include "recognition/applespeech/AppleSpeechSettings.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"

using namespace Qt::Literals::StringLiterals;

void LocalApiRouteSupport::refuse(APIErrorCode code, const QString& message) {
    throw APIErrorPayload(code, message);
}

VirevidState& LocalApiRouteSupport::liveState(const QPointer<VirevidState>& state) {
    if (!state)
        refuse(APIErrorCode::internal, u"App state unavailable"_s);
    return *state;
}

ASRBackend LocalApiRouteSupport::activeBackend(const VirevidState& state) {
    return asrBackendFromRaw(state.activeBackend()).value_or(ASRBackend::parakeet);
}

bool LocalApiRouteSupport::isAppleSpeechOffered(VirevidState& state) {
    // The system is asked for its analyser only when the preview setting is on.
    return isAppleSpeechTranscriberPreviewEnabled(state.services().settings) &&
           state.services().osFeatures.systemSpeechAnalyzerAvailable();
}
