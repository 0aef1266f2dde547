// Small rules on transcript text that voice typing, import and the library
// ask the app-wide state: the kind of input route and the status
// placeholders. GUI thread only.
#include "state/VirevidState.h"

#include "audio/MicrophoneSelection.h"
#include "text/StatusPlaceholderTexts.h"
#include "library/status/StatusTexts.h"

using namespace Qt::Literals::StringLiterals;

VoiceTypingInputRoute VirevidState::voiceTypingInputRoute() const {
    const AudioInputDevice device = m_services.microphones.selectedInputDevice();
    if (device.id == AudioInputDevice::kAutomaticId)
        return VoiceTypingInputRoute::automatic;
    const QString name = device.name.toLower();
    if (name.contains(u"airpods"_s) || name.contains(u"bluetooth"_s))
        return VoiceTypingInputRoute::bluetooth;
    if (name.contains(u"built-in"_s) || name.contains(u"built in"_s))
        return VoiceTypingInputRoute::builtIn;
    if (name.contains(u"usb"_s))
        return VoiceTypingInputRoute::usb;
    return VoiceTypingInputRoute::external;
}

bool VirevidState::isStatusPlaceholderText(const QString& text) {
    return text == StatusTexts::kDownloadingFromCloud.text() || transcribingPlaceholderTexts().contains(text) ||
           loadingModelPlaceholderTexts().contains(text) || processingAudioPlaceholderTexts().contains(text) ||
           extractingAudioPlaceholderTexts().contains(text) || text == u"Loading model...";
}
