#include "voicetyping/VoiceTypingInputRoute.h"

using namespace Qt::Literals::StringLiterals;

QString voiceTypingInputRouteRawText(VoiceTypingInputRoute route) {
    switch (route) {
    case VoiceTypingInputRoute::automatic:
        return u"automatic"_s;
    case VoiceTypingInputRoute::builtIn:
        return u"builtIn"_s;
    case VoiceTypingInputRoute::bluetooth:
        return u"bluetooth"_s;
    case VoiceTypingInputRoute::usb:
        return u"usb"_s;
    case VoiceTypingInputRoute::external:
        return u"external"_s;
    }
    Q_UNREACHABLE();
    return {};
}
