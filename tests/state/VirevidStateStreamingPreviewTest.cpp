/*
 * Drives the live text preview of a streamed transcription through the state's engineRuns().
 * Segments are stored by index, rebuildPendingStreamingText folds them into a plain and a
 * timestamped pending text, and a publication copies the pending values to the state, the progress
 * ticker and the note. Publication is throttled by time and segment count, so pending and
 * published text can differ; the fake clock makes that repeatable. Starting resets the preview;
 * stopping publishes what is left, marks the completed note where that applies, and resets again.
 */
#include "StateHarness.h"
#include "state/ProgressTicker.h"
#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"
#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "state/engines/EngineRunsState.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

std::shared_ptr<Message> makePreviewNote(const QUuid& id = QUuid::createUuid()) {
    return std::make_shared<Message>(id, u"t"_s, 1.0, MessageSourceType::recorded, std::nullopt);
}

// Times are in hundredths of a second: 300 is printed as 00:00:03.000. The default segment is thus
// 3 s long, short of the 5 s that a CJK segment must exceed to open a paragraph.
struct Segment {
    QString processed;
    qint64 t0 = 0;
    qint64 t1 = 300;
};

// An open preview of a note that is listed and being transcribed.
struct Preview {
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    std::shared_ptr<Message> note = makePreviewNote();

    // The note must be listed, because a preview is written to a listed note, and it must be the
    // transcribed one for closing to mark it. The 40 is a nominal segment count, not a limit:
    // tests store higher indices.
    Preview() {
        state->setMessages({note});
        state->setCurrentTranscribingMessage(note);
        state->engineRuns().startStreamingTranscription(note->id(), 40);
    }

    void store(qint64 index, const QString& processed, qint64 t0 = 0, qint64 t1 = 300) {
        state->engineRuns().storeStreamingSegment(index, StreamingSegmentInfo{processed, processed, t0, t1});
    }

    // What the segment handler does with a new segment after its own steps.
    bool receive(qint64 index, const QString& processed) {
        store(index, processed, index * 300, index * 300 + 300);
        // Publication copies the pending text, so that text must be rebuilt from the stored
        // segments first.
        state->engineRuns().rebuildPendingStreamingText();
        return state->engineRuns().publishStreamingPreviewIfDue();
    }

    QString rebuilt(const QList<Segment>& segments) {
        for (qsizetype i = 0; i < segments.size(); ++i)
            store(i, segments[i].processed, segments[i].t0, segments[i].t1);
        state->engineRuns().rebuildPendingStreamingText();
        return state->engineRuns().pendingStreamingText;
    }
};

QString repeated(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(VirevidStateStreamingPreview, segmentsAppearInIndexOrderWhateverTheirArrival) {
    Preview preview;
    preview.state->engineRuns().storeStreamingSegment(2, {u"three"_s, u" three"_s, 600, 900});
    preview.state->engineRuns().storeStreamingSegment(0, {u"one"_s, u" one"_s, 0, 300});
    preview.state->engineRuns().storeStreamingSegment(1, {u"two"_s, u" two"_s, 300, 600});
    // Not the number of stored segments, which is 3 here, but one more than the index that arrived
    // last: 1 + 1.
    EXPECT_EQ(preview.state->engineRuns().streamingSegmentCount, 2);
    preview.state->engineRuns().rebuildPendingStreamingText();
    EXPECT_EQ(preview.state->engineRuns().pendingStreamingText, u"one two three"_s);
    // Two spaces follow the bracket; the third comes from the raw text's own leading blank.
    EXPECT_EQ(preview.state->engineRuns().pendingTimestampedText, u"[00:00:00.000 --> 00:00:03.000]   one\n"
                                                     "[00:00:03.000 --> 00:00:06.000]   two\n"
                                                     "[00:00:06.000 --> 00:00:09.000]   three\n"_s);

    // Indices far apart keep their order too.
    Preview sparse;
    sparse.store(90000, u"last"_s);
    sparse.store(3, u"first"_s);
    sparse.store(500, u"middle"_s);
    sparse.state->engineRuns().rebuildPendingStreamingText();
    EXPECT_EQ(sparse.state->engineRuns().pendingStreamingText, u"first middle last"_s);
}

// 12345 hundredths are 123.45 s, hence 00:02:03.450, and 372000 are 3720 s, hence 01:02:00.000.
// The raw text keeps its blanks, and a segment whose processed text is empty still gets its line.
TEST(VirevidStateStreamingPreview, timestampedLineCarriesTheRawTextBetweenExactTimes) {
    Preview preview;
    preview.state->engineRuns().storeStreamingSegment(0, {u"Hello there."_s, u" Hello there. "_s, 12345, 12399});
    preview.state->engineRuns().storeStreamingSegment(1, {QString(), u" (noise)"_s, 12399, 372000});
    preview.state->engineRuns().storeStreamingSegment(2, {u"Bye."_s, u" Bye."_s, 372000, 372050});
    preview.state->engineRuns().rebuildPendingStreamingText();
    EXPECT_EQ(preview.state->engineRuns().pendingTimestampedText, u"[00:02:03.450 --> 00:02:03.990]   Hello there. \n"
                                                     "[00:02:03.990 --> 01:02:00.000]   (noise)\n"
                                                     "[01:02:00.000 --> 01:02:00.500]   Bye.\n"_s);
    // The empty segment adds nothing to the plain text, not even a space.
    EXPECT_EQ(preview.state->engineRuns().pendingStreamingText, u"Hello there. Bye."_s);
}

TEST(VirevidStateStreamingPreview, repeatedIndexReplacesTheEarlierSegment) {
    Preview preview;
    preview.store(0, u"one"_s);
    preview.store(1, u"tow"_s);
    preview.store(1, u"two"_s);
    preview.state->engineRuns().rebuildPendingStreamingText();
    EXPECT_EQ(preview.state->engineRuns().pendingStreamingText, u"one two"_s);
    EXPECT_EQ(preview.state->engineRuns().streamingSegmentInfoByIndex.size(), 2);
}

// Spaces between Latin segments, none once a segment held kana or CJK
// ideographs, paragraphs after long CJK segments and after a finished
// sentence of a long paragraph.
TEST(VirevidStateStreamingPreview, joinsSegmentsIntoParagraphs) {
    // One character short of 250, the length from which a paragraph counts as long; the
    // punctuation mark added in the cases makes up the difference.
    const QString long249 = repeated(u"字"_s, 249);
    const QString latin249 = repeated(u"a"_s, 249);
    // One user-perceived character of two code units.
    const QString accented = u"e\u0301"_s;
    struct Case {
        const char* name;
        QList<Segment> segments;
        QString expected;
        // Expected streamingCurrentParagraphLength, counted in user-perceived characters since the
        // last paragraph break. The joining space counts, and so do the two line breaks that open
        // a paragraph: a break followed by two ideographs gives 2 + 2 = 4.
        qint64 paragraphLength;
    };
    // The space depends on the earlier segments, so the kana after Hello get one and the ok after
    // them does not. A CJK segment from 1000 to 1600 lasts 6 s and opens a paragraph. The sentence
    // rule needs both 250 characters and an end mark: 249 plus a full stop breaks, 249 plus a
    // comma does not, and 248 plus an exclamation mark is one short. 125 accented letters and a
    // full stop are 251 code units but 126 characters, so no break follows.
    const Case cases[] = {
        {"latin", {{u"Hello"_s}, {u"world."_s}}, u"Hello world."_s, 12},
        {"cjk joins without space", {{u"你好"_s}, {u"世界"_s}}, u"你好世界"_s, 4},
        {"latin after cjk joins without space", {{u"你好"_s}, {u"world"_s}, {u"again"_s}}, u"你好worldagain"_s, 12},
        {"cjk after latin still takes the space", {{u"Hello"_s}, {u"こんにちは"_s}, {u"ok"_s}},
         u"Hello こんにちはok"_s, 13},
        {"long cjk segment opens a paragraph", {{u"你好"_s, 0, 300}, {u"世界"_s, 1000, 1600}}, u"你好\n\n世界"_s, 4},
        {"cjk segment of exactly 5 s does not", {{u"你好"_s, 0, 300}, {u"世界"_s, 1000, 1500}}, u"你好世界"_s, 4},
        {"long latin segment does not", {{u"Hello"_s, 0, 300}, {u"world"_s, 1000, 1600}}, u"Hello world"_s, 11},
        {"long paragraph ending in a full stop", {{long249 + u"。"_s}, {u"好"_s}}, long249 + u"。\n\n好"_s, 3},
        {"long paragraph ending in a comma", {{long249 + u"，"_s}, {u"好"_s}}, long249 + u"，好"_s, 251},
        {"trailing blanks before the sentence end are ignored",
         {{latin249 + u"? \t"_s}, {u"Next"_s}},
         latin249 + u"? \t\n\nNext"_s,
         6},
        {"249 characters are not a long paragraph", {{repeated(u"a"_s, 248) + u"!"_s}, {u"Next"_s}},
         repeated(u"a"_s, 248) + u"! Next"_s, 254},
        {"characters, not code units, make a paragraph long",
         {{repeated(accented, 125) + u"."_s}, {u"Next"_s}},
         repeated(accented, 125) + u". Next"_s,
         131},
        {"a long paragraph of combined characters",
         {{repeated(accented, 249) + u"."_s}, {u"Next"_s}},
         repeated(accented, 249) + u".\n\nNext"_s,
         6},
        {"empty segments change nothing", {{u"Hello"_s}, {QString()}, {u"world"_s}}, u"Hello world"_s, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preview preview;
        EXPECT_EQ(preview.rebuilt(c.segments), c.expected);
        EXPECT_EQ(preview.state->engineRuns().streamingCurrentParagraphLength, c.paragraphLength);
    }
}

TEST(VirevidStateStreamingPreview, publishesTheFirstSegmentAtOnceThenEveryOneAndAHalfSecondsOrThirtySegments) {
    Preview preview;
    FakeClock& clock = preview.harness.clock;
    // No time has passed since the opening and one segment is far from thirty, so this publication
    // comes from the rule for the first segment.
    EXPECT_TRUE(preview.receive(0, u"zero"_s));
    EXPECT_EQ(preview.state->streamingAccumulatedText(), u"zero"_s);
    EXPECT_EQ(preview.note->text(), u"zero"_s);

    clock.advance(0.2);
    EXPECT_FALSE(preview.receive(1, u"one"_s));
    EXPECT_EQ(preview.state->streamingAccumulatedText(), u"zero"_s);
    EXPECT_EQ(preview.note->text(), u"zero"_s);
    EXPECT_EQ(preview.state->engineRuns().pendingStreamingText, u"zero one"_s);

    // Now 1.4 s after the publication, still short of 1.5 s; the next step of 0.2 s makes 1.6 s
    // and passes the limit.
    clock.advance(1.2);
    EXPECT_FALSE(preview.receive(2, u"two"_s));
    clock.advance(0.2);
    EXPECT_TRUE(preview.receive(3, u"three"_s));
    EXPECT_EQ(preview.state->streamingAccumulatedText(), u"zero one two three"_s);
    EXPECT_EQ(preview.state->engineRuns().lastUIUpdateSegment, 4);

    // Segments in quick succession: the thirtieth new one publishes.
    QList<qint64> published;
    // At 0.01 s a step the time limit is out of reach, leaving the segment count to decide. Index
    // 33 makes the count 34, thirty more than the 4 recorded above; index 63 makes it 64, thirty
    // more than 34.
    for (qint64 index = 4; index < 70; ++index) {
        clock.advance(0.01);
        if (preview.receive(index, u"s%1"_s.arg(index)))
            published.append(index);
    }
    EXPECT_EQ(published, (QList<qint64>{33, 63}));
    EXPECT_EQ(preview.state->engineRuns().lastUIUpdateSegment, 64);
}

TEST(VirevidStateStreamingPreview, publicationCarriesProgressAndRemainingTime) {
    Preview preview;
    preview.store(0, u"text"_s);
    preview.state->engineRuns().rebuildPendingStreamingText();
    preview.state->engineRuns().pendingProgress = 0.4;
    preview.state->engineRuns().pendingSmoothedETA = 75;
    preview.state->engineRuns().pendingRemainingTime = formatShortDuration(75);
    // Publishes directly, without asking the throttle. The values above were set by hand, so this
    // covers their copying, not their calculation.
    preview.state->engineRuns().publishPendingStreamingValues();
    EXPECT_EQ(preview.state->progressTicker->transcriptionProgress(), 0.4);
    EXPECT_EQ(preview.state->smoothedETA(), 75.0);
    EXPECT_EQ(preview.state->progressTicker->estimatedRemainingTime(), u"1m 15s"_s);
    EXPECT_EQ(preview.note->timestampedText(), u"[00:00:00.000 --> 00:00:03.000]  text\n"_s);
}

// The state's accumulated text still follows the preview; just the write to the deleted note is
// held back.
TEST(VirevidStateStreamingPreview, noteInTheRecycleBinNeverReceivesThePreview) {
    Preview preview;
    preview.note->setText(u"before"_s);
    preview.note->setIsDeleted(true);
    preview.receive(0, u"preview"_s);
    EXPECT_EQ(preview.note->text(), u"before"_s);
    EXPECT_EQ(preview.note->timestampedText(), std::nullopt);
    EXPECT_EQ(preview.state->streamingAccumulatedText(), u"preview"_s);

    // A live note further down with the same id is the one shown.
    auto live = makePreviewNote(preview.note->id());
    // Both notes share the id and the deleted one comes first, so a lookup that stopped at the
    // first match would find the wrong note. Closing then writes the whole text to live, which had
    // received none of it.
    preview.state->setMessages({preview.note, live});
    preview.state->engineRuns().stopStreamingTranscription();
    EXPECT_EQ(preview.note->text(), u"before"_s);
    EXPECT_EQ(live->text(), u"preview"_s);
}

TEST(VirevidStateStreamingPreview, closingFlushesTheUnpublishedTextAndMarksTheCompletedNote) {
    Preview preview;
    preview.receive(0, u"first"_s);
    // Keeps the second segment inside the 1.5 s window, so it is still unpublished when the
    // preview closes. The ASSERT below confirms that, as the flush would otherwise have nothing to
    // show.
    preview.harness.clock.advance(0.1);
    preview.receive(1, u"second"_s);
    ASSERT_EQ(preview.note->text(), u"first"_s);
    preview.state->currentAudioDuration = 200;
    LogCapture log;

    preview.state->engineRuns().stopStreamingTranscription();
    EXPECT_EQ(preview.note->text(), u"first second"_s);
    EXPECT_EQ(preview.state->completedStreamingPreviewMessageID(), preview.note->id());
    EXPECT_EQ(log.count(u"🛑 Stopped streaming transcription"_s), 1);

    // The flush has to come before this reset, which empties the pending text. lastUIUpdateSegment
    // is the exception at the end: it keeps 1, the count at the first segment's publication,
    // although the flush has since published two.
    VirevidState& state = *preview.state;
    EXPECT_FALSE(state.isStreamingTranscription());
    EXPECT_EQ(state.streamingMessageId(), std::nullopt);
    EXPECT_EQ(state.streamingAccumulatedText(), QString());
    EXPECT_EQ(state.streamingTimestampedText(), QString());
    EXPECT_EQ(state.engineRuns().streamingSegmentCount, 0);
    EXPECT_EQ(state.engineRuns().streamingEstimatedTotal, 0);
    EXPECT_EQ(state.engineRuns().streamingCurrentParagraphLength, 0);
    EXPECT_EQ(state.currentAudioDuration, 0.0);
    EXPECT_EQ(state.engineRuns().pendingStreamingText, QString());
    EXPECT_EQ(state.engineRuns().pendingTimestampedText, QString());
    EXPECT_EQ(state.engineRuns().pendingRemainingTime, QString());
    EXPECT_EQ(state.engineRuns().pendingProgress, 0.0);
    EXPECT_EQ(state.engineRuns().pendingSmoothedETA, std::nullopt);
    EXPECT_TRUE(state.engineRuns().streamingSegmentInfoByIndex.isEmpty());
    // The throttle's record stays until the next opening.
    EXPECT_EQ(state.engineRuns().lastUIUpdateSegment, 1);
}

// Closing may set the marker only when the preview has text, its note is listed and not deleted,
// and that note is still the one being transcribed. Each case breaks one of these conditions, and
// the marker must keep its earlier value.
TEST(VirevidStateStreamingPreview, closingLeavesTheMarkerWhenThePreviewIsNotTheTranscribedNotesText) {
    const QUuid earlier = QUuid::createUuid();
    struct Case {
        const char* name;
        std::function<void(Preview&)> arrange;
    };
    const Case cases[] = {
        {"another note is being transcribed",
         [](Preview& p) {
             p.receive(0, u"text"_s);
             p.state->setCurrentTranscribingMessage(makePreviewNote());
         }},
        {"no note is being transcribed",
         [](Preview& p) {
             p.receive(0, u"text"_s);
             p.state->setCurrentTranscribingMessage(nullptr);
         }},
        {"empty preview", [](Preview&) {}},
        {"only empty segments", [](Preview& p) { p.receive(0, QString()); }},
        {"note moved to the Recycle Bin",
         [](Preview& p) {
             p.receive(0, u"text"_s);
             p.note->setIsDeleted(true);
         }},
        {"note no longer listed",
         [](Preview& p) {
             p.receive(0, u"text"_s);
             p.state->setMessages({});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preview preview;
        c.arrange(preview);
        // Set after Preview has opened, because opening clears the marker. The id belongs to no
        // note here, so a change shows.
        preview.state->setCompletedStreamingPreviewMessageID(earlier);
        preview.state->engineRuns().stopStreamingTranscription();
        EXPECT_EQ(preview.state->completedStreamingPreviewMessageID(), earlier);
        EXPECT_FALSE(preview.state->isStreamingTranscription());
    }
}

TEST(VirevidStateStreamingPreview, openingResetsThePreviewAndClearsTheMarker) {
    StateHarness harness;
    auto state = harness.makeState();
    const QUuid id = QUuid::createUuid();
    // The values set here differ from the reset ones, so a field that the opening forgets is
    // caught.
    state->setCompletedStreamingPreviewMessageID(QUuid::createUuid());
    state->setTranscriptionProgress(0.7);
    state->engineRuns().lastUIUpdateSegment = 12;
    state->engineRuns().streamingSegmentCount = 12;
    state->engineRuns().pendingStreamingText = u"old"_s;
    state->engineRuns().pendingSmoothedETA = 3;
    state->engineRuns().streamingSegmentInfoByIndex.insert(0, {u"old"_s, u"old"_s, 0, 100});
    LogCapture log;

    state->engineRuns().startStreamingTranscription(id, 40);
    EXPECT_EQ(state->completedStreamingPreviewMessageID(), std::nullopt);
    EXPECT_TRUE(state->isStreamingTranscription());
    EXPECT_EQ(state->streamingMessageId(), id);
    EXPECT_TRUE(state->showPercentage());
    EXPECT_EQ(state->progressTicker->transcriptionProgress(), 0.0);
    EXPECT_EQ(state->engineRuns().streamingEstimatedTotal, 40);
    EXPECT_EQ(state->engineRuns().streamingSegmentCount, 0);
    EXPECT_EQ(state->engineRuns().lastUIUpdateSegment, 0);
    // The time limit runs from the opening, not from an earlier preview's last publication.
    EXPECT_EQ(state->engineRuns().lastUIUpdateTime, harness.clock.nowSeconds());
    EXPECT_EQ(state->engineRuns().pendingStreamingText, QString());
    EXPECT_EQ(state->engineRuns().pendingSmoothedETA, std::nullopt);
    EXPECT_TRUE(state->engineRuns().streamingSegmentInfoByIndex.isEmpty());
    const QStringList expected{u"🎬 Started streaming transcription for message: "_s + StoredJson::uuidText(id),
                               u"📊 Nominal segments: 40 (backend may add a chunk at low-energy boundaries)"_s};
    EXPECT_EQ(log.lines(), expected);
}

// The measured progress of a streamed run reaches the views with the text.
TEST(VirevidStateStreamingPreview, measuredProgressIsPublishedWithThePreview) {
    Preview preview;
    preview.state->dispatch().startTranscriptionProgress(201);
    preview.state->currentAudioDuration = 201;
    preview.harness.clock.advance(10.0);
    // 50 s of audio in 10 s: the remaining 151 s take 30.2 s.
    preview.state->dispatch().applyMeasuredTranscriptionProgress(5000);
    preview.receive(0, u"text"_s);
    // 5000 hundredths are 50 s, so progress is 50 / 201, about 0.249. The pace is 50 / 10 = 5 s of
    // audio per second, which leaves 151 / 5 = 30.2 s; after this single measurement the smoothed
    // value equals it, and the text shows whole seconds.
    EXPECT_DOUBLE_EQ(preview.state->progressTicker->transcriptionProgress(), 50.0 / 201);
    ASSERT_TRUE(preview.state->smoothedETA().has_value());
    EXPECT_NEAR(*preview.state->smoothedETA(), 30.2, 1e-6);
    EXPECT_EQ(preview.state->progressTicker->estimatedRemainingTime(), u"30s"_s);
}
