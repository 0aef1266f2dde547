// Echo suppression over a two-hour meeting made when the benchmark runs:
// sentence-sized segments of both sides, a third of the remote ones heard
// again on the microphone 0.3 s later with what a recogniser gets wrong
// (words misheard or lost, case and punctuation gone).
//
// It prints, against the goals: the end-of-meeting pass (`apply`, a fresh
// memo) at most 150 ms; the live panel's refresh (`suppress` with a memo
// kept warm over the growing transcript) after one new segment at most
// 8 ms, with the same result as a fresh memo's. The exit status says
// whether every goal was met.
//
// Usage: meeting_echo_suppression_bench

#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "core/Clock.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "meeting/pipeline/MeetingEchoSuppression.h"

#include <QElapsedTimer>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The second value is the smoke run's: ten minutes of meeting instead of two hours.
const double kMeetingSeconds = bench::sized(2 * 60 * 60.0, 10 * 60.0);
// Both goals are held against a median; the worst time is only printed, so one slow round does not
// fail the benchmark.
constexpr double kApplyGoalMs = 150;
constexpr double kRefreshGoalMs = 8;
const int kApplyRuns = bench::rounds(5);
// Refreshes measured, each after one more segment of the meeting's end.
const int kRefreshes = bench::sized(20, 2);

// No entry may hold a space, a full stop or a question mark: `heardAgain` strips those two marks
// and splits at spaces to get the words back. The accented entries put letters outside ASCII
// through the lower-casing and the matching. "is" stands twice and so is drawn twice as often as
// the others.
const QStringList kWords{
    u"the"_s,      u"we"_s,        u"should"_s,   u"ship"_s,     u"new"_s,      u"build"_s,    u"to"_s,
    u"testers"_s,  u"on"_s,        u"Friday"_s,   u"morning"_s,  u"budget"_s,   u"numbers"_s,  u"look"_s,
    u"right"_s,    u"for"_s,       u"next"_s,     u"quarter"_s,  u"customer"_s, u"asked"_s,    u"about"_s,
    u"release"_s,  u"notes"_s,     u"and"_s,      u"pricing"_s,  u"team"_s,     u"will"_s,     u"review"_s,
    u"design"_s,   u"tomorrow"_s,  u"I"_s,        u"think"_s,    u"that"_s,     u"is"_s,       u"fine"_s,
    u"maybe"_s,    u"later"_s,     u"server"_s,   u"migration"_s, u"plan"_s,    u"is"_s,       u"ready"_s,
    u"can"_s,      u"you"_s,       u"send"_s,     u"slides"_s,   u"after"_s,    u"meeting"_s,  u"please"_s,
    u"café"_s,     u"déjà"_s,      u"vu"_s,       u"roadmap"_s,  u"sprint"_s,   u"demo"_s,     u"went"_s,
    u"well"_s,     u"yesterday"_s, u"metrics"_s,  u"dashboard"_s, u"support"_s, u"tickets"_s,  u"dropped"_s};

struct Meeting {
    QList<TranscriptSegment> segments;
    // The ids of the microphone segments made by `heardAgain`, the truth the result is checked
    // against. A microphone segment not listed here is the user's own speech.
    QSet<QUuid> echoes;
};

// `words` must be at least 1, since the first word's first letter is made a capital. A count
// divisible by four ends in a question mark: 8, 12 and 16 do among the lengths `makeMeeting`
// draws.
QString sentence(std::mt19937& random, int words) {
    std::uniform_int_distribution<qsizetype> pick(0, kWords.size() - 1);
    QStringList picked;
    for (int i = 0; i < words; ++i)
        picked.append(kWords[pick(random)]);
    picked[0][0] = picked[0][0].toUpper();
    return picked.join(u' ') + (words % 4 == 0 ? u"?"_s : u"."_s);
}

// The loudspeaker's sentence as the microphone's recogniser writes it down.
QString heardAgain(std::mt19937& random, const QString& text) {
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<qsizetype> pick(0, kWords.size() - 1);
    QStringList words = text.toLower().remove(u'.').remove(u'?').split(u' ');
    QStringList heard;
    for (const QString& word : words) {
        // One roll settles the word's fate: below 0.04 it is lost, from 0.04 to 0.10 a random word
        // takes its place, and from 0.10 on it stays. About 4 % go missing and 6 % are replaced,
        // now and then by the same word.
        const double roll = chance(random);
        if (roll < 0.04)
            continue;
        heard.append(roll < 0.10 ? kWords[pick(random)].toLower() : word);
    }
    return heard.join(u' ');
}

Meeting makeMeeting() {
    // The fixed seed gives the same texts and times on every run with the same standard library;
    // only the UUIDs differ. All draws share this generator, so adding, dropping or reordering one
    // changes the rest of the meeting.
    std::mt19937 random(7200);
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<int> length(6, 18);
    // The shortest pause equals the echo's delay, so an echo ends no later than the next segment
    // starts and the list stays ordered by start time.
    std::uniform_real_distribution<double> pause(0.3, 1.5);
    Meeting meeting;
    double at = 0;
    // Only the start is checked, so the last sentence may run past the end. A turn averages 12
    // words × 0.38 s + 0.9 s of pause, about 5.5 s, which makes some 1,300 turns in two hours,
    // plus roughly 260 echoes.
    while (at < kMeetingSeconds) {
        const int words = length(random);
        const double seconds = words * 0.38;
        const QString text = sentence(random, words);
        if (chance(random) < 0.6) {
            meeting.segments.append({QUuid::createUuid(), SpeakerLabel::remote(u"Ana"_s), at, at + seconds, text,
                                     std::nullopt});
            if (chance(random) < 1.0 / 3.0) {
                const QUuid id = QUuid::createUuid();
                meeting.segments.append(
                    {id, SpeakerLabel::me(), at + 0.3, at + seconds + 0.3, heardAgain(random, text), std::nullopt});
                meeting.echoes.insert(id);
            }
        } else {
            meeting.segments.append({QUuid::createUuid(), SpeakerLabel::me(), at, at + seconds, text, std::nullopt});
        }
        at += seconds + pause(random);
    }
    return meeting;
}

double millisecondsOf(const QElapsedTimer& timer) {
    // Taken from nanoseconds because whole milliseconds would be too coarse against a goal of 8.
    return double(timer.nsecsElapsed()) / 1e6;
}

// Takes a copy, so the caller's times keep their order. The list must not be empty; with an even
// count the upper middle value is returned, the 11th smallest of 20.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool sameResult(const MeetingEchoSuppression::Result& a, const MeetingEchoSuppression::Result& b) {
    return a.segments == b.segments && a.stats == b.stats && a.suppressed == b.suppressed;
}

} // namespace

int main() {
    const bench::MachineLoad load;
    const Meeting meeting = makeMeeting();
    std::printf("meeting: %lld segments over %.0f minutes, %lld remote sentences echoed on the microphone\n",
                static_cast<long long>(meeting.segments.size()), kMeetingSeconds / 60,
                static_cast<long long>(meeting.echoes.size()));

    FakeSettingsStore defaults;
    TextMatchingMeetingEchoSuppression suppression(defaults, SystemClock::shared());
    std::vector<double> applyTimes;
    MeetingEchoSuppressionOutcome outcome;
    for (int run = 0; run < kApplyRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The outcome of the last run is kept for the counts printed below.
        outcome = suppression.apply(meeting.segments, MeetingEchoSuppressionPass::stop);
        applyTimes.push_back(millisecondsOf(timer));
    }
    const double applyMedian = median(applyTimes);
    std::printf("apply: median %.1f ms, worst %.1f ms of %d runs\n", applyMedian,
                *std::max_element(applyTimes.cbegin(), applyTimes.cend()), kApplyRuns);
    const bool applyMet = bench::reportGoal(
        {"end-of-meeting pass, median", kApplyGoalMs, "ms", bench::GoalBound::AtMost, 1}, applyMedian);
    std::printf("apply removed: %lld strong and %lld context units, %lld segments dropped, %lld trimmed\n",
                static_cast<long long>(outcome.receipt.stats.droppedStrongUnits),
                static_cast<long long>(outcome.receipt.stats.droppedContextUnits),
                static_cast<long long>(outcome.receipt.stats.droppedSegments),
                static_cast<long long>(outcome.receipt.stats.trimmedSegments));
    // Printed for information only; it does not enter the exit status.
    qint64 ownTextRemoved = 0;
    for (const MeetingSuppressedEchoSegment& removed : outcome.record->suppressed)
        ownTextRemoved += meeting.echoes.contains(removed.segmentID) ? 0 : 1;
    std::printf("microphone segments of the user's own speech that lost text: %lld\n",
                static_cast<long long>(ownTextRemoved));

    // The panel's memo has seen the meeting up to the last few segments;
    // each refresh adds one more, as the transcript grows.
    MeetingEchoSuppression::Memo memo;
    const qsizetype first = meeting.segments.size() - kRefreshes;
    // Not timed: this call fills the memo. With 1,500 segments and 20 refreshes it sees 1,480, and
    // the loop then shows 1,481 to 1,500.
    MeetingEchoSuppression::suppress(meeting.segments.mid(0, first), &memo);
    std::vector<double> refreshTimes;
    bool allEqual = true;
    for (qsizetype count = first + 1; count <= meeting.segments.size(); ++count) {
        // Made before the timer starts, so that copying the list is not counted as refresh time.
        const QList<TranscriptSegment> shown = meeting.segments.mid(0, count);
        QElapsedTimer timer;
        timer.start();
        const MeetingEchoSuppression::Result live = MeetingEchoSuppression::suppress(shown, &memo);
        refreshTimes.push_back(millisecondsOf(timer));
        // Runs after the time is taken, so the pass without the warm memo costs the measurement
        // nothing. Once a result has differed, `allEqual` stays false and later comparisons are
        // skipped.
        allEqual = allEqual && sameResult(live, MeetingEchoSuppression::suppress(shown, nullptr));
    }
    const double refreshMedian = median(refreshTimes);
    const double refreshWorst = *std::max_element(refreshTimes.cbegin(), refreshTimes.cend());
    std::printf("suppress with a warm memo after one new segment: median %.2f ms, worst %.2f ms of %d refreshes\n",
                refreshMedian, refreshWorst, kRefreshes);
    const bool refreshMet =
        bench::reportGoal({"live refresh after one new segment, median", kRefreshGoalMs, "ms"}, refreshMedian);
    std::printf("warm memo result equals a fresh memo's: %s\n", allEqual ? "PASS" : "FAIL");
    std::printf("memo: %lld token texts, %lld segments and %lld alignments cached\n",
                static_cast<long long>(memo.vocabulary().ids.size()),
                static_cast<long long>(memo.tokenCache().size()),
                static_cast<long long>(memo.alignmentCache().size()));

    // A differing result fails the run whatever the timings; only the two timed goals go through
    // `timedGoalHolds`.
    return allEqual && bench::timedGoalHolds(applyMet && refreshMet) ? 0 : 1;
}
