// The route decision of a note's transcription and the system speech
// analyser's file run. GUI thread only.
#include "app/state/VirevidState.h"

#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"

#include <QCoro/QCoroTask>

QCoro::Task<bool> VirevidState::decideASRRoute() {
    co_return true;
}

QCoro::Task<std::optional<AppleSpeechCapabilitySnapshot>> VirevidState::reprobeAppleSpeechAtStop() {
    co_return std::nullopt;
}

QCoro::Task<bool> VirevidState::appleSpeechReadinessDecision(std::optional<AppleSpeechCapabilitySnapshot>, QString, bool) {
    co_return false;
}

QCoro::Task<void> VirevidState::transcribeFileWithAppleSpeech(QUrl) {
    co_return;
}

void VirevidState::markAppleSpeechStatusBypassSucceeded(const QString&, const QString&) {}

QCoro::Task<void> VirevidState::releaseParkedParakeetFallbackContext(QString) {
    co_return;
}
