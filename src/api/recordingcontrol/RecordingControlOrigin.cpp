/*
 * Gives each request origin its log text, with local_api for a value outside the enum.
 */
#include "api/recordingcontrol/RecordingControlOrigin.h"

using namespace Qt::Literals::StringLiterals;

QString rawText(RecordingControlOrigin origin) {
    switch (origin) {
    case RecordingControlOrigin::localAPI:
        return u"local_api"_s;
    case RecordingControlOrigin::shortcuts:
        return u"shortcuts"_s;
    }
    return u"local_api"_s;
}
