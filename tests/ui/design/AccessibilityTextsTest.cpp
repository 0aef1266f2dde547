/*
 * Checks the English wording of spoken accessibility texts and of translation failure messages.
 * Plain texts go through expectEnglishFor, which rejects blank text and identifier keys that come
 * back unchanged. Plural texts are rendered at several counts, so both the number and its word
 * form are checked. Failure kinds are compared with their full sentences, so a wording change must
 * be made here too.
 */
#include "ui/design/AccessibilityTexts.h"

#include "state/TranslationFailureText.h"
#include "state/VirevidStateRecords.h"
#include "support/PrintTo.h"
#include "ui/design/LocalizedTextExpectations.h"


#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

} // namespace

// A user must never hear a bare key: every snake_case key carries English.
TEST(AccessibilityTexts, everyKeyHasAnEnglishText) {
    const LocalizedText texts[] = {
        kTimestampPositionText,
        kPlaybackPositionText,
        kPlaybackProgressText,
        kNoteNounText,
        kNoteDurationText,
        kPlayFromHereText,
        kSearchNoMatchText,
        kSearchOneResultText,
        kSearchResultsText,
        kRecordingStartedAnnouncement,
        kRecordingStoppedAnnouncement,
        kTranscriptionFinishedAnnouncement,
        kTranscriptionFailedAnnouncement,
        kNoSpeechAnnouncement,
        kImportFinishedAnnouncement,
        kTranslationReadyAnnouncement,
        kModelDownloadProgressAnnouncement,
        kModelDownloadFailedAnnouncement,
        kModelInstalledAnnouncement,
        kSpeakersIdentifiedAnnouncement,
        kSpeakerIdentificationFailedText,
        kBackToCurrentText,
    };
    for (const LocalizedText& text : texts)
        expectEnglishFor({text});

    // Plural texts need a count before they yield a string, so they can't join the array above and
    // get their own checks.
    for (const LocalizedPluralText& text : {kSpokenHoursText, kSpokenMinutesText, kSpokenSecondsText}) {
        SCOPED_TRACE(text.key);
        // 0 and 2 take the plural form and 1 the singular, so both English forms are rendered.
        for (qint64 count : {0, 1, 2}) {
            const QString english = text.text(count);
            // The trailing space makes the number a whole word: for count 1, "1 ..." passes but
            // "10 ..." would not.
            EXPECT_TRUE(english.startsWith(QString::number(count) + u' ')) << english.toStdString();
            EXPECT_FALSE(english.contains(QString::fromUtf8(text.key)));
        }
    }
}

// The counted announcements speak the count in its own form, one file or many.
TEST(AccessibilityTexts, countedAnnouncementsAgreeWithTheirCount) {
    struct Case {
        QString spoken;
        QString expected;
    };
    // The progress text is filled in two steps: text(3) picks the plural form and inserts the
    // total, then arg(2) fills the remaining placeholder with the number done. The noun therefore
    // follows the total, not the progress: "2 of 3 files", but "1 of 1 file".
    const Case cases[] = {
        {kImportStartedAnnouncement.text(1), u"Importing 1 file"_s},
        {kImportStartedAnnouncement.text(2), u"Importing 2 files"_s},
        {kImportStartedAnnouncement.text(0), u"Importing 0 files"_s},
        {kImportProgressAnnouncement.text(1).arg(1), u"1 of 1 file imported"_s},
        {kImportProgressAnnouncement.text(3).arg(2), u"2 of 3 files imported"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.spoken, c.expected);
}

TEST(AccessibilityTexts, everyTranslationFailureHasItsOwnEnglishText) {
    struct Case {
        TranslationFailureKind kind;
        QString expected;
    };
    const Case cases[] = {
        {TranslationFailureKind::sourceLanguageDetection,
         u"The source language couldn\u2019t be detected. Try a longer passage."_s},
        {TranslationFailureKind::assetNotInstalled,
         u"The translation package for this language pair isn\u2019t installed. Install it with your package "
         u"manager, then translate again."_s},
        {TranslationFailureKind::unsupportedPair, u"Apertium doesn\u2019t translate this language pair."_s},
        {TranslationFailureKind::timedOut, u"Translation took too long. Your previous translation is unchanged."_s},
        {TranslationFailureKind::framework,
         u"Translation couldn\u2019t be completed. Your previous translation is unchanged."_s},
    };
    for (const Case& c : cases) {
        // The enum's number labels a failing row, because the loop shares one expectation.
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(translationFailureKindMessage(c.kind), c.expected);
    }
}
