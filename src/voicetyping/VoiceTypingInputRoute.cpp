/*
 * Converts the input route to and from its stored text and derives it from the selected
 * microphone. The parser has no table of its own: it tries a list of routes against the texts of
 * the writing switch, so both directions use the same spelling. A new route has to be added to the
 * switch and to that list.
 */
#include "voicetyping/VoiceTypingInputRoute.h"

#include "audio/devices/AudioInputDevice.h"
#include "core/RawText.h"

using namespace Qt::Literals::StringLiterals;

QString voiceTypingInputRouteRawText(VoiceTypingInputRoute route) {
    switch (route) {
    case VoiceTypingInputRoute::automatic:
        return u"automatic"_s;
    case VoiceTypingInputRoute::builtIn:
        return u"built_in"_s;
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

std::optional<VoiceTypingInputRoute> voiceTypingInputRouteFromRaw(QStringView raw) {
    using R = VoiceTypingInputRoute;
    return valueFromRawText<R>({R::automatic, R::builtIn, R::bluetooth, R::usb, R::external}, raw,
                               voiceTypingInputRouteRawText);
}

VoiceTypingInputRoute voiceTypingInputRouteOf(const AudioInputDevice& selected) {
    if (selected.id == AudioInputDevice::kAutomaticId)
        return VoiceTypingInputRoute::automatic;
    const QString name = selected.name.toLower();
    // The order of the checks decides for names that match twice: "USB Bluetooth Adapter" becomes
    // bluetooth, not usb.
    if (name.contains(u"airpods"_s) || name.contains(u"bluetooth"_s))
        return VoiceTypingInputRoute::bluetooth;
    if (name.contains(u"built-in"_s) || name.contains(u"built in"_s))
        return VoiceTypingInputRoute::builtIn;
    if (name.contains(u"usb"_s))
        return VoiceTypingInputRoute::usb;
    return VoiceTypingInputRoute::external;
}
