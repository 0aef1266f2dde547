#include "meeting/coordinator/MeetingTrackWindowReader.h"

#include "audio/decode/AudioFileDecoder.h"
#include "core/LinuxFileOps.h"
#include "fakes/meeting/MeetingTrackFixtures.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kTrackSeconds = 1300.0;
// Where the loud 1 kHz marks begin over the quiet 300 Hz bed.
constexpr double kMarks[] = {0.25, 1234.75, 1299.25};

// A 1300 s track with a loud tone second at each mark, as a 16 kHz wav and
// as AAC in an m4a made from it (with the encoder's fast coder, a quarter of
// its default's time). Making them takes about ten seconds, and every test runs in a process of its own, so they are made once
// per build tree: the first process holds the lock while it makes them in a
// folder of its own and renames each finished file into the cache, and the
// others wait for the lock and find them there. A half-made file never
// carries a cached name.
class MarkedTracks {
public:
    static const MarkedTracks& shared() {
        static const MarkedTracks tracks;
        return tracks;
    }
    QString path(const QString& name) const { return m_cache.filePath(name); }

private:
    MarkedTracks() : m_cache(QStringLiteral(MEETING_TRACK_CACHE)) {
        QDir().mkpath(m_cache.path());
        QLockFile lock(m_cache.filePath(u"making.lock"_s));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(10 * 60 * 1000))
            throw std::runtime_error("cannot lock the marked tracks' cache");
        if (m_cache.exists(u"marked.wav"_s) && m_cache.exists(u"marked.m4a"_s))
            return;
        TempDir work(m_cache.path());
        make(work);
        for (const QString& name : {u"marked.wav"_s, u"marked.m4a"_s}) {
            QFile::remove(m_cache.filePath(name));
            if (!QFile::rename(work.file(name), m_cache.filePath(name)))
                throw std::runtime_error("cannot keep the marked tracks");
        }
    }

    static void make(const TempDir& dir) {
        const auto sox = [](const QStringList& arguments) { return runTrackTool(u"sox"_s, arguments); };
        const QString rate = u"16000"_s;
        bool made = sox({u"-n"_s, u"-r"_s, rate, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, dir.file(u"bed.wav"_s),
                         u"synth"_s, QString::number(kTrackSeconds), u"sine"_s, u"300"_s, u"vol"_s, u"0.1"_s});
        QStringList mix{u"-m"_s, dir.file(u"bed.wav"_s)};
        for (int i = 0; i < 3 && made; ++i) {
            const QString mark = dir.file(u"mark%1.wav"_s.arg(i));
            made = sox({u"-n"_s, u"-r"_s, rate, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, mark, u"synth"_s, u"0.5"_s,
                        u"sine"_s, u"1000"_s, u"vol"_s, u"0.5"_s, u"pad"_s, QString::number(kMarks[i]),
                        QString::number(kTrackSeconds - kMarks[i] - 0.5)});
            mix << u"-v"_s << u"1"_s << mark;
        }
        mix << dir.file(u"marked.wav"_s);
        made = made && sox(QStringList{u"-v"_s, u"1"_s} + mix);
        made = made && runTrackTool(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-i"_s, dir.file(u"marked.wav"_s),
                                                  u"-c:a"_s, u"aac"_s, u"-aac_coder"_s, u"fast"_s, u"-b:a"_s, u"64k"_s,
                                                  dir.file(u"marked.m4a"_s)});
        if (!made)
            throw std::runtime_error("cannot make the marked tracks");
    }

    QDir m_cache;
};

// The first sample of a mark: the first loud one (the bed alone stays at 0.1).
qsizetype firstLoud(const std::vector<float>& samples) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) > 0.35f)
            return static_cast<qsizetype>(i);
    return -1;
}

std::unique_ptr<MeetingTrackWindowReader> openTrack(const QString& path) {
    return MeetingTrackWindowReader::open(FfmpegMediaDecoder::shared(), path);
}

struct WindowCase {
    const char* file;
    double start;
    // The mark the window holds, in seconds into the track.
    double mark;
    // How far the mark's onset may stray: none for PCM, a little for AAC.
    int toleranceSamples;
};

// Names the case in test listings by what it reads, not by its bytes.
void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.file << " from " << c.start << " s";
}

class MarkedWindowTest : public testing::TestWithParam<WindowCase> {};

TEST_P(MarkedWindowTest, WindowHoldsTheMarkWhereTheTrackHasIt) {
    const WindowCase& c = GetParam();
    auto reader = openTrack(MarkedTracks::shared().path(QString::fromLatin1(c.file)));
    ASSERT_NE(reader, nullptr);
    EXPECT_NEAR(reader->trackSeconds(), kTrackSeconds, 0.01);

    const auto window = runTask(reader->readWindow(c.start, MeetingTrackWindowReader::kWindowSeconds));
    ASSERT_TRUE(window.has_value());
    const double expectedLength = std::min(30.0, kTrackSeconds - c.start);
    EXPECT_NEAR(static_cast<double>(window->size()), expectedLength * 16000, 1);
    const double onset = (c.mark - c.start) * 16000;
    EXPECT_NEAR(static_cast<double>(firstLoud(*window)), onset, c.toleranceSamples);
}

INSTANTIATE_TEST_SUITE_P(Tracks, MarkedWindowTest,
                         testing::Values(WindowCase{"marked.wav", 0, 0.25, 2}, WindowCase{"marked.m4a", 0, 0.25, 40},
                                         WindowCase{"marked.wav", 1234.5, 1234.75, 2},
                                         WindowCase{"marked.m4a", 1234.5, 1234.75, 40},
                                         WindowCase{"marked.wav", 1290, 1299.25, 2},
                                         WindowCase{"marked.m4a", 1290, 1299.25, 40}));

// A window read after a seek holds the same samples as the whole track
// decoded in one run, not just a mark in the right place.
TEST(MeetingTrackWindowReader, SeekedAacWindowMatchesTheWholeDecode) {
    const QString path = MarkedTracks::shared().path(u"marked.m4a"_s);
    AudioFileDecoder decoder(FfmpegMediaDecoder::shared(), LinuxFileOps::shared());
    const std::vector<float> whole = decoder.decodeAudioFile(path);
    auto reader = openTrack(path);
    ASSERT_NE(reader, nullptr);
    // Out of order on purpose: every read but the first needs a seek.
    for (double start : {1234.5, 600.0, 0.0, 1270.25, 0.0}) {
        const auto window = reader->readWindowBlocking(start, 30);
        ASSERT_TRUE(window.has_value()) << start;
        const auto first = static_cast<size_t>(start * 16000);
        ASSERT_LE(first + window->size(), whole.size()) << start;
        double worst = 0;
        for (size_t i = 0; i < window->size(); ++i)
            worst = std::max(worst, static_cast<double>(std::abs((*window)[i] - whole[first + i])));
        EXPECT_LT(worst, 1e-3) << "window at " << start;
    }
}

TEST(MeetingTrackWindowReader, WindowsAtAndPastTheEndAreEmpty) {
    auto reader = openTrack(MarkedTracks::shared().path(u"marked.wav"_s));
    ASSERT_NE(reader, nullptr);
    const auto last = reader->readWindowBlocking(kTrackSeconds - 0.5, 30);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->size(), 8000u);
    for (double start : {kTrackSeconds, kTrackSeconds + 31}) {
        const auto window = reader->readWindowBlocking(start, 30);
        ASSERT_TRUE(window.has_value());
        EXPECT_TRUE(window->empty()) << start;
    }
    const auto zero = reader->readWindowBlocking(10, 0);
    ASSERT_TRUE(zero.has_value());
    EXPECT_TRUE(zero->empty());
}

// Windows one after another cover the track without a gap or an overlap.
TEST(MeetingTrackWindowReader, ConsecutiveWindowsJoinUp) {
    auto reader = openTrack(MeetingTrackFixtures::shared().path(u"system.m4a"_s));
    ASSERT_NE(reader, nullptr);
    AudioFileDecoder decoder(FfmpegMediaDecoder::shared(), LinuxFileOps::shared());
    const std::vector<float> whole = decoder.decodeAudioFile(MeetingTrackFixtures::shared().path(u"system.m4a"_s));
    std::vector<float> joined;
    for (double start = 0; start < reader->trackSeconds(); start += 0.5) {
        const auto window = reader->readWindowBlocking(start, 0.5);
        ASSERT_TRUE(window.has_value());
        joined.insert(joined.end(), window->begin(), window->end());
    }
    // The whole decode also holds the encoder's padding past the track's end.
    ASSERT_EQ(joined.size(), 32000u);
    ASSERT_GE(whole.size(), joined.size());
    for (size_t i = 0; i < joined.size(); ++i)
        ASSERT_NEAR(joined[i], whole[i], 1e-3) << i;
}

TEST(MeetingTrackWindowReader, DoesNotOpenWhatIsNoTrack) {
    for (const QString& name : {u"truncated.m4a"_s, u"bad-header.wav"_s, u"missing.wav"_s})
        EXPECT_EQ(openTrack(MeetingTrackFixtures::shared().path(name)), nullptr) << name.toStdString();
}

TEST(MeetingTrackFallback, DecodesATrackWhole) {
    AudioFileDecoder decoder(FfmpegMediaDecoder::shared(), LinuxFileOps::shared());
    const auto samples = runTask(decodeFallbackTrack(decoder, MeetingTrackFixtures::shared().path(u"mic.wav"_s)));
    ASSERT_TRUE(samples.has_value());
    EXPECT_EQ(samples->size(), 32000u);
}

// A truncated m4a cannot be read in windows; the fallback fails on it too,
// so the track covers nothing and is incomplete.
TEST(MeetingTrackFallback, TruncatedTrackFallsBackThenEndsIncomplete) {
    const QString path = MeetingTrackFixtures::shared().path(u"truncated.m4a"_s);
    ASSERT_EQ(openTrack(path), nullptr);
    AudioFileDecoder decoder(FfmpegMediaDecoder::shared(), LinuxFileOps::shared());
    LogCapture log;
    const auto samples = runTask(decodeFallbackTrack(decoder, path));
    EXPECT_FALSE(samples.has_value());
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] AVAudioFile decode failed for fallback, trying AVAssetReader: "_s), 1);
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] Failed to decode fallback meeting audio: "_s), 1);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(path)) << line.toStdString();
    EXPECT_FALSE(isMeetingTrackComplete(2, 0, 0));
}

struct CompletenessCase {
    double expected;
    double lead;
    double covered;
    bool complete;
};

void PrintTo(const CompletenessCase& c, std::ostream* os) {
    *os << c.covered << " of " << c.expected << " s, lead " << c.lead;
}

class MeetingTrackCompleteness : public testing::TestWithParam<CompletenessCase> {};

TEST_P(MeetingTrackCompleteness, FollowsTheAllowance) {
    const CompletenessCase& c = GetParam();
    EXPECT_EQ(isMeetingTrackComplete(c.expected, c.lead, c.covered), c.complete)
        << c.covered << " of " << c.expected << ", lead " << c.lead;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MeetingTrackCompleteness,
    testing::Values(
        // 60 s expected: 50 s needed.
        CompletenessCase{60, 0, 40, false}, CompletenessCase{60, 0, 50, true}, CompletenessCase{60, 0, 49.9, false},
        // 50 s expected: 40 s needed, just met.
        CompletenessCase{50, 0, 40, true}, CompletenessCase{50, 0, 39.9, false},
        // A lead of 25 s forgives only 10: 60 s → 50 → 40 needed.
        CompletenessCase{60, 25, 40, true}, CompletenessCase{60, 25, 39.9, false},
        // A lead forgives its length; a negative one nothing.
        CompletenessCase{60, 5, 45, true}, CompletenessCase{60, -5, 45, false},
        // 200 s: at most 10 s may be missing.
        CompletenessCase{200, 0, 190, true}, CompletenessCase{200, 0, 189.9, false},
        // A lead longer than the meeting: any coverage will do.
        CompletenessCase{5, 8, 0, true}));

} // namespace
