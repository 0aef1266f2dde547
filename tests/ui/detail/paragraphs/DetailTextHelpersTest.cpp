/*
 * Covers three free functions behind the detail page: one tidies progress phrases, one decides
 * what a scroll wheel event does to following the playback, and one tells whether the remote side
 * lacks usable sentence timings. Each takes plain values and returns its answer, so the tests are
 * tables of inputs and results. The small builders in the middle serve only the last of them.
 */
#include "ui/detail/DetailTextHelpers.h"

#include "meeting/store/MeetingTranscript.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <limits>

using namespace Qt::Literals::StringLiterals;

TEST(DetailTextHelpers, collapseEllipsisRunsCleansProgressPhrases) {
    struct Case {
        QString input;
        QString expected;
    };
    // A single ellipsis character goes, but plain dots and Chinese full stops go only in runs of
    // two or more, which keeps "1.5" and a closing stop. Nothing takes their place, so
    // "Wait...now" becomes "Waitnow". Blanks are collapsed after that: "Loading … models" would
    // otherwise keep two. The ideographic space U+3000 counts as a blank too.
    const Case cases[] = {
        {u"Identifying speakers…"_s, u"Identifying speakers"_s},
        {u"Identifying speakers……"_s, u"Identifying speakers"_s},
        {u"Loading … models"_s, u"Loading models"_s},
        {u"Version 1.5 ready."_s, u"Version 1.5 ready."_s},
        {u"Wait...now"_s, u"Waitnow"_s},
        {u"Wait..now"_s, u"Waitnow"_s},
        {u"识别说话人。。"_s, u"识别说话人"_s},
        {u"完成。"_s, u"完成。"_s},
        {u"  two\t\tspaces \n left  "_s, u"two spaces left"_s},
        {u"wide\u3000\u3000gap"_s, u"wide gap"_s},
        {u"…"_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(collapseEllipsisRuns(c.input), c.expected);
    }
}

TEST(DetailTextHelpers, aHandScrollOverTheTranscriptPausesFollow) {
    TranscriptScrollPageState playing;
    playing.isPlaying = true;
    playing.transcriptScrollFrame = QRectF(0, 100, 400, 300);
    // The frame spans 0 to 400 across and 100 to 400 down, so this point lies in it, while (50,
    // 50) in the table lies above it.
    const QPointF inside(50, 200);

    // The outcome holds two optional changes: whether the arrow back to the current place points
    // up, then whether follow is paused. An empty member means that nothing changes there.
    struct Case {
        const char* name;
        TranscriptScrollPageState page;
        TranscriptScrollWheelEvent event;
        TranscriptScrollWheelOutcome expected;
    };
    TranscriptScrollPageState paused = playing;
    // `isPlaying` stays true here: a paused run and a stopped one are separate states, and either
    // keeps the wheel from pausing follow.
    paused.isAudioPaused = true;
    TranscriptScrollPageState stopped = playing;
    stopped.isPlaying = false;
    TranscriptScrollPageState following = playing;
    following.followPaused = true;
    following.backToCurrentPointsUp = true;
    // Built from the state in which follow is already paused, so only the arrow is left to change.
    // Without a speaker result the same event changes nothing.
    TranscriptScrollPageState speakerView = following;
    speakerView.showSpeakerView = true;
    speakerView.hasSpeakerResult = true;
    TranscriptScrollPageState speakerViewWithoutResult = speakerView;
    speakerViewWithoutResult.hasSpeakerResult = false;
    TranscriptScrollPageState pointingUp = playing;
    pointingUp.backToCurrentPointsUp = true;

    // The sign of the delta gives the direction, negative being down, and its size must exceed
    // 0.5: 0.6 counts, 0.5 and -0.5 do not. The arrow is reported only when it really turns, so
    // scrolling up with the arrow already down gives an empty first member.
    const Case cases[] = {
        {"scroll down over the transcript", playing, {-3, inside}, {true, true}},
        {"scroll up keeps the arrow down", playing, {3, inside}, {std::nullopt, true}},
        {"scroll up turns the arrow down", pointingUp, {3, inside}, {false, true}},
        {"just above the threshold", playing, {0.6, inside}, {std::nullopt, true}},
        {"exactly the threshold", playing, {0.5, inside}, {}},
        {"exactly the threshold downwards", playing, {-0.5, inside}, {}},
        {"outside the transcript", playing, {-3, QPointF(50, 50)}, {}},
        {"no window content", playing, {-3, std::nullopt}, {}},
        {"audio paused", paused, {-3, inside}, {}},
        {"not playing", stopped, {-3, inside}, {}},
        {"follow already paused", following, {3, inside}, {}},
        {"speaker view re-points the arrow", speakerView, {3, inside}, {false, std::nullopt}},
        {"speaker view without a result", speakerViewWithoutResult, {3, inside}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(handleTranscriptScrollWheel(c.page, c.event), c.expected);
    }
}

namespace {

// An absent sentence list and an empty one are different inputs, hence the optional parameter.
TranscriptSegment helperSegment(SpeakerLabel speaker, const QString& text, double start, double end,
                                std::optional<QList<MeetingTimedSentence>> sentences) {
    return TranscriptSegment{QUuid::createUuid(), std::move(speaker), start, end, text, std::move(sentences)};
}

// The default text and times match `kFittingSentences`. A case that changes just the sentences
// therefore tests one departure from a fitting segment.
TranscriptSegment remoteWithSentences(const QList<MeetingTimedSentence>& sentences,
                                      const QString& text = u"Hello there. How are you?"_s, double start = 10,
                                      double end = 14) {
    return helperSegment(SpeakerLabel::remote(), text, start, end, sentences);
}

const QList<MeetingTimedSentence> kFittingSentences{{u"Hello there."_s, 10.0, 11.5}, {u"How are you?"_s, 11.5, 14.0}};

} // namespace

TEST(DetailTextHelpers, remoteSegmentsLackSentenceTimingsOnlyWhenNoRemoteSegmentHasThem) {
    // Comparisons with this value are false, so a check written as "reject if too early" would let
    // it through. The table makes sure it is refused.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const TranscriptSegment bare =
        helperSegment(SpeakerLabel::remote(u"Anna"_s), u"Good morning"_s, 0, 3, std::nullopt);
    struct Case {
        const char* name;
        QList<TranscriptSegment> segments;
        bool expected;
    };
    // True needs at least one remote segment with speech and no remote segment with usable
    // sentences; one usable segment among bare ones is enough for false. The sentences must add up
    // to the segment's text, apart from blanks and Unicode composition, but not apart from case.
    // Times may stick out a little: 9.96 passes for a start of 10, 9.94 does not. A segment from 5
    // to 4 is taken as 5 to 5, so a sentence end of 5.04 fits. A negative start is refused even at
    // -0.01.
    const Case cases[] = {
        {"no segments", {}, false},
        {"only the local side", {helperSegment(SpeakerLabel::me(), u"Hi all"_s, 0, 2, std::nullopt)}, false},
        {"remote silence only",
         {helperSegment(SpeakerLabel::remote(), u" (silence) "_s, 0, 2, std::nullopt),
          helperSegment(SpeakerLabel::remote(), u"..."_s, 2, 3, std::nullopt)},
         false},
        {"remote without sentence lists", {bare, bare}, true},
        {"remote with an empty sentence list", {remoteWithSentences({})}, true},
        {"one usable remote segment among bare ones", {bare, remoteWithSentences(kFittingSentences), bare}, false},
        {"whitespace differs", {remoteWithSentences({{u" Hello  there."_s, 10, 11}, {u"How are\nyou? "_s, 11, 14}})},
         false},
        {"canonically equivalent text",
         {remoteWithSentences({{u"Cafe\u0301 open"_s, 1, 2}}, u"Café open"_s, 1, 2)}, false},
        {"text differs", {remoteWithSentences({{u"Hello there."_s, 10, 11.5}})}, true},
        {"case differs", {remoteWithSentences({{u"hello there. how are you?"_s, 10, 14}})}, true},
        {"sentence starts 0.06 s early", {remoteWithSentences({{u"Hello there."_s, 9.94, 11.5},
                                                                {u"How are you?"_s, 11.5, 14}})}, true},
        {"sentence starts 0.04 s early", {remoteWithSentences({{u"Hello there."_s, 9.96, 11.5},
                                                                {u"How are you?"_s, 11.5, 14}})}, false},
        {"sentence ends 0.06 s late", {remoteWithSentences({{u"Hello there."_s, 10, 11.5},
                                                             {u"How are you?"_s, 11.5, 14.06}})}, true},
        {"segment end before its start counts as its start",
         {remoteWithSentences({{u"Hi"_s, 5, 5.04}}, u"Hi"_s, 5, 4)}, false},
        {"sentence ends before it starts", {remoteWithSentences({{u"Hi"_s, 2, 1}}, u"Hi"_s, 0, 3)}, true},
        {"negative sentence start", {remoteWithSentences({{u"Hi"_s, -0.01, 1}}, u"Hi"_s, 0, 3)}, true},
        {"sentence time not a number", {remoteWithSentences({{u"Hi"_s, nan, 1}}, u"Hi"_s, 0, 3)}, true},
        {"local sentences do not count",
         {helperSegment(SpeakerLabel::me(), u"Hi"_s, 0, 3, QList<MeetingTimedSentence>{{u"Hi"_s, 0, 1}}), bare},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(remoteSegmentsLackSentenceTimings(c.segments), c.expected);
    }
}
