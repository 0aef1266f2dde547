#pragma once

#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "text/TranscriptionLanguage.h"

#include <QCoro/QCoroFwd>

#include <memory>

class AppleSpeechCapabilityService;

// The system speech locale of a language made ready for a meeting: the
// capability answer for it (a locale that does not resolve, or whose model
// is missing, is an answer that is not ready), and a ready locale reserved
// as the analyser's. Throws AppleSpeechCapabilityError, reservationLimit when
// the reservations are full and none can be given up. GUI thread.
QCoro::Task<AppleSpeechCapabilitySnapshot> prepareMeetingSpeechSnapshot(
    std::shared_ptr<AppleSpeechCapabilityService> service, TranscriptionLanguage language);
