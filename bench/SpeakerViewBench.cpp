// The speaker work that holds the GUI thread, over a synthetic three-hour
// meeting and a three-hour ordinary note:
// - the result step of an identification run: the segment cut of 1,080,000
//   activity rows of 8 slots at 10 ms, the clean turns, the meeting's
//   speaker rebuild from 2,400 segments on two tracks and its timed text
//   (goal: at most 100 ms together); the requested count that takes 6
//   merges, which is pure and may run off the GUI thread, apart;
// - the speaker view: each of the three alignment modes of the note's 2,400
//   timed lines with 1,500 turns of 6 speakers (and the meeting's stored
//   segments), 300 corrections half of them 1 ms off, blocks and labels
//   (goal: at most 100 ms each);
// - the speaker WebVTT of the note and of the meeting (goal: at most 250 ms).
// Each figure is the best and the worst of five runs; the goals are on the
// best, and the exit status says whether every one was met.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "library/record/SpeakerAttributedSegment.h"
#include "library/record/SpeakerLabelOverride.h"
#include "library/record/SpeakerTurn.h"
#include "speakers/alignment/LabelOverrideKeyMatch.h"
#include "speakers/alignment/MeetingSpeakerRebuild.h"
#include "speakers/alignment/SentencePieces.h"
#include "speakers/alignment/SpeakerLabelOverrides.h"
#include "speakers/alignment/SpeakerLabels.h"
#include "speakers/alignment/SpeakerTranscriptSubtitles.h"
#include "speakers/alignment/SpeakerTurnAlignment.h"
#include "speakers/alignment/SpeakerTurnSanitizing.h"
#include "speakers/engine/Nemotron3SpeakerDetection.h"
#include "text/TimestampedTranscriptLines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const double kHours = bench::sized(3.0, 0.05);
const double kSeconds = kHours * 3600;
const qint64 kRows = qint64(kSeconds * 100);
constexpr qint64 kSlots = 8;
constexpr int kMainSpeakers = 6;
const int kTurns = bench::sized(1500, 25);
const int kTrackSegments = bench::sized(1200, 20); // on each of the two tracks
const int kNoteLines = bench::sized(2400, 40);
const int kCorrections = bench::sized(300, 5);

struct Timing {
    double best = 1e9;
    double worst = 0;
};

Timing timed(const std::function<void()>& work) {
    Timing timing;
    for (int i = 0; i < bench::rounds(5); ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        timing.best = std::min(timing.best, ms);
        timing.worst = std::max(timing.worst, ms);
    }
    return timing;
}

// Whether every goal so far was met.
bool gEveryGoalMet = true;

// A figure's line, and its goal's on the best run when it has one.
void report(const char* what, const Timing& timing, double goalMs = 0) {
    std::printf("  %-58s best %8.1f ms  worst %8.1f ms\n", what, timing.best, timing.worst);
    if (goalMs > 0)
        gEveryGoalMet &= bench::reportGoal(
            {std::string(what) + ", best of five", goalMs, "ms", bench::GoalBound::AtMost, 1}, timing.best);
}

const QStringList kSentences{
    u"It costs 3.50 dollars."_s,
    u"We sold 1,000 tickets, then we went home."_s,
    u"Mr. Lee paid for the tea and the rest!"_s,
    u"Is the meeting at noon or later?"_s,
    u"The train left at 3:30; nobody was on it."_s,
    u"She said yes and walked away."_s,
    u"About a hundred people came to see it."_s,
    u"Let us look at the numbers for the second quarter."_s,
    u"I think that is fine"_s,
};

QString sentencesOf(std::mt19937& random, int count) {
    QStringList picked;
    for (int i = 0; i < count; ++i)
        picked.append(kSentences[std::uniform_int_distribution<int>(0, int(kSentences.size()) - 1)(random)]);
    return picked.join(u' ');
}

// 1,500 turns of 6 speakers, none following itself, with short pauses;
// slots 6 and 7 each speak once, over someone else, so that the 8 found
// slots take 6 merges to become 2.
struct SyntheticActivity {
    Nemotron3SpeakerDetection::Activity activity;
    int mainRuns = 0;
};

SyntheticActivity syntheticActivity(std::mt19937& random) {
    SyntheticActivity made;
    Nemotron3SpeakerDetection::Activity& activity = made.activity;
    activity.frameCount = kRows;
    activity.numSpeakers = kSlots;
    activity.values.assign(std::size_t(kRows * kSlots), 0.0f);
    std::uniform_real_distribution<float> low(0.0f, 0.2f);
    std::uniform_real_distribution<float> high(0.7f, 1.0f);
    for (float& value : activity.values)
        value = low(random);
    const qint64 rowsPerTurn = kRows / kTurns;
    int previous = -1;
    for (int turn = 0; turn < kTurns; ++turn) {
        int speaker = std::uniform_int_distribution<int>(0, kMainSpeakers - 2)(random);
        if (speaker >= previous && previous >= 0)
            ++speaker;
        previous = speaker;
        const qint64 pause = std::uniform_int_distribution<qint64>(10, 50)(random);
        const qint64 from = turn * rowsPerTurn + pause;
        const qint64 to = (turn + 1) * rowsPerTurn;
        for (qint64 row = from; row < to; ++row)
            activity.values[std::size_t(row * kSlots + speaker)] = high(random);
        ++made.mainRuns;
    }
    for (const qint64 slot : {6, 7}) {
        const qint64 from = kRows / 3 * (slot - 5);
        for (qint64 row = from; row < from + 200; ++row)
            activity.values[std::size_t(row * kSlots + slot)] = high(random);
    }
    return made;
}

// A meeting's two tracks: the far side's segments of two or three
// sentences and the local user's shorter ones between them.
QList<MeetingSpeakerSourceSegment> syntheticMeeting(std::mt19937& random) {
    QList<MeetingSpeakerSourceSegment> segments;
    const double slot = kSeconds / kTrackSegments;
    for (int i = 0; i < kTrackSegments; ++i) {
        const double start = i * slot;
        MeetingSpeakerSourceSegment far;
        far.id = QUuid::createUuid();
        far.isMicrophone = false;
        far.startTime = start;
        far.endTime = start + slot * 0.7;
        const int sentences = std::uniform_int_distribution<int>(2, 3)(random);
        QStringList texts;
        for (int s = 0; s < sentences; ++s) {
            const QString text = sentencesOf(random, 1);
            texts.append(text);
            far.timedLines.append({text, far.startTime + (far.endTime - far.startTime) * s / sentences,
                                   far.startTime + (far.endTime - far.startTime) * (s + 1) / sentences});
        }
        far.text = texts.join(u' ');
        segments.append(far);

        MeetingSpeakerSourceSegment me;
        me.id = QUuid::createUuid();
        me.isMicrophone = true;
        me.startTime = start + slot * 0.72;
        me.endTime = start + slot * 0.98;
        me.text = sentencesOf(random, 1);
        me.timedLines.append({me.text, me.startTime, me.endTime});
        segments.append(me);
    }
    return segments;
}

QString lineText(const TimedText& line) {
    return u'[' + formatLineTime(line.startTime) + u" --> "_s + formatLineTime(line.endTime) + u"]  "_s + line.text;
}

// 2,400 lines of 4.5 s, each one to three sentences.
QList<TimedText> syntheticNote(std::mt19937& random) {
    QList<TimedText> lines;
    const double length = kSeconds / kNoteLines;
    for (int i = 0; i < kNoteLines; ++i)
        lines.append({sentencesOf(random, std::uniform_int_distribution<int>(1, 3)(random)), i * length,
                      i * length + length - 0.05});
    return lines;
}

QString joinedLines(const QList<TimedText>& lines) {
    QStringList texts;
    for (const TimedText& line : lines)
        texts.append(lineText(line));
    return texts.join(u'\n');
}

// Every time of a current-form or legacy key moved by 1 ms.
QString oneMillisecondOff(const QString& key) {
    QStringList parts = key.split(u':');
    if (parts.front() == u"aligned"_s) {
        parts[2] = QString::number(parts[2].toLongLong() + 1);
        return parts.join(u':');
    }
    QStringList source = parts[3].split(u'-');
    source[1] = QString::number(source[1].toLongLong() + 1);
    parts[3] = source.join(u'-');
    return parts.join(u':');
}

// 300 corrections spread over the pieces, every other one 1 ms off (a key
// form without times, the meeting's, matches only exactly and is stored as
// it is).
QList<SpeakerLabelOverride> correctionsFor(const QList<DiarizationManagerAlignedSegment>& pieces) {
    QList<SpeakerLabelOverride> corrections;
    const qsizetype step = std::max<qsizetype>(1, pieces.size() / kCorrections);
    for (qsizetype i = 0; i < pieces.size() && corrections.size() < kCorrections; i += step) {
        const QString& key = pieces[i].projectionKey;
        const bool off = corrections.size() % 2 == 1 && !key.startsWith(u"meeting:"_s);
        corrections.append({off ? oneMillisecondOff(key) : key, u"S%1"_s.arg(corrections.size() % 6 + 1)});
    }
    std::sort(corrections.begin(), corrections.end(),
              [](const SpeakerLabelOverride& a, const SpeakerLabelOverride& b) {
                  return a.segmentKey < b.segmentKey;
              });
    return corrections;
}

// What a speaker view computes once it has its pieces: the corrections,
// the blocks and each block's label.
struct ViewResult {
    qsizetype blocks = 0;
    qsizetype corrected = 0;
    qsizetype labelCharacters = 0;
};

// How many of the corrections found a piece, exactly or within 1 ms.
qsizetype foundCorrections(const QList<DiarizationManagerAlignedSegment>& pieces,
                           const QList<SpeakerLabelOverride>& corrections) {
    QStringList keys;
    QStringList stored;
    for (const DiarizationManagerAlignedSegment& piece : pieces)
        keys.append(piece.projectionKey);
    for (const SpeakerLabelOverride& correction : corrections)
        stored.append(correction.segmentKey);
    return LabelOverrideKeyMatch::resolve(stored, keys).size();
}

ViewResult speakerView(const QList<DiarizationManagerAlignedSegment>& pieces,
                       const QList<SpeakerLabelOverride>& corrections, const QList<SpeakerTurn>& turns,
                       const QMap<QString, QString>& names) {
    const QList<DiarizationManagerAlignedSegment> shown = applySpeakerLabelOverrides(pieces, corrections);
    const QList<DiarizationManagerSpeakerBlock> blocks = mergeAdjacentSpeakerBlocks(shown);
    const QHash<QString, int> numbering = speakerNumbering(turns);
    ViewResult result;
    result.blocks = blocks.size();
    for (const DiarizationManagerSpeakerBlock& block : blocks)
        result.labelCharacters += speakerDisplayLabel(block.speakerId, numbering, names).size();
    for (qsizetype i = 0; i < shown.size(); ++i)
        result.corrected += shown[i].speakerId != pieces[i].speakerId ? 1 : 0;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication application(argc, argv);
    std::mt19937 random(20261230);

    std::printf("speaker work on the GUI thread over a %.0f-hour meeting and a %.0f-hour note\n", kHours, kHours);
    const SyntheticActivity made = syntheticActivity(random);
    const Nemotron3SpeakerDetection::Activity& activity = made.activity;
    const QList<MeetingSpeakerSourceSegment> meeting = syntheticMeeting(random);

    std::printf("result step: %lld activity rows of %lld slots, %d main turns, %lld meeting segments\n",
                activity.frameCount, activity.numSpeakers, made.mainRuns, qint64(meeting.size()));
    std::vector<Nemotron3SpeakerDetection::Segment> raw;
    const Timing cut = timed([&] { raw = Nemotron3SpeakerDetection::segments(activity); });
    QList<SpeakerTurn> turns;
    const Timing clean = timed([&] {
        turns = sanitizeSpeakerTurns(speakerSegmentRecords(raw), double(activity.frameCount) * 0.01);
    });
    QSet<QString> speakers;
    for (const SpeakerTurn& turn : turns)
        speakers.insert(turn.speakerId);
    QList<SpeakerAttributedSegment> rebuilt;
    const Timing rebuild = timed([&] {
        rebuilt = rebuildMeetingSpeakerSegments(meeting, turns, false, 0.0, 0.0, splitTextAtTurnBoundaries);
    });
    QString meetingText;
    const Timing timedText = timed([&] { meetingText = meetingTimestampedText(meeting); });
    Nemotron3SpeakerDetection::CountResolution resolved;
    const Timing count = timed([&] { resolved = Nemotron3SpeakerDetection::resolveSpeakerCount(activity, 2, false); });

    std::printf("  %zu segments, %lld turns of %lld speakers, %lld speaker segments, %lld characters of timed text\n",
                raw.size(), qint64(turns.size()), qint64(speakers.size()), qint64(rebuilt.size()),
                qint64(meetingText.size()));
    report("segments (the cut at 0.5)", cut);
    report("speakerSegmentRecords + sanitizeSpeakerTurns", clean);
    report("rebuildMeetingSpeakerSegments", rebuild);
    report("meetingTimestampedText", timedText);
    report("GUI thread in all",
           {cut.best + clean.best + rebuild.best + timedText.best,
            cut.worst + clean.worst + rebuild.worst + timedText.worst},
           100);
    report("resolveSpeakerCount, request 2 (may run off the GUI thread)", count);
    std::printf("    %s\n", qPrintable(resolved.note));

    const QList<TimedText> noteLines = syntheticNote(random);
    const QString noteText = joinedLines(noteLines);
    // The edited note: every tenth line's words changed and every
    // twenty-fifth line cut in two, against the raw text as reference.
    QList<TimedText> editedLines;
    for (qsizetype i = 0; i < noteLines.size(); ++i) {
        TimedText line = noteLines[i];
        if (i % 25 == 3) {
            const double middle = std::round((line.startTime + line.endTime) * 500.0) / 1000.0;
            editedLines.append({u"The first half."_s, line.startTime, middle});
            line = {u"The second half."_s, middle, line.endTime};
        } else if (i % 10 == 7) {
            line.text = u"Corrected words of this line."_s;
        }
        editedLines.append(line);
    }
    const QString editedText = joinedLines(editedLines);
    const QMap<QString, QString> names{{u"S1"_s, u"Ann"_s}, {u"S3"_s, u"Bob & <Co>"_s}};

    std::printf("speaker view: %d timed lines, %lld turns, %d corrections (half 1 ms off)\n", kNoteLines,
                qint64(turns.size()), kCorrections);
    struct Mode {
        const char* name;
        QString text;
        bool legacy;
        std::optional<QString> reference;
    };
    const Mode modes[] = {
        {"current", noteText, false, std::nullopt},
        {"edited, against the raw text", editedText, false, noteText},
        {"legacy", noteText, true, std::nullopt},
    };
    QList<DiarizationManagerAlignedSegment> notePieces;
    for (const Mode& mode : modes) {
        const QList<DiarizationManagerAlignedSegment> pieces =
            alignTranscriptToTurns(mode.text, turns, mode.legacy, mode.reference);
        const QList<SpeakerLabelOverride> corrections = correctionsFor(pieces);
        ViewResult result;
        const Timing view = timed([&] {
            result = speakerView(alignTranscriptToTurns(mode.text, turns, mode.legacy, mode.reference), corrections,
                                 turns, names);
        });
        const Timing alignOnly = timed([&] { alignTranscriptToTurns(mode.text, turns, mode.legacy, mode.reference); });
        std::printf("  %s: %lld pieces, %lld blocks, %lld of %lld corrections found, %lld pieces changed\n",
                    mode.name, qint64(pieces.size()), qint64(result.blocks),
                    qint64(foundCorrections(pieces, corrections)), qint64(corrections.size()),
                    qint64(result.corrected));
        report("alignment", alignOnly);
        report((std::string(mode.name) + ": alignment + corrections + blocks + labels").c_str(), view, 100);
        if (notePieces.isEmpty())
            notePieces = applySpeakerLabelOverrides(pieces, corrections);
    }
    {
        const QList<DiarizationManagerAlignedSegment> pieces = meetingAlignedSegments(rebuilt);
        const QList<SpeakerLabelOverride> corrections = correctionsFor(pieces);
        ViewResult result;
        const Timing view =
            timed([&] { result = speakerView(meetingAlignedSegments(rebuilt), corrections, turns, names); });
        std::printf("  meeting segments: %lld pieces, %lld blocks, %lld of %lld corrections found (meeting keys match "
                    "exactly), %lld pieces changed\n",
                    qint64(pieces.size()), qint64(result.blocks), qint64(foundCorrections(pieces, corrections)),
                    qint64(corrections.size()), qint64(result.corrected));
        report("meetingAlignedSegments + corrections + blocks + labels", view, 100);

        std::printf("speaker WebVTT\n");
        QString document;
        const Timing noteVtt = timed([&] { document = formatSpeakerTranscript(notePieces, turns, names, false); });
        report(qPrintable(u"note, %1 pieces, %2 characters"_s.arg(notePieces.size()).arg(document.size())), noteVtt,
               250);
        const QList<DiarizationManagerAlignedSegment> meetingPieces = applySpeakerLabelOverrides(pieces, corrections);
        const Timing meetingVtt =
            timed([&] { document = formatSpeakerTranscript(meetingPieces, turns, names, true); });
        report(qPrintable(u"meeting, %1 pieces, %2 characters"_s.arg(meetingPieces.size()).arg(document.size())),
               meetingVtt, 250);
    }
    return bench::timedGoalHolds(gEveryGoalMet) ? 0 : 1;
}
