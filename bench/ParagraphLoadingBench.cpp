// A note page's paragraph loading over a three-hour meeting's timed lines
// (the meeting benchmarks' segments, one line each): the first fifty
// segments should show within 100 ms of the rebuild's start, and the whole
// rebuild should take at most three times what reading and locating the
// same lines alone takes in the same run.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "fakes/platform/FakeDialogService.h"
#include "MeetingBenchSegments.h"
#include "library/record/Message.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "ui/detail/DetailParagraphList.h"
#include "ui/detail/paragraphs/TimedSegments.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using BenchClock = std::chrono::steady_clock;

// Over the 10,800 s of kSeconds, 3,600 segments come to one every 3 s on average. This count is
// also what each round must find and show, so the completeness checks below depend on it.
const int kSegments = bench::sized(3'600, 120);
constexpr double kSeconds = 3 * 3600.0;
constexpr double kFirstStageGoalMs = 100;
constexpr double kWholeRebuildFactor = 3;

// Rounds to whole milliseconds once and derives each field from that integer, so a carry reaches
// every field: 3,599.9996 s becomes 3,600,000 ms and prints as 01:00:00.000, not as 59 minutes
// with 1,000 ms. Hours are not wrapped.
QString lineTime(double seconds) {
    const auto ms = static_cast<qint64>(seconds * 1000 + 0.5);
    return u"%1:%2:%3.%4"_s.arg(ms / 3'600'000, 2, 10, QChar(u'0'))
        .arg(ms / 60'000 % 60, 2, 10, QChar(u'0'))
        .arg(ms / 1000 % 60, 2, 10, QChar(u'0'))
        .arg(ms % 1000, 3, 10, QChar(u'0'));
}

// The meeting's text, a paragraph break after every eighth segment, and its
// timed lines.
struct MeetingLines {
    MeetingLines() {
        QStringList lines;
        const QList<TranscriptSegment> segments = benchMeetingSegments(kSeconds, kSegments, 0);
        // Each segment's text goes unchanged into both strings, which is what lets every timed
        // line be located in the text again. Breaks follow indices 7, 15, 23 and so on, and the
        // last segment gets no separator.
        for (int i = 0; i < segments.size(); ++i) {
            const TranscriptSegment& segment = segments[i];
            text += segment.text;
            if (i + 1 < segments.size())
                text += (i % 8 == 7) ? u"\n\n"_s : u" "_s;
            lines << u"[%1 --> %2] %3"_s.arg(lineTime(segment.startTime), lineTime(segment.endTime), segment.text);
        }
        timed = lines.join(u'\n');
    }
    QString text;
    QString timed;
};

double msSince(BenchClock::time_point start) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    const MeetingLines meeting;
    std::printf("paragraph_loading_bench: %d timed lines of a three-hour meeting, %lld characters\n", kSegments,
                static_cast<long long>(meeting.text.size()));

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeDialogService dialogs;
    const DetailParagraphEditor::Page editing{{}, {}, ReplacedTextDraft::RefusedSaveServices{dialogs, nullptr, nullptr, {}}};
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, 1'767'261'600.0,
                                          MessageSourceType::recorded, std::nullopt);
    // The note holds the same two strings that the reference measurement reads, so the ratio
    // compares work on identical input.
    note->setText(meeting.text);
    note->setTimestampedText(meeting.timed);
    state->setMessages({note});

    double bestAlone = 1e300;
    double worstFirstStage = 0;
    double bestWhole = 1e300;
    bool complete = true;
    for (int round = 0; round < bench::rounds(5); ++round) {
        // The reference covers parsing and locating only. Counting the found lines comes after the
        // clock is read, and a single line without a range fails the whole bench.
        const BenchClock::time_point aloneStart = BenchClock::now();
        const QList<TimedSegment> segments = parseTimestampedSegments(meeting.timed);
        const LocatedSegments located = locateTimedSegments(meeting.text, segments);
        bestAlone = std::min(bestAlone, msSince(aloneStart));
        const auto found = std::count_if(located.lines.cbegin(), located.lines.cend(),
                                         [](const LocatedTimedLine& line) { return line.rangeInMessageText; });
        complete = complete && found == kSegments;

        // A new list in every round makes each rebuild start without paragraphs, so a first stage
        // cannot be mistaken for rows left from the round before.
        DetailParagraphList list(DetailParagraphList::Services{*state, {}, [] { return 0.0; }, editing}, note);
        double firstStage = -1;
        bool appended = false;
        QObject::connect(&list, &DetailParagraphList::paragraphsAppended, [&appended] { appended = true; });
        const BenchClock::time_point start = BenchClock::now();
        list.rebuildParagraphs();
        // No event loop runs here, so queued calls are delivered by hand until the append signal
        // arrives. firstStage is taken after the first delivery that leaves paragraphs in the
        // list, and -1 means that none were seen. The 60 s limit ends a rebuild that never
        // finishes; appended is then still false and the round counts as incomplete.
        while (!appended && msSince(start) < 60'000) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            if (firstStage < 0 && !list.paragraphs().isEmpty())
                firstStage = msSince(start);
        }
        const double whole = msSince(start);
        // A round that showed nothing passes -1 and leaves the maximum as it was; the check on
        // firstStage below catches that case instead.
        worstFirstStage = std::max(worstFirstStage, firstStage);
        bestWhole = std::min(bestWhole, whole);
        // Summing the segments over all paragraphs shows whether any were lost or doubled, however
        // they were grouped.
        qsizetype segmentCount = 0;
        for (const TranscriptParagraph& paragraph : list.paragraphs())
            segmentCount += paragraph.originalSegments.size();
        complete = complete && appended && firstStage >= 0 && segmentCount == kSegments;
    }

    std::printf("  reading and locating the lines alone: %.1f ms (best)\n", bestAlone);
    std::printf("  first stage applied: %.1f ms after the start (worst)\n", worstFirstStage);
    std::printf("  whole rebuild: %.1f ms (best)\n", bestWhole);
    // An incomplete rebuild fails before any goal is judged, since its times would describe less
    // work than intended.
    if (!complete) {
        std::printf("  the rebuild did not show every line\n");
        return 1;
    }
    // Both results are stored before they are combined, so the second goal is reported even when
    // the first is missed.
    const bool firstMet = bench::reportGoal(
        {"first fifty segments shown, worst", kFirstStageGoalMs, "ms", bench::GoalBound::AtMost, 1}, worstFirstStage);
    const bool wholeMet = bench::reportGoal(
        {"whole rebuild / the lines read and located alone", kWholeRebuildFactor, "x"}, bestWhole / bestAlone);
    return bench::timedGoalHolds(firstMet && wholeMet) ? 0 : 1;
}
