#include "meeting/store/MeetingTranscriptStorage.h"

std::optional<MeetingEchoSuppressionReceipt>
MeetingTranscriptStorage::recoverInterruptedSession(MeetingTranscript&, const QString&, const QUuid&,
                                                    MeetingEchoSuppression*, bool) {
    return std::nullopt;
}
