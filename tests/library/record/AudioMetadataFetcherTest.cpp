/*
 * Drives the fetcher against a fake reader, a fake clock and captured log lines, so the tests can
 * count reads and choose each result. A note goes in with an audio URL; the duration, or a memo of
 * the failed URL and its time, comes back on that same note. A load tries the container first,
 * then the audio file, then the player. The later tests suspend a read halfway to check what
 * happens when calls overlap, the audio is replaced or the note is destroyed before the result
 * arrives.
 */
#include "library/record/AudioMetadataFetcher.h"

#include "fakes/core/FakeClock.h"
#include "fakes/library/FakeAudioDurationReader.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Members are initialised in the order they are declared, not in the order of the initialiser
// list. The folder must therefore come before the locations built from its path, and the clock,
// reader and locations before the fetcher that is constructed from them.
class AudioMetadataFetcherTest : public ::testing::Test {
protected:
    AudioMetadataFetcherTest()
        : locations(LegacyMediaLocations::forHome(dir.file(u"home"_s))), fetcher(reader, clock, locations) {}

    // Creates a real but empty file, because the fetcher checks that the file exists before it
    // reads. The fake reader supplies the durations, so the contents do not matter. Passing false
    // leaves the retention start alone.
    std::unique_ptr<Message> noteWithAudio(const QString& name) {
        const QString path = dir.file(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        auto note = std::make_unique<Message>(QUuid::createUuid(), u"2026-01-02 03:04"_s, 1'700'000'000.0,
                                              MessageSourceType::recorded, std::nullopt);
        setAudioFileURL(*note, QUrl::fromLocalFile(path), false, clock);
        return note;
    }

    // Suits tests where the read finishes by itself. Tests that hold a read start the coroutine
    // directly, since they must act while it is suspended.
    void fetch(Message& note) { runTask(fetcher.fetchAudioMetadata(note)); }

    TempDir dir;
    LegacyMediaLocations locations;
    FakeClock clock;
    FakeAudioDurationReader reader;
    AudioMetadataFetcher fetcher;
    LogCapture log;
};

} // namespace

TEST_F(AudioMetadataFetcherTest, usesACachedDurationAboveZeroAndReloadsOtherwise) {
    auto note = noteWithAudio(u"a.m4a"_s);
    // A positive cached value ends the call before any reader is asked, which the zero container
    // count below confirms.
    note->setCachedAudioDuration(3.0);
    fetch(*note);
    EXPECT_TRUE(log.contains(u"fetchAudioMetadata: Using cached duration: 3.0s"_s));
    EXPECT_EQ(reader.containerCalls, 0);

    // Zero counts as no duration at all, so the same note now goes to the container reader and
    // 12.5 replaces the 0.0.
    note->setCachedAudioDuration(0.0);
    reader.container = 12.5;
    fetch(*note);
    EXPECT_EQ(reader.containerCalls, 1);
    EXPECT_EQ(note->cachedAudioDuration(), 12.5);
}

TEST_F(AudioMetadataFetcherTest, triesEachReaderInTurnUntilOneGivesAValidDuration) {
    // Each variant holds either the value a reader returns or the error text it fails with. An
    // expected duration of nullopt means that all three readers gave nothing usable.
    struct Case {
        const char* name;
        std::variant<double, QString> container;
        std::variant<AudioDurationReader::AudioFileLength, QString> audioFile;
        std::variant<double, QString> player;
        std::optional<double> expected;
        QStringList expectedLines;
    };
    // The audio file's duration is frames divided by sample rate: 96000 / 48000.0 gives 2.0, while
    // 1000 / 0.0 gives infinity and is refused like 0.0, NaN and -1.0. The text "unused" stands
    // where an earlier success must stop the chain; if that reader were asked after all, its error
    // would add a log line and break the comparison.
    const std::vector<Case> cases = {
        {"container", 3.0, u"unused"_s, u"unused"_s, 3.0,
         {u"fetchAudioMetadata: Successfully loaded duration via AVAsset: 3.0s"_s}},
        {"audio file after a container error",
         u"bad header"_s,
         AudioDurationReader::AudioFileLength{96'000, 48'000.0},
         u"unused"_s,
         2.0,
         {u"fetchAudioMetadata: Error loading AVAsset metadata: bad header"_s,
          u"fetchAudioMetadata: Successfully loaded duration via AVAudioFile: 2.0s"_s}},
        {"player after invalid durations",
         0.0,
         AudioDurationReader::AudioFileLength{1000, 0.0},
         1.25,
         1.25,
         {u"fetchAudioMetadata: AVAsset returned invalid duration: 0.0"_s,
          u"fetchAudioMetadata: AVAudioFile returned invalid duration: inf"_s,
          u"fetchAudioMetadata: Successfully loaded duration via AVAudioPlayer: 1.25s"_s}},
        {"nothing readable",
         std::numeric_limits<double>::quiet_NaN(),
         u"no stream"_s,
         -1.0,
         std::nullopt,
         {u"fetchAudioMetadata: AVAsset returned invalid duration: nan"_s,
          u"fetchAudioMetadata: Error loading AVAudioFile metadata: no stream"_s,
          u"fetchAudioMetadata: AVAudioPlayer returned invalid duration: -1.0"_s,
          u"fetchAudioMetadata: Audio metadata unavailable for: n.m4a"_s}},
    };
    // Every case gets a new note, so no cached duration or failure memo from the case before can
    // cut the load short. The reader is shared, which is why all three of its results are set
    // again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = noteWithAudio(u"n.m4a"_s);
        reader.container = c.container;
        reader.audioFile = c.audioFile;
        reader.player = c.player;
        log.clear();
        fetch(*note);
        EXPECT_EQ(note->cachedAudioDuration(), c.expected);
        // The failure memo appears exactly when no duration was found; one failing reader followed
        // by a good one leaves none.
        EXPECT_EQ(note->failedAudioMetadataURL().has_value(), !c.expected.has_value());
        QStringList lines = log.lines();
        // This must stop the test on an empty list, because takeFirst below needs an element. The
        // first line ends with a temporary path, so only its beginning is compared.
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.takeFirst().startsWith(u"fetchAudioMetadata: Attempting to load metadata for file: "_s));
        EXPECT_EQ(lines, c.expectedLines);
        // The note must not keep a finished load, or a later call could join it instead of
        // starting afresh.
        EXPECT_EQ(note->audioMetadataFetchTask(), nullptr);
    }
}

// A negative frame count is handled apart from an invalid duration: -5 frames stop the chain at
// once, so the player's usable 4.0 is never asked for and no failure memo is written.
TEST_F(AudioMetadataFetcherTest, negativeFrameLengthEndsTheLoadWithoutTheMemo) {
    auto note = noteWithAudio(u"neg.m4a"_s);
    reader.audioFile = AudioDurationReader::AudioFileLength{-5, 44'100.0};
    reader.player = 4.0;
    fetch(*note);
    EXPECT_TRUE(log.contains(u"fetchAudioMetadata: Error - AVAudioFile returned negative length: -5"_s));
    EXPECT_EQ(reader.playerCalls, 0);
    EXPECT_FALSE(note->failedAudioMetadataURL().has_value());
    EXPECT_FALSE(note->cachedAudioDuration().has_value());

    // The clock has not moved, yet the container is read a second time, because without a memo
    // there is no waiting period.
    fetch(*note);
    EXPECT_EQ(reader.containerCalls, 2);
}

// The memo holds back further attempts while less than 30 seconds have passed. At 29 the call
// returns without reading or logging; at exactly 30 it reads again.
TEST_F(AudioMetadataFetcherTest, failedFileIsNotRetriedForThirtySecondsUnlessTheAudioChanges) {
    auto note = noteWithAudio(u"f.m4a"_s);
    fetch(*note);
    ASSERT_EQ(reader.containerCalls, 1);
    const std::optional<double> failedAt = note->failedAudioMetadataAt();
    ASSERT_EQ(failedAt, clock.nowSeconds());

    clock.advance(29.0);
    log.clear();
    fetch(*note);
    EXPECT_EQ(reader.containerCalls, 1);
    EXPECT_TRUE(log.lines().isEmpty());

    clock.advance(1.0);
    // This attempt fails too and renews the memo at the current time, so the read after the URL
    // change below cannot be explained by time having passed.
    fetch(*note);
    EXPECT_EQ(reader.containerCalls, 2);

    const QString other = dir.file(u"g.m4a"_s);
    // The temporary QFile creates the file and closes it at the end of the statement. Without the
    // file, the next fetch would stop at the existence check.
    QFile(other).open(QIODevice::WriteOnly);
    // Setting the audio drops the memo, so the new file is read at once although the clock stands
    // still.
    setAudioFileURL(*note, QUrl::fromLocalFile(other), false, clock);
    reader.container = 9.0;
    fetch(*note);
    EXPECT_EQ(reader.containerCalls, 3);
    EXPECT_EQ(note->cachedAudioDuration(), 9.0);
}

// The memo names the file by way of "sub/..", while the note has the direct path. Both must
// compare as one file, otherwise the waiting period would be missed and the container read.
TEST_F(AudioMetadataFetcherTest, memoMatchesTheSameFileWrittenDifferently) {
    auto note = noteWithAudio(u"s.m4a"_s);
    note->setFailedAudioMetadataURL(QUrl::fromLocalFile(dir.file(u"sub/../s.m4a"_s)));
    note->setFailedAudioMetadataAt(clock.nowSeconds());
    fetch(*note);
    EXPECT_EQ(reader.containerCalls, 0);
}

// A missing file is remembered like an unreadable one, though no reader was called, so it too
// falls under the waiting period.
TEST_F(AudioMetadataFetcherTest, missingFileRecordsTheMemoWithoutReading) {
    auto note = noteWithAudio(u"gone.m4a"_s);
    QFile::remove(dir.file(u"gone.m4a"_s));
    fetch(*note);
    EXPECT_EQ(reader.containerCalls, 0);
    EXPECT_EQ(note->failedAudioMetadataURL(), QUrl::fromLocalFile(dir.file(u"gone.m4a"_s)));
    EXPECT_EQ(log.countStartingWith(u"fetchAudioMetadata: Audio file does not exist at path: "_s), 1);
}

TEST_F(AudioMetadataFetcherTest, overlappingCallsShareOneLoad) {
    auto note = noteWithAudio(u"o.m4a"_s);
    reader.container = 5.0;
    reader.holdReads = true;
    bool firstDone = false;
    bool secondDone = false;
    // The lambda captures nothing and takes references to locals of the test, so the suspended
    // coroutine depends on no closure object, only on variables that outlive it.
    auto first = [](AudioMetadataFetcher& f, Message& m, bool& done) -> QCoro::Task<> {
        co_await f.fetchAudioMetadata(m);
        done = true;
    };
    // QCoro tasks start running when they are called, so after these two lines both calls wait on
    // the one held container read.
    QCoro::Task<> a = first(fetcher, *note, firstDone);
    QCoro::Task<> b = first(fetcher, *note, secondDone);
    ASSERT_TRUE(reader.hasHeldRead());
    EXPECT_FALSE(firstDone);
    EXPECT_FALSE(secondDone);
    // Releasing the single read must resume both callers: the second call joined the first load
    // rather than starting its own, hence one container call for two finished tasks.
    reader.release();
    EXPECT_TRUE(firstDone);
    EXPECT_TRUE(secondDone);
    EXPECT_EQ(reader.containerCalls, 1);
    EXPECT_EQ(note->cachedAudioDuration(), 5.0);
    EXPECT_EQ(note->audioMetadataFetchTask(), nullptr);
}

// The 5.0 seconds belong to the old file. A load that resumes after the URL has changed may write
// neither a duration nor a failure memo, since both would be attributed to the new audio.
TEST_F(AudioMetadataFetcherTest, loadFinishingAfterTheAudioWasReplacedStoresNothing) {
    auto note = noteWithAudio(u"old.m4a"_s);
    reader.container = 5.0;
    reader.holdReads = true;
    bool done = false;
    auto run = [](AudioMetadataFetcher& f, Message& m, bool& finished) -> QCoro::Task<> {
        co_await f.fetchAudioMetadata(m);
        finished = true;
    };
    QCoro::Task<> task = run(fetcher, *note, done);
    ASSERT_TRUE(reader.hasHeldRead());
    // Happens while the read is suspended. The new file does not exist, which is harmless here
    // because no fetch is started for it.
    setAudioFileURL(*note, QUrl::fromLocalFile(dir.file(u"new.m4a"_s)), false, clock);
    reader.release();
    EXPECT_TRUE(done);
    EXPECT_FALSE(note->cachedAudioDuration().has_value());
    EXPECT_FALSE(note->failedAudioMetadataURL().has_value());
}

// The coroutine still holds a reference to the note after it is destroyed. Once resumed it must
// end without going through that reference, even though the reader delivers a valid 5.0.
TEST_F(AudioMetadataFetcherTest, loadOutlivingItsNoteEndsQuietly) {
    auto note = noteWithAudio(u"d.m4a"_s);
    reader.container = 5.0;
    reader.holdReads = true;
    bool done = false;
    auto run = [](AudioMetadataFetcher& f, Message& m, bool& finished) -> QCoro::Task<> {
        co_await f.fetchAudioMetadata(m);
        finished = true;
    };
    QCoro::Task<> task = run(fetcher, *note, done);
    // The order matters: the note has to be gone before the release, so that the load resumes into
    // the state under test.
    note.reset();
    reader.release();
    EXPECT_TRUE(done);
}
