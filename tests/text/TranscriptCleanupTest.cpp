/*
 * Pins three text functions with tables of literal inputs: tidying a transcript, deciding whether
 * a transcript is usable, and telling whether text lacks letters. Each test passes its rows one by
 * one to a single function and compares the results, so rows share no state and can be added
 * freely. The microphone notice appears in two tables: cleaning must remove it, and the usability
 * check must refuse it.
 */
#include "text/TranscriptCleanup.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(TranscriptCleanup, cleaningRemovesTheNoticeAndTidies) {
    struct Case {
        QString text;
        QString expected;
    };
    // Removing the notice leaves the text around it, which is then tidied: "Before. No audio
    // detected - please check your microphone, after" loses the notice and the blank before the
    // comma, giving "Before., after". Four line feeds shrink to two, while no-break spaces before
    // a comma stay.
    const Case cases[] = {
        {u"Hello , world  again"_s, u"Hello, world again"_s},
        {u"No audio detected, please check your microphone"_s, u""_s},
        {u"NO AUDIO DETECTED \u2014 check microphone"_s, u""_s},
        {u"no  audio\ndetected\u2013check   your microphone."_s, u"."_s},
        {u"Before. No audio detected - please check your microphone, after"_s, u"Before., after"_s},
        // A word boundary must close the notice.
        {u"no audio detected check microphones"_s, u"no audio detected check microphones"_s},
        {u"a\n\n\n\nb"_s, u"a\n\nb"_s},
        {u"a \t\n\t b"_s, u"a\nb"_s},
        {u"a\u00a0\u00a0,b"_s, u"a\u00a0\u00a0,b"_s},
        {u"  \n spaced \n\n"_s, u"spaced"_s},
        {u""_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(cleanTranscriptionText(c.text), c.expected);
    }
}

TEST(TranscriptCleanup, onlyARealTranscriptIsUsable) {
    struct Case {
        QString text;
        bool usable;
    };
    // A status text is refused despite surrounding whitespace, but extra words make it a
    // transcript, as in "No speech detected today". The "Error:" prefix is case-sensitive. Digits
    // alone are usable; punctuation or an emoji alone is not.
    const Case cases[] = {
        {u"42"_s, true},
        {u"  We met at ten.  "_s, true},
        {u"\u4f60\u597d"_s, true},
        {u"\u0661"_s, true},
        {u""_s, false},
        {u" \n\t"_s, false},
        {u"\u2026"_s, false},
        {u"?!"_s, false},
        {u"\U0001F44D"_s, false},
        {u"No audio detected, please check your microphone"_s, false},
        {u"No speech detected"_s, false},
        {u"  No speech detected\n"_s, false},
        {u"Transcribing..."_s, false},
        {u"Modell wird geladen..."_s, false},
        {u"Transcription failed; audio saved"_s, false},
        // A second cancellation must not commit the first one's notice as the transcript.
        {u"Transcription cancelled. Your audio was kept."_s, false},
        {u"Transcription cancelled. Your audio was kept.\n"_s, false},
        {u"Error: model not loaded"_s, false},
        {u"Failed to transcribe"_s, false},
        {u"error: lower case is a transcript"_s, true},
        {u"No speech detected today"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(isUsableTranscriptionText(c.text), c.usable);
    }
}

// Digits do not count as letters here, so "[00:12] 42 ♪" is without letters although "42" is a
// usable transcript. The bold A takes two UTF-16 units, so testing single units would miss it.
TEST(TranscriptCleanup, findsTextWithoutLetters) {
    const struct {
        QString text;
        bool withoutLetters;
    } cases[] = {
        {u""_s, true},
        {u" \n\t "_s, true},
        {u"..."_s, true},
        {u"[00:12] 42 ♪"_s, true},
        {u" (hm) "_s, false},
        {u"é"_s, false},
        {u"漢字"_s, false},
        // A letter outside the Basic Multilingual Plane (mathematical bold A).
        {QString::fromUcs4(U"\U0001D400"), false},
        // An emoji is no letter.
        {QString::fromUcs4(U"\U0001F600"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(isTextWithoutLetters(c.text), c.withoutLetters);
    }
}
