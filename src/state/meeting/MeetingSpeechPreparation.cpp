#include "state/meeting/MeetingSpeechPreparation.h"

#include "recognition/applespeech/AppleSpeechCapabilityService.h"

#include <QCoro/QCoroTask>

namespace meeting_speech_preparation {

// An installation holds the reservation gate for its whole download; the
// locale is then used unreserved rather than hold up the meeting.
constexpr double kReservationGateWaitSeconds = 1.0;

} // namespace meeting_speech_preparation

QCoro::Task<AppleSpeechCapabilitySnapshot> prepareMeetingSpeechSnapshot(
    std::shared_ptr<AppleSpeechCapabilityService> service, TranscriptionLanguage language) {
    QCoro::Task<AppleSpeechCapabilitySnapshot> probing = service->probeCapability(language);
    AppleSpeechCapabilitySnapshot snapshot = co_await std::move(probing);
    if (snapshot.isReady() && snapshot.resolvedLocaleIdentifier) {
        QCoro::Task<AppleSpeechReservationResult> reserving = service->reserveLocale(
            *snapshot.resolvedLocaleIdentifier, meeting_speech_preparation::kReservationGateWaitSeconds);
        co_await std::move(reserving);
    }
    co_return snapshot;
}
