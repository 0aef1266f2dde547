/*
 * Checks the list model that turns a note's transcript into subtitle rows. Timestamped text is
 * parsed on a thread pool and arrives through the event loop with the loaded signal, while a note
 * without it has its rows as soon as load returns. A text without stamps becomes a single cue that
 * follows the known duration. The tests also cover loads that overtake each other, a model
 * destroyed during its load and a list replaced from outside.
 */
#include "ui/video/SubtitleCueListModel.h"

#include "support/PrintTo.h"
#include "support/SpinUntil.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Members are destroyed in reverse order: the pool goes first and waits for its running work, then
// the tester, and the model last.
class SubtitleCueListModelTest : public ::testing::Test {
protected:
    SubtitleCueListModel model;
    // Watches the model's signals through each test and aborts the program on a breach of the item
    // model rules, such as a row count that changes unannounced.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QThreadPool pool;

    // Loads and waits for the hand-back when the note has a timestamped text.
    void loadNote(const SubtitleCueListSource& source) {
        // Made before the load, so that no signal is missed.
        QSignalSpy loaded(&model, &SubtitleCueListModel::loaded);
        model.load(source, pool);
        // Without a timestamped text there is no wait, so the tests also require that such a load
        // is finished on return. A failed assertion leaves only this helper, not the calling test.
        if (source.timestampedText) {
            ASSERT_TRUE(spinUntil([&] { return loaded.count() == 1; }));
        }
    }
};

SubtitleCueListSource untimedNote(QString text, double cachedAudioDuration = 0) {
    return {std::move(text), std::nullopt, cachedAudioDuration, false};
}

}  // namespace

TEST_F(SubtitleCueListModelTest, loadsParsedCuesWithTheirChunksAndRows) {
    // The entries stand in reverse order, so row 0 being "Hello" shows the sorting.
    loadNote({u"Hello World"_s, u"[00:00:02.500 --> 00:00:04.000] World\n[00:00:01.000 --> 00:00:02.500] Hello"_s,
              0, false});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(model.usesUntimedFallback());
    EXPECT_EQ(model.data(model.index(0), SubtitleCueListModel::TextRole), u"Hello"_s);
    EXPECT_EQ(model.data(model.index(1), SubtitleCueListModel::StartTimeRole), 2.5);
    const auto& segments = model.segments();
    EXPECT_EQ(model.rowOf(segments[1].id), 1);
    EXPECT_EQ(model.rowOf(QUuid::createUuid()), std::nullopt);
    EXPECT_EQ(model.playbackChunksBySegmentID().value(segments[0].id), QStringList{u"Hello"_s});
    // 2.5 is the end of "Hello" and the start of "World"; the cue that starts wins.
    EXPECT_EQ(model.segmentIndex(2.5), 1);
    EXPECT_EQ(model.subtitleText(1.2), u"Hello"_s);
    EXPECT_EQ(model.subtitleText(4.0), std::nullopt);
}

TEST_F(SubtitleCueListModelTest, showsAnUntimedNoteAsOneCueThatFollowsTheVideo) {
    loadNote(untimedNote(u"hello"_s));
    ASSERT_EQ(model.count(), 1);
    EXPECT_TRUE(model.usesUntimedFallback());
    EXPECT_EQ(model.segments()[0].text, u"hello"_s);
    EXPECT_EQ(model.segments()[0].startTime, 0.0);
    // With neither an audio nor a video duration known, the cue lasts 60 s.
    EXPECT_EQ(model.segments()[0].endTime, 60.0);
    EXPECT_EQ(model.subtitleText(59.9), u"hello"_s);
    const QUuid id = model.segments()[0].id;

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The row is changed in place: the id stays and dataChanged is sent once, so a view keeps its
    // row.
    model.setVideoDuration(42.3);
    EXPECT_EQ(model.segments()[0].endTime, 42.3);
    EXPECT_EQ(model.segments()[0].id, id);
    EXPECT_EQ(model.segmentIndex(45.0), std::nullopt);
    EXPECT_EQ(changed.count(), 1);

    // A change of 0.04 s is too small to count, and a duration that is NaN or zero is ignored. The
    // signal count below stays at 1 through all three calls.
    model.setVideoDuration(42.34);
    EXPECT_EQ(model.segments()[0].endTime, 42.3);
    model.setVideoDuration(std::numeric_limits<double>::quiet_NaN());
    model.setVideoDuration(0);
    EXPECT_EQ(model.segments()[0].endTime, 42.3);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SubtitleCueListModelTest, givesTheFallbackCueTheLongerKnownDuration) {
    loadNote(untimedNote(u"from the audio"_s, 30));
    EXPECT_EQ(model.segments()[0].endTime, 30.0);
    model.setVideoDuration(50);
    // The video duration of 50 outlives the new load and beats the cached 20. The timestamped text
    // holds no cue, so the plain text is shown instead, with its blanks kept.
    loadNote({u"  spaced  "_s, u"no stamps in here"_s, 20, false});
    ASSERT_EQ(model.count(), 1);
    EXPECT_TRUE(model.usesUntimedFallback());
    EXPECT_EQ(model.segments()[0].text, u"  spaced  "_s);
    EXPECT_EQ(model.segments()[0].endTime, 50.0);
}

TEST_F(SubtitleCueListModelTest, keepsTheListEmptyForANoteWithoutAFinalTranscript) {
    // The second source has a timestamped text, though an empty one, so loadNote waits for it:
    // loaded is sent even when no cue results.
    const QList<SubtitleCueListSource> sources = {
        {u"Transcription failed"_s, std::nullopt, 0, true},
        {u"Transcription failed"_s, u""_s, 0, true},
        {QString(), std::nullopt, 0, false},
    };
    for (const auto& source : sources) {
        loadNote(source);
        EXPECT_EQ(model.count(), 0);
        EXPECT_FALSE(model.usesUntimedFallback());
    }
}

TEST_F(SubtitleCueListModelTest, aReloadWithoutAFinalTranscriptEmptiesTheList) {
    loadNote({u"one"_s, u"[00:00:01.000 --> 00:00:02.000] one"_s, 0, false});
    ASSERT_EQ(model.count(), 1);
    loadNote({QString(), std::nullopt, 0, true});
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(model.subtitleText(1.5), std::nullopt);
}

TEST_F(SubtitleCueListModelTest, dropsAParseOvertakenByALaterLoad) {
    QSignalSpy loaded(&model, &SubtitleCueListModel::loaded);
    model.load({u"old"_s, u"[00:00:01.000 --> 00:00:02.000] old"_s, 0, false}, pool);
    // Starts before the first result can be delivered, since that needs the event loop.
    model.load({u"new"_s, u"[00:00:03.000 --> 00:00:04.000] new"_s, 0, false}, pool);
    ASSERT_TRUE(spinUntil([&] { return loaded.count() == 1; }));
    // Lets the overtaken parse finish and delivers whatever it posted; only then does a count of 1
    // prove that it was dropped.
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.count(), 1);
    ASSERT_EQ(model.count(), 1);
    EXPECT_EQ(model.segments()[0].text, u"new"_s);
}

TEST_F(SubtitleCueListModelTest, deliversNothingToAModelThatIsGone) {
    auto gone = std::make_unique<SubtitleCueListModel>();
    gone->load({u"x"_s, u"[00:00:01.000 --> 00:00:02.000] a"_s, 0, false}, pool);
    // The model goes while its parse may still be waiting or running. Finishing the pool and
    // handling events gives a late result its chance to reach the dead model.
    gone.reset();
    pool.waitForDone();
    QCoreApplication::processEvents();
    // The fixture's model, loaded on the same pool afterwards, still works.
    loadNote({u"x"_s, u"[00:00:01.000 --> 00:00:02.000] b"_s, 0, false});
    ASSERT_EQ(model.count(), 1);
    EXPECT_EQ(model.segments()[0].text, u"b"_s);
}

TEST_F(SubtitleCueListModelTest, rebuildsTheLookupWhenTheListIsReplaced) {
    loadNote({u"x"_s, u"[00:00:01.000 --> 00:00:02.000] a"_s, 0, false});
    const QList<EditableSubtitleSegment> saved = {
        {QUuid::createUuid(), u"b"_s, 0, 5},
        {QUuid::createUuid(), u"c"_s, 5, 8},
    };
    QSignalSpy count(&model, &SubtitleCueListModel::countChanged);
    // Takes the cues with their ids and needs no event loop. The cue loaded before ended at 2, so
    // finding row 1 at 6 needs a rebuilt timeline, and the chunks and row lookup must follow as
    // well.
    model.replaceSegments(saved);
    EXPECT_EQ(count.count(), 1);
    EXPECT_EQ(model.segments(), saved);
    EXPECT_EQ(model.segmentIndex(6), 1);
    EXPECT_EQ(model.rowOf(saved[1].id), 1);
    EXPECT_EQ(model.playbackChunksBySegmentID().size(), 2);
    EXPECT_EQ(model.subtitleText(1), u"b"_s);
}
