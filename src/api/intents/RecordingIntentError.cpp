/*
 * Passes the sentence on twice: as it is, and behind a prefix.
 */
#include "api/intents/RecordingIntentError.h"

using namespace Qt::Literals::StringLiterals;

RecordingIntentError::RecordingIntentError(QString message)
    : Error(u"recording_intent_failed"_s, message, u"desktop action failed: "_s + message) {}
