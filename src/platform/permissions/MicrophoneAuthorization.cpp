/*
 * Gives each authorization status the fixed word that log lines show.
 */
#include "platform/permissions/MicrophoneAuthorization.h"

using namespace Qt::Literals::StringLiterals;

QString rawText(MicrophoneAuthorizationStatus status) {
    switch (status) {
    case MicrophoneAuthorizationStatus::notDetermined:
        return u"notDetermined"_s;
    case MicrophoneAuthorizationStatus::restricted:
        return u"restricted"_s;
    case MicrophoneAuthorizationStatus::denied:
        return u"denied"_s;
    case MicrophoneAuthorizationStatus::authorized:
        return u"authorized"_s;
    }
    // Reached only by a value that matches no enumerator; it then reads as undecided.
    return u"notDetermined"_s;
}
