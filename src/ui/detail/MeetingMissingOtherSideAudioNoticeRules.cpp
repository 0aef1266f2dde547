#include "ui/detail/MeetingMissingOtherSideAudioNoticeRules.h"

using namespace Qt::Literals::StringLiterals;

MeetingMissingOtherSideAudioNoticeForm meetingMissingOtherSideAudioNoticeForm(MeetingMissingOtherSideAudio status,
                                                                              bool needsRestart) {
    if (status != MeetingMissingOtherSideAudio::permission)
        return MeetingMissingOtherSideAudioNoticeForm::markerOnly;
    return needsRestart ? MeetingMissingOtherSideAudioNoticeForm::restartOffer
                        : MeetingMissingOtherSideAudioNoticeForm::settingsLink;
}

QString spokenSettingsLinkLabel(QStringView hint) {
    QString spoken = hint.toString();
    spoken.replace(u" \u203a "_s, u", "_s);
    spoken.replace(u"\u203a"_s, u", "_s);
    return spoken;
}

namespace MeetingMissingOtherSideAudioNoticeColors {

namespace {
// The warning orange the kit draws with, in each appearance.
AdaptiveColor noticeWarningOrange() {
    return colorToken(ColorToken::warningOrange);
}
} // namespace

// On a light background the kit's orange is too pale for a small glyph, so
// the light icon is a darker orange at full opacity.
AdaptiveColor icon() {
    return adaptiveColor(srgb255(178, 92, 0), noticeWarningOrange().dark);
}

AdaptiveColor capsuleFill() {
    const AdaptiveColor orange = noticeWarningOrange();
    return adaptiveColor(withOpacity(orange.light, 0.12), withOpacity(orange.dark, 0.18));
}

AdaptiveColor capsuleOutline() {
    return withOpacity(noticeWarningOrange(), 0.35);
}

} // namespace MeetingMissingOtherSideAudioNoticeColors
