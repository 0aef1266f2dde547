// What a meeting note's missing-audio notice shows for each cause, what the
// screen reader says for its settings link, its texts and its colours.
#include "ui/detail/MeetingMissingOtherSideAudioNoticeRules.h"

#include "support/PrintTo.h"
#include "ui/design/LocalizedTextExpectations.h"
#include "ui/detail/MeetingMissingOtherSideAudioNoticeTexts.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// Checks the rules behind the notice as plain functions and constants, with no window. The cause
// and the restart flag together choose the notice's form, the settings hint is turned into a
// spoken label, and the texts and colours are compared with fixed values or with the shared
// warning token. The tests share no state, so they can run in any order.
TEST(MeetingMissingOtherSideAudioNoticeRules, onlyThePermissionCauseOffersMoreThanTheMarker) {
    using Form = MeetingMissingOtherSideAudioNoticeForm;
    struct Case {
        MeetingMissingOtherSideAudio status;
        bool needsRestart;
        Form expected;
    };
    const Case cases[] = {
        {MeetingMissingOtherSideAudio::permission, false, Form::settingsLink},
        {MeetingMissingOtherSideAudio::permission, true, Form::restartOffer},
        {MeetingMissingOtherSideAudio::unavailable, false, Form::markerOnly},
        {MeetingMissingOtherSideAudio::unavailable, true, Form::markerOnly},
        {MeetingMissingOtherSideAudio::neverAudible, false, Form::markerOnly},
        {MeetingMissingOtherSideAudio::neverAudible, true, Form::markerOnly},
    };
    for (const Case& c : cases) {
        // Doubling the cause leaves the lowest digit for the restart flag, so each pair in the
        // table gets its own trace number: even without a restart, odd with one.
        SCOPED_TRACE(static_cast<int>(c.status) * 2 + c.needsRestart);
        EXPECT_EQ(meetingMissingOtherSideAudioNoticeForm(c.status, c.needsRestart), c.expected);
    }
}

TEST(MeetingMissingOtherSideAudioNoticeRules, theSpokenLinkReadsAPauseForEachArrow) {
    struct Case {
        QString hint;
        QString spoken;
    };
    // An arrow with a space on both sides is replaced together with them, so "A › B" becomes "A,
    // B". Otherwise the arrow alone turns into a comma and a space, which is why "Settings
    // ›Meeting" keeps its space before the comma. The dash is left as it is.
    const Case cases[] = {
        {u"Needs system audio \u2014 fix in Settings \u203a Meeting Recording"_s,
         u"Needs system audio \u2014 fix in Settings, Meeting Recording"_s},
        {u"A \u203a B \u203a C"_s, u"A, B, C"_s},
        // Without the spaces around it an arrow still becomes a pause.
        {u"Settings\u203aMeeting"_s, u"Settings, Meeting"_s},
        {u"Settings \u203aMeeting"_s, u"Settings , Meeting"_s},
        {u"No arrow here"_s, u"No arrow here"_s},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint.toStdString());
        EXPECT_EQ(spokenSettingsLinkLabel(c.hint), c.spoken);
    }
}

TEST(MeetingMissingOtherSideAudioNoticeRules, textsHaveTheirEnglish) {
    using namespace MeetingMissingOtherSideAudioNoticeTexts;
    // This list and the comparisons below are separate, so a new text has to be added to both.
    expectEnglishFor({kMarkerTitle, kPermissionHint, kOpenSettingsHint, kNeedsRestartDetail, kRestartButton});
    EXPECT_EQ(kMarkerTitle.text(), u"No audio from other participants"_s);
    EXPECT_EQ(kPermissionHint.text(),
              u"Needs system audio \u2014 fix in Settings \u203a Meeting Recording"_s);
    EXPECT_EQ(kOpenSettingsHint.text(), u"Open Settings"_s);
    EXPECT_EQ(kNeedsRestartDetail.text(),
              u"System audio recording is on. Restart Murmurscribe to start using it."_s);
    EXPECT_EQ(kRestartButton.text(), u"Restart Murmurscribe"_s);
}

TEST(MeetingMissingOtherSideAudioNoticeRules, warningColoursPerAppearance) {
    using namespace MeetingMissingOtherSideAudioNoticeColors;
    const AdaptiveColor orange = colorToken(ColorToken::warningOrange);
    // The light icon has a fixed colour of its own, while the dark one is the token's.
    EXPECT_EQ(icon().light, QColor(178, 92, 0));
    EXPECT_EQ(icon().dark, orange.dark);
    // The factors scale the token's own alpha instead of replacing it. The tolerance is one step
    // of an 8-bit channel, which absorbs rounding in the stored colour.
    EXPECT_NEAR(capsuleFill().light.alphaF(), orange.light.alphaF() * 0.12, 1.0 / 255);
    EXPECT_NEAR(capsuleFill().dark.alphaF(), orange.dark.alphaF() * 0.18, 1.0 / 255);
    // rgb() leaves the alpha out, so the fill can match the token here although it is far more
    // transparent.
    EXPECT_EQ(capsuleFill().dark.rgb(), orange.dark.rgb());
    EXPECT_NEAR(capsuleOutline().light.alphaF(), orange.light.alphaF() * 0.35, 1.0 / 255);
    EXPECT_NEAR(capsuleOutline().dark.alphaF(), orange.dark.alphaF() * 0.35, 1.0 / 255);
}
