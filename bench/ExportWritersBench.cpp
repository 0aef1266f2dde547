// The exports of a three-hour note and a three-hour meeting, each format and
// speaker layout from the call to the file in place (written durably, as
// the save panels write, into a temporary folder): plain text, the
// conversation layouts, the Word document of every layout, Markdown, SRT and
// WebVTT with speakers, and SRT and WebVTT of the timed lines alone. The fixture
// is the speaker view's: 2,400 timed lines of 4.5 s, 1,500 turns of 6
// speakers, and a meeting of 2,400 segments on two tracks; the same note once
// more in Chinese with English words, whose cues break between words. Goal: at most
// 250 ms each, the best of five runs (the worst is shown beside it); the exit
// status says whether every export met it.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "core/DurableFile.h"
#include "export/ConversationExport.h"
#include "export/DocxPackage.h"
#include "export/SubtitleExporterWriters.h"
#include "library/projection/DisplayProjection.h"
#include "library/record/Message.h"
#include "speakers/alignment/TurnSpeakerAlignment.h"
#include "text/TimestampedTranscriptLines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every start and end in the fixtures is this length divided by one of the counts below, so the
// two must be changed together. With the first argument of each `sized` call, 10,800 s give 7.2 s
// for a turn and 9 s for a meeting slot.
const double kExportBenchSeconds = bench::sized(3 * 3600.0, 60.0);
constexpr int kExportBenchSpeakers = 6;
const int kExportBenchTurns = bench::sized(1500, 15);
const int kExportBenchLines = bench::sized(2400, 24);
const int kExportBenchTrackSegments = bench::sized(1200, 12); // on each of the two tracks

// `best` starts far above any expected run and `worst` at zero, so the first run replaces both.
struct ExportTiming {
    double best = 1e9;
    double worst = 0;
};

// The file every export of the run replaces.
QString exportBenchTarget() {
    // Being static, the folder is made on the first call and then shared by every export;
    // QTemporaryDir removes it with its contents when statics are destroyed at exit.
    static QTemporaryDir folder;
    return folder.filePath(u"export"_s);
}

// Runs `work` afresh in each round, so nothing built by one round is handed to the next. `size` is
// an out parameter and ends as the byte count of the last round.
ExportTiming timedExport(const std::function<QByteArray()>& work, qsizetype& size) {
    ExportTiming timing;
    for (int i = 0; i < bench::rounds(5); ++i) {
        QElapsedTimer timer;
        timer.start();
        // Called after the timer starts: building the text or package and encoding it count
        // towards the time, as does the write that follows.
        const QByteArray bytes = work();
        writeFileDurably(exportBenchTarget(), bytes);
        size = bytes.size();
        // Nanoseconds to milliseconds with the fraction kept: 12,500,000 ns become 12.5 ms.
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        timing.best = std::min(timing.best, ms);
        timing.worst = std::max(timing.worst, ms);
    }
    return timing;
}

// Whether every export so far met the goal.
bool gEveryExportMet = true;

// Prints one row and judges it by its best round; the worst is only shown. `what` is copied into
// the goal's text, so it has to stay valid only for this call.
void reportExport(const char* what, const std::function<QByteArray()>& work) {
    qsizetype size = 0;
    const ExportTiming timing = timedExport(work, size);
    // `%lld` wants a `long long`, while the type behind `qsizetype` depends on the platform, hence
    // the cast.
    std::printf("  %-52s %9lld  best %7.1f ms  worst %7.1f ms\n", what, static_cast<long long>(size), timing.best,
                timing.worst);
    // `&=` does not short-circuit: the goal is still reported after an earlier miss, and once the
    // flag is false no later success turns it back.
    gEveryExportMet &=
        bench::reportGoal({std::string(what) + ", best of five", 250, "ms", bench::GoalBound::AtMost, 1}, timing.best);
}

// Several entries carry marks that do not end a sentence: the points in "3.50" and "Mr.", the
// comma in "1,000", the colon in "3:30". The last has no closing mark at all, so it runs on into
// whatever is joined after it.
const QStringList kExportBenchSentences{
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

// Draws with replacement, so a sentence can come twice in one text. The distribution includes both
// bounds, hence the size less one: nine sentences give indexes 0 to 8.
QString exportBenchSentences(std::mt19937& random, int count) {
    QStringList picked;
    for (int i = 0; i < count; ++i) {
        picked.append(kExportBenchSentences[std::uniform_int_distribution<int>(
            0, int(kExportBenchSentences.size()) - 1)(random)]);
    }
    return picked.join(u' ');
}

// 1,500 turns of 6 speakers, none following itself, with short pauses.
QList<SpeakerTurn> exportBenchTurns(std::mt19937& random) {
    QList<SpeakerTurn> turns;
    const double length = kExportBenchSeconds / kExportBenchTurns;
    int previous = -1;
    for (int i = 0; i < kExportBenchTurns; ++i) {
        // Draws from one speaker fewer than there are, then moves a draw at or above the previous
        // speaker up by one. That skips the previous speaker without drawing again. After speaker
        // 2, a draw of 1 stays 1, 2 becomes 3 and 4 becomes 5.
        int speaker = std::uniform_int_distribution<int>(0, kExportBenchSpeakers - 2)(random);
        if (previous >= 0 && speaker >= previous)
            ++speaker;
        previous = speaker;
        // The pause is cut from the front of the turn's slot, and the end stays on the slot's
        // edge. With 7.2 s slots and a pause of 0.3 s, the second turn runs from 7.5 to 14.4 s.
        // Turns therefore never overlap and stay in time order, which `exportBenchMeetingSegments`
        // relies on.
        const double pause = std::uniform_real_distribution<double>(0.1, 0.5)(random);
        turns.append({QUuid::createUuid(), u"S%1"_s.arg(speaker + 1), i * length + pause, (i + 1) * length});
    }
    return turns;
}

// One line of timestamped text: both times in square brackets, then two spaces and the words. The
// notes and the meeting all build their lines here, so they share one format.
QString exportBenchLine(double start, double end, const QString& text) {
    return u'[' + formatLineTime(start) + u" --> "_s + formatLineTime(end) + u"]  "_s + text;
}

// 2,400 lines of 4.5 s, each one to three sentences.
QString exportBenchTimedText(std::mt19937& random, QString& plain) {
    // The same texts are gathered twice: `lines` with times for the return value, `texts` without
    // them for `plain`, which the caller receives through the reference.
    QStringList lines;
    QStringList texts;
    const double length = kExportBenchSeconds / kExportBenchLines;
    for (int i = 0; i < kExportBenchLines; ++i) {
        const QString text = exportBenchSentences(random, std::uniform_int_distribution<int>(1, 3)(random));
        // Each line stops 0.05 s before the next begins: with 4.5 s lines, the second runs from
        // 4.5 to 8.95 s.
        lines.append(exportBenchLine(i * length, i * length + length - 0.05, text));
        texts.append(text);
    }
    plain = texts.join(u' ');
    return lines.join(u'\n');
}

// The same timing in Chinese sentences with English words in them.
QString exportBenchMixedTimedText(std::mt19937& random, QString& plain) {
    // These sentences are joined with no space between them, both within a line and in `plain`;
    // the only spaces are those inside the English phrases.
    static const QStringList sentences{
        u"我们在这个region里面测试了performance和latency。"_s,
        u"结果显示the quick brown fox大多数情况下都正确。"_s,
        u"下一步是把deployment pipeline迁移到新的cluster上。"_s,
        u"请在Friday之前提交你的code review意见。"_s,
    };
    QStringList lines;
    QStringList texts;
    const double length = kExportBenchSeconds / kExportBenchLines;
    for (int i = 0; i < kExportBenchLines; ++i) {
        QString text;
        // The number of sentences is drawn once, in the loop's initialiser, and counted down from
        // there, so a line gets one to three.
        for (int k = std::uniform_int_distribution<int>(1, 3)(random); k > 0; --k)
            text += sentences[std::uniform_int_distribution<int>(0, int(sentences.size()) - 1)(random)];
        lines.append(exportBenchLine(i * length, i * length + length - 0.05, text));
        texts.append(text);
    }
    plain = texts.join(QString());
    return lines.join(u'\n');
}

// A meeting's stored speaker segments: the far side's of two or three
// sentences under the turn that covers them, the local user's between them.
QList<SpeakerAttributedSegment> exportBenchMeetingSegments(std::mt19937& random, const QList<SpeakerTurn>& turns) {
    // Each slot adds two segments, far side first, so the list comes out in time order with twice
    // as many entries as there are slots. `turns` must not be empty, because the current turn is
    // read for every slot.
    QList<SpeakerAttributedSegment> segments;
    const double slot = kExportBenchSeconds / kExportBenchTrackSegments;
    qsizetype turn = 0;
    for (int i = 0; i < kExportBenchTrackSegments; ++i) {
        const double start = i * slot;
        // `turn` only moves forward, so the whole list is walked once. It passes turns that ended
        // by the slot's start and stops at the last one. At 9 s the first turn, ended at 7.2 s, is
        // passed and the second taken; a start that falls in a pause gets the turn after it.
        while (turn + 1 < turns.size() && turns[turn].endTime <= start)
            ++turn;
        // In a 9 s slot the far side speaks from 0 to 6.3 s and the microphone from 6.48 to 8.82
        // s, so the two tracks never overlap.
        segments.append({QUuid::createUuid(), turns[turn].speakerId, SpeakerAttributedSegment::Origin::system,
                         exportBenchSentences(random, std::uniform_int_distribution<int>(2, 3)(random)), start,
                         start + slot * 0.7});
        segments.append({QUuid::createUuid(), u"__mq_me"_s, SpeakerAttributedSegment::Origin::microphone,
                         exportBenchSentences(random, 1), start + slot * 0.72, start + slot * 0.98});
    }
    return segments;
}

// Runs the whole set of exports on one note. The note must have its speaker turns set beforehand,
// since the subtitle exports dereference them. The lambdas capture by reference, which holds
// because `reportExport` runs them before it returns.
void benchNote(const char* title, const Message& note, const SpeakerAlignment& alignment) {
    const QString timed = note.timestampedText().value_or(QString());
    const bool meeting = note.sourceType() == MessageSourceType::meeting;
    const auto exact = DisplayProjectionReliability::exact;
    // Computed outside the timing, just for the count in the heading; no value prints as 0. The
    // exports below work the segments out again inside their lambdas, so that cost is part of
    // their time.
    const auto turns = SubtitleExporter::timedSegments(note, alignment, timed);
    std::printf("%s: %lld speaker turns in the export\n", title, static_cast<long long>(turns ? turns->size() : 0));
    std::printf("  %-52s %9s\n", "", "bytes");
    reportExport("text, name above", [&] {
        return SubtitleExporter::plainTranscriptText(note, alignment, timed, exact).toUtf8();
    });
    for (const bool withTimes : {true, false}) {
        const char* what =
            withTimes ? "text, conversation with times" : "text, conversation";
        reportExport(what, [&] {
            const auto segments = SubtitleExporter::timedSegments(note, alignment, timed);
            return ConversationExport::plainText(segments.value_or(QList<SubtitleExporter::TimedSegment>()), withTimes)
                .toUtf8();
        });
    }
    for (const SpeakerExportLayout layout : allSpeakerExportLayouts()) {
        // A named string, because the lambda's export and the printed row both run while the label
        // is in use, and the text differs for each layout.
        const QString what = u"Word document, "_s + speakerExportLayoutRawText(layout);
        reportExport(qPrintable(what), [&] {
            const auto segments = SubtitleExporter::timedSegments(note, alignment, timed);
            return DocxPackage::makeDocument(ConversationExport::docxParagraphs(
                segments.value_or(QList<SubtitleExporter::TimedSegment>()), layout));
        });
    }
    reportExport("Markdown", [&] { return SubtitleExporter::markdownText(note, alignment, timed, exact).toUtf8(); });
    reportExport("SRT with speakers", [&] {
        return SubtitleExporter::speakerSRT(alignment, timed, *note.speakerTurns(), note.speakerSegments(),
                                            note.speakerLabelOverrides(), note.rawTimestampedTextIfEdited(),
                                            note.speakerNames(), meeting)
            .toUtf8();
    });
    reportExport("WebVTT with speakers", [&] {
        return SubtitleExporter::speakerWebVTT(alignment, timed, *note.speakerTurns(), note.speakerSegments(),
                                               note.speakerLabelOverrides(), note.rawTimestampedTextIfEdited(),
                                               note.speakerNames(), meeting)
            .toUtf8();
    });
    // A note without timestamped text gives an empty string above and skips these two exports.
    if (!timed.isEmpty()) {
        reportExport("SRT of the timed lines", [&] { return SubtitleExporter::timestampedSRT(timed, meeting).toUtf8(); });
        // WebVTT is made from the finished SRT, so this time includes writing the SRT as well.
        reportExport("WebVTT of the timed lines", [&] {
            return SubtitleExporter::convertSRTToWebVTT(SubtitleExporter::timestampedSRT(timed, meeting)).toUtf8();
        });
    }
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication application(argc, argv);
    // A fixed seed repeats the same draws on each run. All fixtures share this one generator, so
    // adding, removing or reordering a draw changes every fixture built after it. The ids come
    // from `createUuid` and do differ between runs.
    std::mt19937 random(20261230);
    const QList<SpeakerTurn> turns = exportBenchTurns(random);
    const TurnSpeakerAlignment alignment;
    // Only two of the six speakers have a name here, so exports meet both named and unnamed ones.
    // The second name holds `&`, `<` and `>`, which have a meaning of their own in XML.
    const QMap<QString, QString> names{{u"S1"_s, u"Ann"_s}, {u"S3"_s, u"Bob & <Co>"_s}};

    Message note(QUuid::createUuid(), u"2026-12-30 10:00"_s, 1'798'624'800.0, MessageSourceType::recorded,
                 std::nullopt);
    QString plain;
    // Has to come before `setText`, as this call is what fills `plain`.
    note.setTimestampedText(exportBenchTimedText(random, plain));
    note.setText(plain);
    note.setTitle(u"Three hours"_s);
    note.setCachedAudioDuration(kExportBenchSeconds);
    note.setSpeakerTurns(turns);
    note.setSpeakerNames(names);
    benchNote("three-hour note, 2,400 timed lines", note, alignment);
    // One speaker throughout: every block joins the one turn.
    note.setSpeakerTurns(QList<SpeakerTurn>{{QUuid::createUuid(), u"S1"_s, 0, kExportBenchSeconds}});
    benchNote("three-hour note, one speaker throughout", note, alignment);
    note.setSpeakerTurns(turns);

    Message mixed(QUuid::createUuid(), u"2026-12-30 10:00"_s, 1'798'624'800.0, MessageSourceType::recorded,
                  std::nullopt);
    QString mixedPlain;
    mixed.setTimestampedText(exportBenchMixedTimedText(random, mixedPlain));
    mixed.setText(mixedPlain);
    mixed.setTitle(u"Three hours, mixed"_s);
    mixed.setCachedAudioDuration(kExportBenchSeconds);
    mixed.setSpeakerTurns(turns);
    mixed.setSpeakerNames(names);
    benchNote("three-hour note in Chinese with English words", mixed, alignment);

    Message meeting(QUuid::createUuid(), u"2026-12-30 10:00"_s, 1'798'624'800.0, MessageSourceType::meeting,
                    std::nullopt);
    // Takes the same turns that are set on the meeting below, so the far side's speaker ids match
    // them.
    const QList<SpeakerAttributedSegment> segments = exportBenchMeetingSegments(random, turns);
    QStringList meetingLines;
    // The timed lines are written from the segments themselves, one line for each, so both carry
    // the same words and times.
    for (const SpeakerAttributedSegment& segment : segments)
        meetingLines.append(exportBenchLine(segment.startTime, segment.endTime, segment.text));
    meeting.setTimestampedText(meetingLines.join(u'\n'));
    meeting.setText(plain);
    meeting.setTitle(u"Three-hour meeting"_s);
    meeting.setCachedAudioDuration(kExportBenchSeconds);
    meeting.setSpeakerTurns(turns);
    meeting.setSpeakerSegments(segments);
    meeting.setSpeakerNames(names);
    benchNote("three-hour meeting, 2,400 speaker segments", meeting, alignment);
    // The flag has gathered the results of every `benchNote` call by now; the exit status is 0
    // when the goal holds and 1 otherwise.
    return bench::timedGoalHolds(gEveryExportMet) ? 0 : 1;
}
